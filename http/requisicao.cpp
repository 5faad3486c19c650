/*
 * Turns raw request text into what handlers use, and builds their answers: percent-decoding, query
 * and form pairs, cookie lookup, multipart splitting, and the launch address read from Referer.
 * Parsing keeps the order things were sent in, and lookups return the first match. Header names
 * compare without case; parameter and cookie names compare exactly. Resposta collects status,
 * type, body and headers, and pagina_inteira adapts it to htmx.
 */
#include "http/requisicao.hpp"

#include "base/erros.hpp"
#include "base/texto.hpp"
#include "http/detalhe.hpp"

namespace ondaria {

namespace detalhe {

// Browsers and hand-typed addresses are not always strict; a broken escape is kept as written
// rather than refusing the whole request.
std::string decodifica(std::string_view s, bool mais_e_espaco) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A '%' is decoded only when two hex digits follow it, so "%2F" becomes "/" (2*16+15). A
        // '%' at the end, or one followed by "zz", is copied as written.
        if (c == '%' && i + 2 < s.size() && valor_hex(s[i + 1]) >= 0 && valor_hex(s[i + 2]) >= 0) {
            r += static_cast<char>(valor_hex(s[i + 1]) * 16 + valor_hex(s[i + 2]));
            i += 2;
        } else if (c == '+' && mais_e_espaco) {
            r += ' ';
        } else {
            r += c;
        }
    }
    return r;
}

std::string_view razao(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            // Codes not listed get the generic reason "Status".
            return "Status";
    }
}

std::optional<std::string> le_cookie(const std::vector<std::pair<std::string, std::string>>& cabecalhos,
                                     std::string_view nome) {
    // Every Cookie header is searched in order; the first pair whose name equals nome exactly
    // wins.
    for (const auto& [campo, valor] : cabecalhos) {
        if (!iguais_sem_caixa(campo, "Cookie")) continue;
        std::string_view resto = valor;
        while (!resto.empty()) {
            const size_t fim = resto.find(';');
            std::string_view par = aparado(resto.substr(0, fim));
            resto = fim == std::string_view::npos ? std::string_view{} : resto.substr(fim + 1);
            const size_t igual = par.find('=');
            if (igual != std::string_view::npos && par.substr(0, igual) == nome)
                return std::string(aparado(par.substr(igual + 1)));
        }
    }
    return std::nullopt;
}

}  // namespace detalhe

using namespace detalhe;

Parametros Parametros::de_urlencoded(std::string_view texto) {
    Parametros p;
    // Splitting on '&' and '=' happens before decoding, so an escaped "%26" stays inside its
    // value.
    while (!texto.empty()) {
        const size_t fim = texto.find('&');
        const std::string_view par = texto.substr(0, fim);
        texto = fim == std::string_view::npos ? std::string_view{} : texto.substr(fim + 1);
        // Empty pairs from "a=1&&b=2" or a trailing '&' are skipped, and a name without '=' gets
        // an empty value.
        if (par.empty()) continue;
        const size_t igual = par.find('=');
        if (igual == std::string_view::npos)
            p.m_pares.emplace_back(decodifica(par, true), std::string());
        else
            p.m_pares.emplace_back(decodifica(par.substr(0, igual), true), decodifica(par.substr(igual + 1), true));
    }
    return p;
}

std::optional<std::string_view> Parametros::get(std::string_view nome) const {
    for (const auto& [n, v] : m_pares)
        if (n == nome) return std::string_view(v);
    return std::nullopt;
}

std::string Parametros::valor(std::string_view nome) const {
    return std::string(get(nome).value_or(""));
}

std::optional<std::string_view> Requisicao::cabecalho(std::string_view nome) const {
    for (const auto& [n, v] : cabecalhos)
        if (iguais_sem_caixa(n, nome)) return std::string_view(v);
    return std::nullopt;
}

Sessao& Requisicao::sessao() const {
    // Routes without a session leave sessao_ptr null, and calling this there throws, naming the
    // path.
    if (!sessao_ptr) throw InternalError("rota sem sessão: " + caminho);
    return *sessao_ptr;
}

Resposta Resposta::html(Html pagina, int status) {
    Resposta r;
    r.status = status;
    r.corpo = pagina.str();
    return r;
}

Resposta Resposta::texto(std::string texto, int status) {
    Resposta r;
    r.status = status;
    r.tipo = "text/plain; charset=utf-8";
    r.corpo = std::move(texto);
    return r;
}

Resposta& Resposta::cabecalho(std::string nome, std::string valor) {
    cabecalhos.emplace_back(std::move(nome), std::move(valor));
    return *this;
}

Resposta& Resposta::define_cabecalho(std::string_view nome, std::string valor) {
    // Every header of that name, in any case, is removed first, so the new one ends up alone and
    // last.
    std::erase_if(cabecalhos, [&](const auto& c) { return iguais_sem_caixa(c.first, nome); });
    cabecalhos.emplace_back(std::string(nome), std::move(valor));
    return *this;
}

bool Resposta::tem_cabecalho(std::string_view nome) const {
    for (const auto& [n, v] : cabecalhos)
        if (iguais_sem_caixa(n, nome)) return true;
    return false;
}

namespace {
/// The value of a parameter of a header ("name" in `form-data; name="x"`), unquoted.
std::string parametro_cabecalho(std::string_view cab, std::string_view nome) {
    size_t p = 0;
    // The search starts only after a ';', so the first token ("form-data") is never taken as a
    // parameter. Since the name must begin right after the ';' and its spaces, "name" cannot match
    // inside "filename".
    while ((p = cab.find(';', p)) != std::string_view::npos) {
        ++p;
        while (p < cab.size() && cab[p] == ' ') ++p;
        // The size test makes sure the character after the name exists before it is compared with
        // '='.
        if (cab.size() - p > nome.size() && comeca_sem_caixa(cab.substr(p), nome) && cab[p + nome.size()] == '=') {
            std::string_view v = cab.substr(p + nome.size() + 1);
            // A quoted value ends at the next quote, with no escapes, and an unclosed one runs to
            // the end; an unquoted value ends at the next ';'.
            if (!v.empty() && v[0] == '"') {
                const size_t f = v.find('"', 1);
                return std::string(v.substr(1, f == std::string_view::npos ? std::string_view::npos : f - 1));
            }
            return std::string(v.substr(0, v.find(';')));
        }
    }
    return {};
}
}  // namespace

bool le_multipart(std::string_view content_type, std::string_view corpo, Parametros& campos,
                  std::vector<ArquivoEnviado>& arquivos) {
    const std::string limite = parametro_cabecalho(content_type, "boundary");
    // With no boundary, or one over 200 characters, the body is not read.
    if (limite.empty() || limite.size() > 200) return false;
    const std::string marca = "--" + limite;
    size_t p = corpo.find(marca);
    if (p == std::string_view::npos) return false;
    while (true) {
        // p is at a boundary each time round. After it, "--" closes the body, "\r\n" starts
        // another part, and anything else is malformed.
        p += marca.size();
        if (corpo.substr(p, 2) == "--") return true;  // the closing boundary
        if (corpo.substr(p, 2) != "\r\n") return false;
        p += 2;
        const size_t fim_cab = corpo.find("\r\n\r\n", p);
        if (fim_cab == std::string_view::npos) return false;
        const std::string_view cabecalhos = corpo.substr(p, fim_cab - p);
        const size_t ini = fim_cab + 4;
        // A part's content ends at the CRLF before the next boundary, so that CRLF belongs to the
        // delimiter. p = fim + 2 then lands on the boundary itself.
        const size_t fim = corpo.find("\r\n" + marca, ini);
        if (fim == std::string_view::npos) return false;
        std::string disposicao, tipo;
        size_t l = 0;
        while (l < cabecalhos.size()) {
            size_t e = cabecalhos.find("\r\n", l);
            if (e == std::string_view::npos) e = cabecalhos.size();
            const std::string_view linha = cabecalhos.substr(l, e - l);
            // 20 and 13 are the lengths of the matched prefixes, so the values keep their leading
            // blank; parametro_cabecalho skips it after ';'.
            if (comeca_sem_caixa(linha, "content-disposition:"))
                disposicao = std::string(linha.substr(20));
            else if (comeca_sem_caixa(linha, "content-type:"))
                tipo = std::string(linha.substr(13));
            l = e + 2;
        }
        const std::string nome = parametro_cabecalho(disposicao, "name");
        const std::string conteudo(corpo.substr(ini, fim - ini));
        // Any disposition with filename= marks a file; all other parts become plain fields. On a
        // false return, parts already read stay in campos and arquivos.
        if (disposicao.find("filename=") != std::string::npos) {
            std::string arquivo = parametro_cabecalho(disposicao, "filename");
            // Only the file's own name: browsers on some systems send a whole path.
            if (const size_t b = arquivo.find_last_of("/\\"); b != std::string::npos) arquivo.erase(0, b + 1);
            while (!tipo.empty() && tipo.front() == ' ') tipo.erase(0, 1);
            arquivos.push_back({nome, arquivo, tipo, conteudo});
        } else {
            campos.adiciona(nome, conteudo);
        }
        p = fim + 2;
    }
}

std::string endereco_de_lancamento(const Requisicao& req) {
    const auto referer = req.cabecalho("Referer");
    const auto host = req.cabecalho("Host");
    if (!referer || !host || host->empty()) return "/";
    const size_t esquema = referer->find("://");
    if (esquema == std::string_view::npos) return "/";
    std::string_view resto = referer->substr(esquema + 3);
    const size_t barra = resto.find('/');
    // The Referer's authority must equal Host byte for byte, port included; a Referer with nothing
    // after the host is refused.
    if (barra == std::string_view::npos || resto.substr(0, barra) != *host) return "/";
    resto = resto.substr(barra);
    resto = resto.substr(0, resto.find('#'));
    // Only the portal's root with a query of launch parameters: never another path of the site.
    if (resto.size() < 3 || resto.substr(0, 2) != "/?") return "/";
    const Parametros parametros = Parametros::de_urlencoded(resto.substr(2));
    for (const auto& [nome, valor] : parametros.todos())
        if (nome != "tela" && nome != "user" && nome != "protocolo") return "/";
    return std::string(resto);
}

Resposta pagina_inteira(const Requisicao& req, Html pagina, int status) {
    // An htmx request always gets 200, since the status passed in would keep htmx from swapping;
    // other requests keep the given status.
    Resposta r = Resposta::html(std::move(pagina), req.htmx ? 200 : status);
    if (req.htmx) r.cabecalho("HX-Retarget", "body").cabecalho("HX-Reswap", "innerHTML");
    return r;
}

}  // namespace ondaria
