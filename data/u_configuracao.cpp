/*
 * Reads ini text into a flat map of upper-case section and key pairs, and Configuracao puts
 * ONDARIA_ environment variables on top of it. Ajustes::de then converts the result into one
 * Ajustes object section by section, throwing InternalError naming the key whenever a value cannot
 * be used. Numbers go through le_inteiro, which rejects partial parses. Ranged server numbers go
 * through no_intervalo, while attempt limits are clamped instead. instala_ajustes publishes the
 * finished object through an atomic pointer into a deque that only grows, so each reference
 * ajustes() hands out stays valid for the life of the process.
 */
#include "data/u_configuracao.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <tuple>

#include "base/erros.hpp"
#include "base/texto.hpp"

namespace ondaria {

namespace {

// A value without its inline comment: a ";" or "#" after a blank starts one. A value may begin
// with "#" (keys such as "#$%&" do), but one that begins with ";" is a comment only.
std::string sem_comentario(std::string_view valor) {
    if (!valor.empty() && valor.front() == ';') return {};
    // The loop starts at 1 because a marker needs a blank before it. 'abc ;x' cuts at index 4 and
    // trims to 'abc', while '#$%&' and 'a#b' are kept whole.
    for (size_t i = 1; i < valor.size(); ++i)
        if ((valor[i] == ';' || valor[i] == '#') && (valor[i - 1] == ' ' || valor[i - 1] == '\t'))
            return apara(valor.substr(0, i));
    return std::string(valor);
}

}  // namespace

ArquivoIni ArquivoIni::de_texto(const std::string& texto, ComentarioNaLinha comentarios) {
    ArquivoIni ini;
    // Editors on Windows may start a UTF-8 file with a byte-order mark.
    constexpr std::string_view kBOM = "\xEF\xBB\xBF";
    std::istringstream in(texto.starts_with(kBOM) ? texto.substr(kBOM.size()) : texto);
    std::string linha, secao;
    while (std::getline(in, linha)) {
        linha = apara(linha);
        // Whole-line comments are skipped after trimming, in either ComentarioNaLinha mode.
        if (linha.empty() || linha[0] == ';' || linha[0] == '#') continue;
        // Only in Sim mode can a section line carry a trailing comment: '[banco] ; x' becomes
        // '[banco]'. The result still starts with '[', so front and back below never see an empty
        // string.
        if (linha.front() == '[' && comentarios == ComentarioNaLinha::Sim) linha = sem_comentario(linha);
        if (linha.front() == '[' && linha.back() == ']') {
            // '[ banco ]' gives section BANCO. Keys that come before any section line belong to
            // the empty section.
            secao = maiusculas(apara(linha.substr(1, linha.size() - 2)));
            continue;
        }
        // The first '=' splits the line, so 'senha=a=b' gives key SENHA and value 'a=b'. A line
        // without '=' is dropped silently.
        size_t eq = linha.find('=');
        if (eq == std::string::npos) continue;
        std::string chave = maiusculas(apara(linha.substr(0, eq)));
        std::string valor = apara(linha.substr(eq + 1));
        if (comentarios == ComentarioNaLinha::Sim) valor = sem_comentario(valor);
        // emplace keeps an entry that already exists, so when a key repeats within a section the
        // first value wins. The \x01 separator keeps 'AB'+'C' apart from 'A'+'BC'.
        ini.m_valores.emplace(secao + '\x01' + chave, std::move(valor));
    }
    return ini;
}

ArquivoIni ArquivoIni::de_arquivo(const std::string& caminho, ComentarioNaLinha comentarios) {
    const auto texto = le_arquivo_se_existe(caminho);
    // When le_arquivo_se_existe returns no text, the ini is empty and every lookup falls to its
    // default.
    return texto ? de_texto(*texto, comentarios) : ArquivoIni{};
}

std::optional<std::string> ArquivoIni::le(const std::string& secao, const std::string& chave) const {
    // Upper-casing both parts matches the keys stored by de_texto, so ('Banco', 'Usuario') finds
    // BANCO and USUARIO.
    auto it = m_valores.find(maiusculas(secao) + '\x01' + maiusculas(chave));
    if (it == m_valores.end()) return std::nullopt;
    return it->second;
}

std::string ArquivoIni::le(const std::string& secao, const std::string& chave, const std::string& padrao) const {
    return le(secao, chave).value_or(padrao);
}

Configuracao Configuracao::carrega() {
    const char* p = std::getenv("ONDARIA_CONFIG");
    // An unset or empty ONDARIA_CONFIG falls back to ondaria.ini, read with inline comments
    // stripped.
    return Configuracao(ArquivoIni::de_arquivo(p && *p ? p : "ondaria.ini", ComentarioNaLinha::Sim));
}

std::string Configuracao::le(const std::string& secao, const std::string& chave, const std::string& padrao) const {
    // For section servidor and key porta, the variable is ONDARIA_SERVIDOR_PORTA. A variable that
    // exists wins even when it is empty, and its text is used as written, neither trimmed nor
    // stripped of comments.
    std::string env = "ONDARIA_" + maiusculas(secao) + "_" + maiusculas(chave);
    if (const char* v = std::getenv(env.c_str())) return v;
    return m_ini.le(secao, chave, padrao);
}

long long Configuracao::le_inteiro(const std::string& secao, const std::string& chave, long long padrao) const {
    const std::string v = le(secao, chave, "");
    // An empty value, whether from the file or from an empty environment variable, means the
    // default.
    if (v.empty()) return padrao;
    // A mistyped number stops the start with the key's name rather than running on a default.
    size_t usados = 0;
    long long n = 0;
    try {
        // stoll skips leading blanks and counts them in usados, so ' 12' passes. '12x' stops at 2
        // of 3 characters, and '12 ' leaves its trailing blank unread; both throw below. A number
        // out of range throws from stoll and counts as unread.
        n = std::stoll(v, &usados);
    } catch (const std::exception&) {
        usados = 0;
    }
    if (usados != v.size())
        throw InternalError("configuração [" + secao + "] " + chave + " não é um número inteiro: " + v);
    return n;
}

namespace {

bool liga(const std::string& v) {
    // Only these five spellings turn a flag on; 'True', 'sim' and 'yes' all read as off.
    return v == "S" || v == "s" || v == "1" || v == "true" || v == "TRUE";
}

std::mutex g_ajustes_mx;
// Null until the first instala_ajustes call; until then ajustes() falls back to a default object.
std::atomic<const Ajustes*> g_ajustes{nullptr};

const Ajustes* instalados(Ajustes a) {
    // Every object ever installed is kept: readers hold plain references to them.
    static std::deque<Ajustes> todos;
    std::lock_guard lk(g_ajustes_mx);
    todos.push_back(std::move(a));
    return &todos.back();
}

// A whole number within [minimo, maximo]; InternalError naming the key otherwise.
long long no_intervalo(const Configuracao& cfg, const std::string& secao, const std::string& chave, long long padrao,
                       long long minimo, long long maximo) {
    const long long v = cfg.le_inteiro(secao, chave, padrao);
    // Out of range throws rather than clamping, so a porta of 70000 stops the start.
    if (v < minimo || v > maximo)
        throw InternalError("configuração [" + secao + "] " + chave + " fora do intervalo: " + std::to_string(v));
    return v;
}

void le_servidor(const Configuracao& cfg, AjustesServidor& s) {
    // A number left out stays unset: the server and its module know their own defaults.
    const auto numero = [&](const char* chave, long long minimo, long long maximo) -> std::optional<long long> {
        // Checking the raw text first keeps a key that is left out as nullopt. A key that is
        // present is then parsed, so the 0 passed as its default is never used.
        if (cfg.le("servidor", chave, "").empty()) return std::nullopt;
        return no_intervalo(cfg, "servidor", chave, 0, minimo, maximo);
    };
    const auto texto = [&](const char* chave) -> std::optional<std::string> {
        std::string v = cfg.le("servidor", chave, "");
        if (v.empty()) return std::nullopt;
        return v;
    };
    s.endereco = cfg.le("servidor", "endereco", s.endereco);
    // The struct's current porta is the fallback, and it is checked against 0 to 65535 just like a
    // written value.
    s.porta = static_cast<int>(no_intervalo(cfg, "servidor", "porta", s.porta, 0, 65535));
    s.endereco_publico = cfg.le("servidor", "endereco_publico", "");
    s.pasta_web = texto("web");
    s.pasta_temp = texto("temp");
    s.tls = liga(cfg.le("servidor", "tls", "N"));
    s.no = cfg.le("servidor", "no", "");
    // An empty name passes, because find_first_not_of on an empty string finds nothing.
    if (s.no.size() > 32 ||
        s.no.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") != std::string::npos)
        throw InternalError("configuração [servidor] no: só letras, dígitos, \"-\" e \"_\", até 32: " + s.no);
    s.proxies_confiaveis = cfg.le("servidor", "proxies_confiaveis", "");
    s.threads = numero("threads", 0, 1024);
    s.threads_io = numero("threads_io", 0, 1024);
    // Each number has its own range. Millisecond times start at 100 or 1000, sizes at 256 or 1024,
    // and the per-address and session caps accept 0.
    s.tempo_sessao_ms = numero("tempo_sessao_ms", 1000, 1LL << 40);
    s.varredura_ms = numero("varredura_ms", 100, 1LL << 40);
    s.tempo_requisicao_ms = numero("tempo_requisicao_ms", 100, 1LL << 40);
    s.max_conexoes = numero("max_conexoes", 1, 1LL << 30);
    s.max_requisicoes = numero("max_requisicoes", 1, 1LL << 30);
    s.max_corpo = numero("max_corpo", 1024, 1LL << 34);
    s.max_alvo = numero("max_alvo", 256, 1 << 20);
    s.max_cabecalhos = numero("max_cabecalhos", 1024, 1 << 24);
    s.tempo_cabecalhos_ms = numero("tempo_cabecalhos_ms", 100, 1LL << 40);
    s.tempo_corpo_ms = numero("tempo_corpo_ms", 100, 1LL << 40);
    s.max_conexoes_endereco = numero("max_conexoes_endereco", 0, 1LL << 30);
    s.max_sessoes = numero("max_sessoes", 0, 1LL << 30);
    s.max_sessoes_endereco = numero("max_sessoes_endereco", 0, 1LL << 30);
}

void le_tentativas(const Configuracao& cfg, ConfigLimiteTentativas& t) {
    const auto inteiro = [&](const char* chave, int padrao) {
        const long long v = cfg.le_inteiro("tentativas", chave, padrao);
        // Unlike no_intervalo, this clamps before narrowing to int: -5 becomes 0 and 5000000
        // becomes 1000000. Text that is not a number still throws from le_inteiro.
        return v < 0 ? 0 : static_cast<int>(std::min<long long>(v, 1000000));
    };
    t.por_sessao = inteiro("por_sessao", t.por_sessao);
    t.por_endereco = inteiro("por_endereco", t.por_endereco);
    t.por_chave = inteiro("por_chave", t.por_chave);
    // The window, block and per-failure wait fall back to literal values here, not to the struct's
    // current fields.
    t.janela = std::chrono::minutes(inteiro("janela_minutos", 15));
    t.bloqueio = std::chrono::minutes(inteiro("bloqueio_minutos", 15));
    t.espera_por_falha = std::chrono::milliseconds(inteiro("espera_por_falha_ms", 250));
    // Waits hold a handler thread: never more than a few seconds.
    t.espera_maxima = std::chrono::milliseconds(std::min(inteiro("espera_maxima_ms", 3000), 10000));
    t.esperas_simultaneas = inteiro("esperas_simultaneas", t.esperas_simultaneas);
}

void le_dossiva(const Configuracao& cfg, DossivaAjustes& d) {
    const std::string integrado = maiusculas(cfg.le("dossiva", "integrado", "N"));
    // Upper-casing accepts 's' as well as 'S' and '1', but unlike liga, 'true' reads as off here.
    d.integrado = integrado == "S" || integrado == "1";
    d.base_url = cfg.le("dossiva", "endereco", d.base_url);
    d.url_web = cfg.le("dossiva", "endereco_web", d.url_web);
    d.sistema = cfg.le("dossiva", "sistema", d.sistema);
    d.ca = cfg.le("dossiva", "ca", d.ca);
    d.tempo_limite_ms = static_cast<long>(cfg.le_inteiro("dossiva", "tempo_limite_ms", d.tempo_limite_ms));
    d.tempo_conexao_ms = static_cast<long>(cfg.le_inteiro("dossiva", "tempo_conexao_ms", d.tempo_conexao_ms));
}

}  // namespace

std::optional<std::string> aviso_chaves_de_fabrica(const ChavesCifra& k) {
    // A default-constructed ChavesCifra holds the values the program ships with, so being equal to
    // it marks a key that was never changed.
    const ChavesCifra fabrica;
    std::string nomes;
    for (const auto& [nome, atual, padrao] :
         {std::tuple{"chave_web", &k.web, &fabrica.web}, std::tuple{"chave_marvento", &k.marvento, &fabrica.marvento},
          std::tuple{"chave_geral", &k.geral, &fabrica.geral},
          std::tuple{"chave_relatorios", &k.relatorios, &fabrica.relatorios},
          std::tuple{"chave_conversao", &k.conversao, &fabrica.conversao}})
        if (*atual == *padrao) nomes += std::string(nomes.empty() ? "" : ", ") + nome;
    if (nomes.empty()) return std::nullopt;
    return "configuração [cifra]: " + nomes +
           " ainda com o valor de fábrica; cada instalação define as suas, as mesmas do sistema principal";
}

Ajustes Ajustes::de(const Configuracao& cfg) {
    Ajustes a;
    a.banco.usuario = cfg.le("banco", "usuario", a.banco.usuario);
    a.banco.senha = cfg.le("banco", "senha", a.banco.senha);
    a.banco.charset = cfg.le("banco", "charset", a.banco.charset);
    // The fallback 'S' keeps in-process opening on when the key is missing, but any value outside
    // liga's spellings turns it off.
    a.local_embutido = liga(cfg.le("banco", "local_embutido", "S"));
    a.raiz_motor = cfg.le("banco", "raiz_motor", a.raiz_motor);
    a.modo_motor = cfg.le("banco", "modo_motor", a.modo_motor);
    a.validade_instalacao =
        std::chrono::seconds(cfg.le_inteiro("banco", "instalacao_s", a.validade_instalacao.count()));
    // A negative value is rejected; 0 passes and means the row is read at every use.
    if (a.validade_instalacao.count() < 0) throw InternalError("configuração [banco] instalacao_s negativa");
    ChavesCifra& k = a.cifra;
    k.web = cfg.le("cifra", "chave_web", k.web);
    k.marvento = cfg.le("cifra", "chave_marvento", k.marvento);
    k.geral = cfg.le("cifra", "chave_geral", k.geral);
    k.relatorios = cfg.le("cifra", "chave_relatorios", k.relatorios);
    k.conversao = cfg.le("cifra", "chave_conversao", k.conversao);
    // The check runs after reading, so an empty value set by the environment is caught as well as
    // an empty value in the file.
    if (k.relatorios.empty() || k.conversao.empty())
        throw InternalError("configuração [cifra] chave_relatorios e chave_conversao não podem ser vazias");
    k.deslocamento_guia = cfg.le_inteiro("cifra", "deslocamento_guia", k.deslocamento_guia);
    k.senha_arquivo_layout = cfg.le("cifra", "senha_arquivo_layout", k.senha_arquivo_layout);
    a.pasta_dados = cfg.le("caminhos", "dados", a.pasta_dados);
    a.pasta_arquivos = cfg.le("caminhos", "arquivos", a.pasta_arquivos);
    // Makes sure of the trailing '/': 'var/files' becomes 'var/files/'. An empty value stays
    // empty.
    if (!a.pasta_arquivos.empty() && a.pasta_arquivos.back() != '/') a.pasta_arquivos += '/';
    const std::string lista = cfg.le("lancamento", "bancos", "");
    // Splits on ';', trims each item and drops empty ones, so 'a.fdb; ;b.fdb;' gives a.fdb and
    // b.fdb. ini jumps past each separator, and the loop ends once ini passes the last character.
    for (size_t ini = 0; ini < lista.size();) {
        size_t fim = lista.find(';', ini);
        if (fim == std::string::npos) fim = lista.size();
        std::string item = apara(std::string_view(lista).substr(ini, fim - ini));
        if (!item.empty()) a.bancos_lancamento.push_back(std::move(item));
        ini = fim + 1;
    }
    a.relatorios.gerenciador_layout = liga(cfg.le("relatorios", "gerenciador_layout", "N"));
    a.relatorios.endereco_designer = cfg.le("relatorios", "endereco_designer", "");
    a.relatorios.endereco_designer_servidor = cfg.le("relatorios", "endereco_designer_servidor", "");
    a.relatorios.programa_conversao = cfg.le("relatorios", "programa_conversao", "");
    a.relatorios.programa_servidor = cfg.le("relatorios", "programa_servidor", "");
    a.relatorios.tempo_programa_ms = cfg.le_inteiro("relatorios", "tempo_programa_ms", a.relatorios.tempo_programa_ms);
    // Zero or a negative value throws.
    if (a.relatorios.tempo_programa_ms <= 0)
        throw InternalError("configuração [relatorios] tempo_programa_ms deve ser positivo");
    a.operacao = AjustesOperacao::de(cfg);
    const std::string nivel = cfg.le("log", "nivel", "info");
    // A false result from nivel_de_texto throws, naming the level as written.
    if (!registro::nivel_de_texto(nivel, a.nivel_log))
        throw InternalError("configuração [log] nivel desconhecido: " + nivel);
    le_servidor(cfg, a.servidor);
    a.guia.diretoria = cfg.le("guia", "diretoria", a.guia.diretoria);
    a.guia.diretoria_endereco = cfg.le("guia", "diretoria_endereco", a.guia.diretoria_endereco);
    // By default the "PDF" folder sits beside the files folder, as it sits beside the module; an
    // empty value is the default too (the settings block leaves it empty).
    a.consultas.pasta_pdf = cfg.le("consultas", "pasta_pdf", "");
    // With 'var/files/' the path has no filename, so its parent 'var/files' is taken first and the
    // result is 'var/PDF'. An empty pasta_arquivos gives plain 'PDF'.
    if (a.consultas.pasta_pdf.empty()) {
        std::filesystem::path pdf = a.pasta_arquivos;
        if (!pdf.has_filename()) pdf = pdf.parent_path();
        a.consultas.pasta_pdf = (pdf.parent_path() / "PDF").string();
    }
    a.consultas.compartilhamento = std::chrono::seconds(cfg.le_inteiro("consultas", "compartilhamento_s", 60));
    a.consultas.consultas_simultaneas = static_cast<int>(cfg.le_inteiro("consultas", "consultas_simultaneas", 4));
    a.consultas.certificados_confiaveis = cfg.le("consultas", "certificados_confiaveis", "");
    le_tentativas(cfg, a.tentativas);
    le_dossiva(cfg, a.dossiva);
    return a;
}

AjustesOperacao AjustesOperacao::de(const Configuracao& cfg) {
    AjustesOperacao o;
    // apara lets ' S ' still count as on, and the fallback 'S' keeps /health on when the key is
    // missing.
    o.saude = liga(apara(cfg.le("operacao", "saude", "S")));
    // After upper-casing, 'local', 'Local' and 'LOCAL' are the same; any other word throws below.
    const std::string modo = maiusculas(apara(cfg.le("operacao", "metricas", "local")));
    if (modo == "LOCAL")
        o.metricas = Metricas::Local;
    else if (modo == "S" || modo == "1")
        o.metricas = Metricas::Todos;
    else if (modo == "N" || modo == "0")
        o.metricas = Metricas::Nenhum;
    else
        throw InternalError("configuração [operacao] metricas: S, N ou local, não " + modo);
    const std::string escuta = apara(cfg.le("operacao", "endereco", ""));
    // With no address, escuta_propria stays false.
    if (escuta.empty()) return o;
    // "host:port", an IPv6 address in brackets: "[::1]:9100".
    const auto invalido = [&escuta] {
        return InternalError("configuração [operacao] endereco: endereço:porta, não " + escuta);
    };
    // rfind takes the last ':', so an IPv6 host keeps its own colons: '[::1]:9100' splits at index
    // 5 into '[::1]' and '9100'. The port must be 1 to 5 digits, and dp 0 rejects an empty host
    // such as ':9100'.
    const size_t dp = escuta.rfind(':');
    if (dp == std::string::npos || dp == 0 || dp + 1 == escuta.size() || escuta.size() - dp - 1 > 5 ||
        escuta.find_first_not_of("0123456789", dp + 1) != std::string::npos)
        throw invalido();
    // stoul cannot throw here, because five digits always fit. '99999' passes the digit check and
    // then fails this one.
    const unsigned long porta = std::stoul(escuta.substr(dp + 1));
    if (porta > 65535) throw invalido();
    std::string host = escuta.substr(0, dp);
    // host is non-empty because dp > 0, so front() is safe here. '[]' fails the size check, and an
    // unbracketed host with a colon, such as '::1', throws, so an IPv6 address needs brackets.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') throw invalido();
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        throw invalido();
    }
    o.escuta_propria = true;
    o.endereco = std::move(host);
    o.porta = static_cast<uint16_t>(porta);
    return o;
}

std::vector<std::string> Ajustes::bancos_permitidos() const {
    if (!bancos_lancamento.empty()) return bancos_lancamento;
    // An empty folder setting is the working folder, as every relative one is read from it.
    const std::string base =
        std::filesystem::absolute(pasta_dados.empty() ? "." : pasta_dados).lexically_normal().string();
    return {base + "/ORVO.FDB", base + "/SYSTEM.DAT", base + "/ORVO_FOTOS.FDB"};
}

bool eh_argumento_design(std::string_view argumento) {
    // maiusculas makes the check ignore case, so 'design', 'Design' and 'DESIGN' all match.
    return maiusculas(argumento) == "DESIGN";
}

const Ajustes& ajustes() {
    // The acquire load pairs with the release store in instala_ajustes, so a reader that sees the
    // pointer also sees every field written before it.
    if (const Ajustes* a = g_ajustes.load(std::memory_order_acquire)) return *a;
    // Before any install, a default Ajustes is built once and kept in the same deque. A reference
    // to it stays valid after a later install, though later calls return the installed object.
    static const Ajustes* const padrao = instalados(Ajustes{});
    return *padrao;
}

void instala_ajustes(Ajustes a) {
    // Each call appends a new object and repoints g_ajustes, so the last call wins and earlier
    // objects are never freed.
    g_ajustes.store(instalados(std::move(a)), std::memory_order_release);
}

}  // namespace ondaria
