#pragma once
// Settings: a small ini reader, and the program's own settings file with environment overrides
// (ONDARIA_<SECTION>_<KEY>, upper case). Secrets live here, never in code.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/registro.hpp"
#include "data/credenciais.hpp"
#include "data/u_chaves.hpp"

namespace ondaria {

/// Whether a ";" or "#" after a blank ends a value (our own settings file), or belongs to it
/// (Config.ini, which the main system reads and writes without such comments).
enum class ComentarioNaLinha { Nao, Sim };

/// An ini file: sections and keys compared in any case; values trimmed; a leading UTF-8
/// byte-order mark skipped.
class ArquivoIni {
public:
    static ArquivoIni de_texto(const std::string& texto, ComentarioNaLinha comentarios = ComentarioNaLinha::Nao);
    /// Reads a file; a missing file gives an empty ini.
    static ArquivoIni de_arquivo(const std::string& caminho, ComentarioNaLinha comentarios = ComentarioNaLinha::Nao);
    std::optional<std::string> le(const std::string& secao, const std::string& chave) const;
    std::string le(const std::string& secao, const std::string& chave, const std::string& padrao) const;

private:
    std::map<std::string, std::string> m_valores;  // "SECAO\x01CHAVE" in upper case
};

/// The program's settings: the file named by ONDARIA_CONFIG (default "ondaria.ini" in the working
/// folder), each key overridable by the environment.
class Configuracao {
public:
    Configuracao() = default;
    explicit Configuracao(ArquivoIni ini) : m_ini(std::move(ini)) {}
    static Configuracao carrega();
    std::string le(const std::string& secao, const std::string& chave, const std::string& padrao) const;
    /// A whole number; throws InternalError naming the key when the value is not one.
    long long le_inteiro(const std::string& secao, const std::string& chave, long long padrao) const;

private:
    ArquivoIni m_ini;
};

/// [relatorios] The layout manager's and the external report programs' settings.
struct AjustesRelatorios {
    /// gerenciador_layout: operators launched by the main system may open the layout manager.
    bool gerenciador_layout = false;
    /// endereco_designer: where the desktop layout designer's installer is downloaded (empty:
    /// the manager offers no download link).
    std::string endereco_designer;
    /// endereco_designer_servidor: where the server reports' layout designer is downloaded
    /// (empty: the layout chooser offers no download link).
    std::string endereco_designer_servidor;
    /// programa_conversao: the executable that converts a server report's PDF into .DOC, .XLS,
    /// .TXT or .HTML (empty: those conversions are unavailable).
    std::string programa_conversao;
    /// programa_servidor: the report server's executable (empty: not available).
    std::string programa_servidor;
    /// tempo_programa_ms: an external report program still running after this long is killed.
    long long tempo_programa_ms = 120000;
};

/// [operacao] The operations addresses, GET /health and GET /metrics.
struct AjustesOperacao {
    /// Who may read GET /metrics.
    enum class Metricas {
        Local,  // only this machine, straight to the node (not through a proxy)
        Todos,  // anyone who reaches the address
        Nenhum  // no such address
    };
    /// saude: GET /health answers whether the installation's databases answer.
    bool saude = true;
    /// metricas: local, S or N.
    Metricas metricas = Metricas::Local;
    /// endereco: a listener of their own ("127.0.0.1:9100", "[::1]:9100"); then the portal's own
    /// port answers 404 for them. Empty (escuta_propria false): served on the portal's port.
    bool escuta_propria = false;
    std::string endereco;
    uint16_t porta = 0;  // 0: any free port

    /// The [operacao] section; throws InternalError naming the key on a value that cannot be used.
    static AjustesOperacao de(const Configuracao& cfg);
};

/// [servidor] What the settings file says of the web server. A number left out is the server's
/// own default (the server module's limits and time-outs, the server's sizes); ranges are checked
/// when the settings are read.
struct AjustesServidor {
    std::string endereco = "127.0.0.1";
    /// 0: any free port.
    int porta = 8077;
    /// The address citizens reach the portal at (QR codes); empty: http://endereco:porta/.
    std::string endereco_publico;
    std::optional<std::string> pasta_web, pasta_temp;
    bool tls = false;
    /// This node's name behind a proxy (letters, digits, "-" and "_", at most 32).
    std::string no;
    /// The trusted proxies as written ("127.0.0.1; 10.0.0.0/8"); the server parses them.
    std::string proxies_confiaveis;
    std::optional<long long> threads, threads_io, tempo_sessao_ms, varredura_ms, tempo_requisicao_ms, max_conexoes,
        max_requisicoes, max_corpo, max_alvo, max_cabecalhos, tempo_cabecalhos_ms, max_conexoes_endereco, max_sessoes,
        max_sessoes_endereco, tempo_corpo_ms;
};

/// [guia] The regional directorate named in the built-in referral guide's header.
struct TextosGuia {
    std::string diretoria = "DIRETORIA REGIONAL DE SAÚDE DE ONDARIA";
    std::string diretoria_endereco = "PRAÇA DA MATRIZ, 100 - CENTRO - FONE (18) 3321-4000";
};

/// [consultas] The public consultations.
struct AjustesConsultas {
    /// pasta_pdf: the shared folder of stored PDFs (default: "PDF" beside the files folder).
    std::string pasta_pdf;
    /// compartilhamento_s: how long a dashboard result and the product list are shared.
    std::chrono::seconds compartilhamento{60};
    /// consultas_simultaneas: dashboard queries running at once in the process.
    int consultas_simultaneas = 4;
    /// certificados_confiaveis: PEM file or folder of trusted certificates (empty: none).
    std::string certificados_confiaveis;
};

/// [tentativas] The guessing limit of checks of what only a citizen should know.
struct ConfigLimiteTentativas {
    /// Failed checks in one session before it is refused (0: no limit).
    int por_sessao = 5;
    /// Failed checks from one client address within the window (0: no limit).
    int por_endereco = 20;
    /// Failed checks against one key (a card number, a web key) within the window (0: no limit).
    int por_chave = 10;
    std::chrono::seconds janela{15 * 60};
    /// How long checks stay refused once a limit is reached.
    std::chrono::seconds bloqueio{15 * 60};
    /// The wait of a check against a key after its first failure within the window, doubling
    /// with each further failure (a key is never refused for everyone, only slowed down); an
    /// address's checks wait the same way once half its limit has failed.
    std::chrono::milliseconds espera_por_falha{250};
    /// The longest wait; a check that would wait longer is turned away for now, uncounted.
    std::chrono::milliseconds espera_maxima{3000};
    /// Checks waiting at once in the process; more are turned away for now, so that waits never
    /// take the handler threads.
    int esperas_simultaneas = 4;
};

/// [dossiva] The document-flow service (Dossiva) client.
struct DossivaAjustes {
    /// Base address of the service's API; only https is accepted.
    std::string base_url = "https://api.dossiva.com.br";
    /// The service's web address, where the operator lands after a sending (_UrlDossiva).
    std::string url_web = "https://app.dossiva.com.br";
    /// Shows the preview's sending button (_IntegradoDossiva).
    bool integrado = false;
    /// System acronym sent at login and on the send page.
    std::string sistema = "VELTO";
    /// File of the certificate authorities that the service's certificate must chain to (empty:
    /// the system's). Verification is never switched off.
    std::string ca;
    /// Time-out of each request and of making the connection.
    long tempo_limite_ms = 900000;
    long tempo_conexao_ms = 30000;
};

/// The installation's settings, read once at start (the settings file, the environment, the
/// program's arguments) and passed down from there; nothing changes them afterwards. Sessions,
/// data modules and the server take what they need from this one object.
struct Ajustes {
    /// [banco] database user, password and connection character set.
    fb::Credenciais banco;
    /// [banco] local_embutido: a connection text naming this machine opens the file in-process.
    bool local_embutido = true;
    /// [banco] raiz_motor and modo_motor: where the embedded engine keeps its root and the mode
    /// it runs in (SuperClassic shares the files with the installation's other programs).
    std::string raiz_motor = "var/firebird";
    std::string modo_motor = "SuperClassic";
    /// [banco] instalacao_s: seconds the installation row (name, crest, module switches) read by
    /// one session serves every session before it is read again (0: read at every use).
    std::chrono::seconds validade_instalacao{60};
    /// [cifra] the cipher keys, the guide offset, the layout archive password.
    ChavesCifra cifra;
    /// [caminhos] dados: where create-databases puts the databases.
    std::string pasta_dados = "var/VELTO/DADOS";
    /// [caminhos] arquivos: the installation's files folder (holds Config.ini), ending in "/".
    std::string pasta_arquivos = "var/files/";
    /// [lancamento] bancos: the databases a launch by the main system may name (empty: the
    /// installation's own three under pasta_dados).
    std::vector<std::string> bancos_lancamento;
    /// Design mode (first argument "design"): direct launches read Config.ini's databases.
    bool design = false;
    /// [relatorios] the layout manager.
    AjustesRelatorios relatorios;
    /// [log] nivel: depuracao, info, aviso or erro.
    registro::Nivel nivel_log = registro::Nivel::Info;
    AjustesServidor servidor;
    AjustesOperacao operacao;
    TextosGuia guia;
    AjustesConsultas consultas;
    ConfigLimiteTentativas tentativas;
    DossivaAjustes dossiva;

    /// The settings of a configuration; throws InternalError on a value that cannot be used.
    static Ajustes de(const Configuracao& cfg);
    /// The databases a launch may name: bancos_lancamento, or the three under pasta_dados.
    std::vector<std::string> bancos_permitidos() const;
};

/// The process's settings (the defaults until instala_ajustes).
const Ajustes& ajustes();
/// Makes a the process's settings; call at start, before any session or server thread exists.
/// Earlier objects stay valid (never freed), so a reference taken before stays usable.
void instala_ajustes(Ajustes a);

/// Shorthands for the settings' parts that most callers need.
inline const fb::Credenciais& credenciais_banco() {
    return ajustes().banco;
}
inline const ChavesCifra& chaves_cifra() {
    return ajustes().cifra;
}
inline const AjustesRelatorios& ajustes_relatorios() {
    return ajustes().relatorios;
}
/// True when the process runs in design mode (first argument "design").
inline bool modo_design() {
    return ajustes().design;
}
/// The warning that names the [cifra] keys still at the values the program ships with (anyone
/// who has the program knows them, and with the launch key can build an operator's launch);
/// nullopt when the installation set its own for all of them.
std::optional<std::string> aviso_chaves_de_fabrica(const ChavesCifra& chaves);
/// Whether a program argument names design mode: "DESIGN" once in upper case.
bool eh_argumento_design(std::string_view argumento);

}  // namespace ondaria
