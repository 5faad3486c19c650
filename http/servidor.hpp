#pragma once
// The web server: HTTP on a thread pool, the session cookie, the security headers of every
// answer, the static files of the files folder (read once at start), a router to which the
// pages and events register, and the download URLs that only the owning session can open.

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

/// Name of the cookie that carries the session id.
inline constexpr std::string_view kCookieSessao = "ondaria_sessao";

struct ConfigServidor {
    std::string endereco = "127.0.0.1";
    uint16_t porta = 8077;  // 0: any free port (Servidor::porta tells which)
    unsigned threads = 0;   // 0: two per core
    /// The files folder served as is (style sheets, scripts, pictures).
    std::filesystem::path pasta_web = std::filesystem::path(ONDARIA_SOURCE_DIR) / "web";
    /// Root of the sessions' cache folders.
    std::filesystem::path pasta_temp = "var/temp";
    /// Served over TLS (directly or by a proxy in front): the session cookie gets Secure.
    bool tls = false;
    std::chrono::milliseconds tempo_sessao{1800000};
    std::chrono::milliseconds intervalo_varredura{60000};
    /// How long one request may take before its connection is dropped.
    std::chrono::milliseconds tempo_requisicao{30000};
    size_t max_conexoes = 1500;
    size_t max_requisicoes = 500;
    size_t max_corpo = 32 * 1024 * 1024;
    PaginasSistema paginas;
    /// Runs after each sweep of the sessions, on the sweeper's thread.
    std::function<void()> ao_varrer;
};

/// Name/value pairs of a query string or an url-encoded form, in the order sent.
class Parametros {
public:
    Parametros() = default;
    /// Decodes "a=1&b=x+y%21"; broken escapes are kept as written.
    static Parametros de_urlencoded(std::string_view texto);
    /// The first value of a name.
    std::optional<std::string_view> get(std::string_view nome) const;
    /// The first value of a name, empty when absent.
    std::string valor(std::string_view nome) const;
    const std::vector<std::pair<std::string, std::string>>& todos() const { return m_pares; }
    void adiciona(std::string nome, std::string valor) { m_pares.emplace_back(std::move(nome), std::move(valor)); }
    bool empty() const { return m_pares.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> m_pares;
};

/// A file sent in a multipart form.
struct ArquivoEnviado {
    std::string campo;  // the form field
    std::string nome;   // the file name the browser gave (only the last path part)
    std::string tipo;   // its content type
    std::string conteudo;
};

/// Splits a multipart/form-data body: plain fields go to campos, files to arquivos. False when
/// the body is not well formed.
bool le_multipart(std::string_view content_type, std::string_view corpo, Parametros& campos,
                  std::vector<ArquivoEnviado>& arquivos);

/// What a handler sees of a request.
struct Requisicao {
    std::string metodo;   // "GET", "POST"...
    std::string caminho;  // decoded, without the query
    std::string alvo;     // path and query as sent
    /// For a route registered as "/prefix/*": what follows the prefix.
    std::string resto;
    Parametros query;
    Parametros form;                       // an url-encoded body, or the plain fields of a multipart one
    std::vector<ArquivoEnviado> arquivos;  // the files of a multipart body
    std::string corpo;
    /// Sent by htmx (HX-Request: true): the answer is swapped into the page.
    bool htmx = false;
    /// The peer's IP address.
    std::string endereco_cliente;
    std::vector<std::pair<std::string, std::string>> cabecalhos;

    /// A request header (name in any case).
    std::optional<std::string_view> cabecalho(std::string_view nome) const;
    /// The request's session, served one request at a time; InternalError on a route without one.
    Sessao& sessao() const;
    Sessao* sessao_ptr = nullptr;
};

/// What a handler answers.
struct Resposta {
    int status = 200;
    std::string tipo = "text/html; charset=utf-8";
    std::string corpo;
    std::vector<std::pair<std::string, std::string>> cabecalhos;

    static Resposta html(Html pagina, int status = 200);
    static Resposta texto(std::string texto, int status = 200);
    Resposta& cabecalho(std::string nome, std::string valor);
};

/// A page that replaces the whole screen: to an htmx request it answers with 200 and tells htmx
/// to swap the body, since htmx does not show error statuses.
Resposta pagina_inteira(const Requisicao& req, Html pagina, int status = 200);

/// Whether a route works on a session.
enum class UsoSessao {
    Nenhuma,  // no session
    Exige,    // a live session; otherwise the invalid-session page
    Cria,     // as Exige, but a request without a session cookie gets a new session
};

using Manipulador = std::function<Resposta(Requisicao&)>;
/// The answer to a request whose handler threw.
using RespostaErro = std::function<Resposta(Requisicao&, const std::exception&)>;

class Servidor {
public:
    explicit Servidor(ConfigServidor config);
    ~Servidor();
    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;

    /// Registers a handler (before inicia). A path ending in "/*" takes everything under it;
    /// exact paths win over such prefixes.
    void rota(std::string metodo, std::string caminho, UsoSessao uso, Manipulador manipulador);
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
    Sessoes& sessoes();
    const ConfigServidor& config() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace ondaria
