#pragma once
// What a handler sees of a request and what it answers: decoded parameters, multipart bodies,
// headers, and the full-page answer that htmx swaps in.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/html.hpp"

namespace ondaria {

class Sessao;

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
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    /// The client's address (as the connection shows it, or as a trusted proxy names it).
    std::string endereco_cliente;
    /// When the request arrived, and its route class for the log and the metrics: the route's own
    /// pattern ("/ev", "/sessao/arquivo/"), never the path the client wrote.
    std::chrono::steady_clock::time_point inicio{};
    std::string_view classe = "-";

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
    /// Adds a header (a second one of the same name is another header).
    Resposta& cabecalho(std::string nome, std::string valor);
    /// Sets a header, replacing any of the same name.
    Resposta& define_cabecalho(std::string_view nome, std::string valor);
    bool tem_cabecalho(std::string_view nome) const;
};

/// The launch address the page that sent this request was opened with ("/?tela=AGENDA"), read
/// from its Referer when that names this host's root; "/" otherwise. An ended session's restart
/// link opens it, so that a citizen goes back where they came from.
std::string endereco_de_lancamento(const Requisicao& req);

/// A page that replaces the whole screen: to an htmx request it answers with 200 and tells htmx
/// to swap the body, since htmx does not show error statuses.
Resposta pagina_inteira(const Requisicao& req, Html pagina, int status = 200);

}  // namespace ondaria
