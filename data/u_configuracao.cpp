#include "data/u_configuracao.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/texto.hpp"
#include "data/conexao.hpp"
#include "data/fb_motor.hpp"
#include "data/u_chaves.hpp"
#include "data/u_dm.hpp"

namespace ondaria {

namespace {
std::atomic<bool> g_design{false};
}  // namespace

bool modo_design() {
    return g_design;
}
void define_modo_design(bool d) {
    g_design = d;
}

namespace {

// A value without its inline comment: a ";" or "#" after a blank starts one. A value may begin
// with "#" (keys such as "#$%&" do), but one that begins with ";" is a comment only.
std::string sem_comentario(std::string_view valor) {
    if (!valor.empty() && valor.front() == ';') return {};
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
        if (linha.empty() || linha[0] == ';' || linha[0] == '#') continue;
        if (linha.front() == '[' && comentarios == ComentarioNaLinha::Sim) linha = sem_comentario(linha);
        if (linha.front() == '[' && linha.back() == ']') {
            secao = maiusculas(apara(linha.substr(1, linha.size() - 2)));
            continue;
        }
        size_t eq = linha.find('=');
        if (eq == std::string::npos) continue;
        std::string chave = maiusculas(apara(linha.substr(0, eq)));
        std::string valor = apara(linha.substr(eq + 1));
        if (comentarios == ComentarioNaLinha::Sim) valor = sem_comentario(valor);
        ini.m_valores.emplace(secao + '\x01' + chave, std::move(valor));
    }
    return ini;
}

ArquivoIni ArquivoIni::de_arquivo(const std::string& caminho, ComentarioNaLinha comentarios) {
    std::ifstream in(caminho, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return de_texto(ss.str(), comentarios);
}

std::optional<std::string> ArquivoIni::le(const std::string& secao, const std::string& chave) const {
    auto it = m_valores.find(maiusculas(secao) + '\x01' + maiusculas(chave));
    if (it == m_valores.end()) return std::nullopt;
    return it->second;
}

std::string ArquivoIni::le(const std::string& secao, const std::string& chave, const std::string& padrao) const {
    return le(secao, chave).value_or(padrao);
}

Configuracao Configuracao::carrega() {
    const char* p = std::getenv("ONDARIA_CONFIG");
    return Configuracao(ArquivoIni::de_arquivo(p && *p ? p : "ondaria.ini", ComentarioNaLinha::Sim));
}

std::string Configuracao::le(const std::string& secao, const std::string& chave, const std::string& padrao) const {
    std::string env = "ONDARIA_" + maiusculas(secao) + "_" + maiusculas(chave);
    if (const char* v = std::getenv(env.c_str())) return v;
    return m_ini.le(secao, chave, padrao);
}

long long Configuracao::le_inteiro(const std::string& secao, const std::string& chave, long long padrao) const {
    std::string v = le(secao, chave, "");
    if (v.empty()) return padrao;
    try {
        return std::stoll(v);
    } catch (...) {
        return padrao;
    }
}

void Configuracao::aplica() const {
    fb::Credenciais c;
    c.usuario = le("banco", "usuario", "SYSDBA");
    c.senha = le("banco", "senha", "masterkey");
    c.charset = le("banco", "charset", "UTF8");
    define_credenciais_banco(c);
    std::string local = le("banco", "local_embutido", "S");
    define_local_embutido(local == "S" || local == "s" || local == "1");
    // The embedded engine shares the database files with the installation's other programs.
    fb::prepara_motor_embutido(le("banco", "raiz_motor", "var/firebird"), le("banco", "modo_motor", "SuperClassic"));
    ChavesCifra k = chaves_cifra();
    k.web = le("cifra", "chave_web", k.web);
    k.marvento = le("cifra", "chave_marvento", k.marvento);
    k.geral = le("cifra", "chave_geral", k.geral);
    k.relatorios = le("cifra", "chave_relatorios", k.relatorios);
    k.deslocamento_guia = le_inteiro("cifra", "deslocamento_guia", k.deslocamento_guia);
    k.senha_arquivo_layout = le("cifra", "senha_arquivo_layout", k.senha_arquivo_layout);
    define_chaves_cifra(k);
    AjustesRelatorios r;
    const std::string g = le("relatorios", "gerenciador_layout", "N");
    r.gerenciador_layout = g == "S" || g == "s";
    r.endereco_designer = le("relatorios", "endereco_designer", "");
    define_ajustes_relatorios(r);
}

namespace {
AjustesRelatorios& relatorios_do_processo() {
    static AjustesRelatorios a;
    return a;
}
}  // namespace

const AjustesRelatorios& ajustes_relatorios() {
    return relatorios_do_processo();
}

void define_ajustes_relatorios(AjustesRelatorios a) {
    relatorios_do_processo() = std::move(a);
}

}  // namespace ondaria
