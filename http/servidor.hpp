#pragma once
// The web server: HTTP on RESTinio's I/O threads, handlers on a worker pool (one request at a
// time per session), the session cookie and page key, the security headers of every answer, the
// static files of the files folder (read once at start), a router to which the pages and events
// register before the start, and the download URLs that only the owning session can open.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fonte.hpp"
#include "http/html.hpp"
#include "http/proxies.hpp"
#include "http/requisicao.hpp"
#include "http/roteador.hpp"
#include "http/sessoes.hpp"

namespace ondaria {

/// The pages the frame shows when a session cannot go on; the UI layer supplies them. Without
/// them the server answers plain texts.
struct PaginasSistema {
    /// The page of an unknown or expired session; url is the restart link.
    std::function<Html(std::string_view url)> sessao_invalida;
    /// The page of an ended session, with the reason.
    std::function<Html(std::string_view mensagem, std::string_view url)> encerramento;
    /// The page of an error that escaped a handler (it has been shown through the session's
    /// messenger when there is one); nullopt when there is nothing to show.
    std::function<std::optional<Html>(const std::exception&)> erro;
    std::string indisponivel = "Servidor inativo tente mais tarde.";
    std::string encerrada = "Sessão da Web encerrada.";
};

/// Name of the cookie that names the browser (with TLS: the "__Host-" form, which browsers keep
/// to this host, path "/" and secure connections).
inline constexpr std::string_view kCookieSessao = "ondaria_sessao";
inline constexpr std::string_view kCookieSessaoTls = "__Host-ondaria_sessao";
/// The header that carries the page's session key with every event (and, in an answer, the
/// new key after the session's id was renewed).
inline constexpr std::string_view kCabecalhoSessao = "X-Ondaria-Sessao";
/// The cookie by which a proxy in front keeps a browser on the node that holds its sessions: set
/// on every page load to the node's name. Only a routing hint, no secret.
inline constexpr std::string_view kCookieNo = "ondaria_no";

struct ConfigServidor {
    std::string endereco = "127.0.0.1";
    uint16_t porta = 8077;  // 0: any free port (Servidor::porta tells which)
    /// A listener of its own for the operations addresses (Servidor::rota_operacao): then they
    /// are served only there, the portal's port answers 404 for them, and that listener serves
    /// nothing else. Without one they are served on the portal's port.
    bool escuta_operacao = false;
    std::string endereco_operacao = "127.0.0.1";
    uint16_t porta_operacao = 0;  // 0: any free port (Servidor::porta_operacao tells which)
    unsigned threads = 0;         // handler threads (worker pool); 0: four per core, eight at least
    unsigned threads_io = 0;      // threads that only read and write connections; 0: one per core
    /// The files folder served as is (style sheets, scripts, pictures).
    std::filesystem::path pasta_web = std::filesystem::path(ONDARIA_SOURCE_DIR) / "web";
    /// Root of the sessions' cache folders.
    std::filesystem::path pasta_temp = "var/temp";
    /// Served over TLS (directly or by a proxy in front): the cookie gets Secure and the "__Host-"
    /// name, and answers carry Strict-Transport-Security.
    bool tls = false;
    /// This node's name behind a proxy (letters, digits, "-" and "_"); empty: no node cookie.
    std::string no;
    /// The proxies whose X-Forwarded-For names the client (none by default: the header is
    /// ignored). Their own connections are not counted against the per-address limit.
    ProxiesConfiaveis proxies;
    std::chrono::milliseconds tempo_sessao{1800000};
    std::chrono::milliseconds intervalo_varredura{60000};
    /// How long one request may take before its connection is dropped.
    std::chrono::milliseconds tempo_requisicao{30000};
    /// A request whose head is still incomplete after this long is answered 408 and cut.
    std::chrono::milliseconds tempo_cabecalhos{10000};
    /// A request body still incomplete this long after its head is answered 408 and cut.
    std::chrono::milliseconds tempo_corpo{20000};
    size_t max_conexoes = 1500;
    /// The share of max_conexoes, in percent, that connections holding no complete request (new
    /// ones, those in the middle of a head or a body, kept-alive ones between requests) may take;
    /// beyond it the one that has waited longest is closed. Slow or silent clients cannot fill
    /// the server: clients that have sent a whole request always find the rest. 1 to 100 (100:
    /// they may take the whole cap).
    unsigned parte_espera = 50;
    /// Open connections per client address, an IPv6 client by its /64 network (0: no limit);
    /// beyond them new ones are closed.
    size_t max_conexoes_endereco = 200;
    size_t max_requisicoes = 500;
    /// A request body larger than this is answered 413 before it is read.
    size_t max_corpo = 1024 * 1024;
    /// Request target (414) and request head (431) at most.
    size_t max_alvo = 8 * 1024;
    size_t max_cabecalhos = 16 * 1024;
    /// Live sessions at most, in all and per client address (an IPv6 client by its /64 network;
    /// 0: no limit); beyond them a page load is answered 503 with the unavailable text.
    size_t max_sessoes = 20000;
    size_t max_sessoes_endereco = 2000;
    PaginasSistema paginas;
    /// Runs after each sweep of the sessions, on the sweeper's thread.
    std::function<void()> ao_varrer;
};

/// The answer to a request whose handler threw.
using RespostaErro = std::function<Resposta(Requisicao&, const std::exception&)>;

class Servidor {
public:
    explicit Servidor(ConfigServidor config);
    ~Servidor();
    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;

    /// Registers a handler; only before inicia (InternalError afterwards: the routes are read
    /// without a lock while serving). A path ending in "/*" takes everything under it; exact paths
    /// win over such prefixes.
    void rota(std::string metodo, std::string caminho, UsoSessao uso, Manipulador manipulador);
    /// Registers an operations address (health, metrics): no session, and on the operations
    /// listener when the server has one.
    void rota_operacao(std::string metodo, std::string caminho, Manipulador manipulador);
    /// Replaces the answer to errors (by default the exception page, status 500).
    void define_resposta_erro(RespostaErro resposta);

    /// Reads the files folder, binds and starts the threads; listening when it returns.
    void inicia();
    /// Refuses new requests, lets those in progress finish (up to the request time limit),
    /// closes the connections and stops the threads.
    void para();
    /// Blocks until SIGINT or SIGTERM, then stops.
    void espera_sinal();

    uint16_t porta() const;
    /// The handler threads a server with these settings runs (the setting, or four per core and
    /// eight at least).
    static unsigned threads_trabalho(const ConfigServidor& c);
    /// The operations listener's port (0 when there is none).
    uint16_t porta_operacao() const;
    /// The server's own measures in the Prometheus text format: answers by route class and
    /// status class, their durations, sessions and connections open, requests in progress and
    /// tasks waiting for a worker.
    std::string metricas() const;
    Sessoes& sessoes();
    const ConfigServidor& config() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace ondaria
