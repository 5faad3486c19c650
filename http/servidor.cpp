#include "http/servidor.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <restinio/all.hpp>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "base/erros.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"

namespace fs = std::filesystem;

namespace ondaria {

namespace {

// Browsers and hand-typed addresses are not always strict; a broken escape is kept as written
// rather than refusing the whole request.
std::string decodifica(std::string_view s, bool mais_e_espaco) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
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
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string tipo_conteudo(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), minuscula);
    static const std::unordered_map<std::string, std::string> kTipos = {
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},
        {".xml", "application/xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".eot", "application/vnd.ms-fontobject"},
        {".pdf", "application/pdf"},
        {".zip", "application/zip"},
        {".7z", "application/x-7z-compressed"},
    };
    auto it = kTipos.find(ext);
    return it == kTipos.end() ? "application/octet-stream" : it->second;
}

std::string etag_de(const std::string& conteudo) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(conteudo.data(), conteudo.size(), md, &n, EVP_sha256(), nullptr);
    return "\"" + para_hex(std::string_view(reinterpret_cast<const char*>(md), std::min(n, 16u))) + "\"";
}

struct ArquivoEstatico {
    std::string conteudo;
    std::string tipo;
    std::string etag;
};

// The whole files folder is read at start: it is small, and no request then touches the disk.
std::unordered_map<std::string, ArquivoEstatico> carrega_estaticos(const fs::path& pasta) {
    std::unordered_map<std::string, ArquivoEstatico> r;
    std::error_code ec;
    if (!fs::is_directory(pasta, ec)) return r;
    for (auto it = fs::recursive_directory_iterator(pasta, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string nome = it->path().filename().string();
        if (!nome.empty() && nome[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        ArquivoEstatico a;
        a.conteudo = le_arquivo(it->path());
        a.tipo = tipo_conteudo(it->path());
        a.etag = etag_de(a.conteudo);
        r.emplace("/" + fs::relative(it->path(), pasta).generic_string(), std::move(a));
    }
    return r;
}

std::string cookie_sessao(const IdSessao& id, bool tls) {
    std::string c = std::string(kCookieSessao) + "=" + id.texto() + "; Path=/; HttpOnly; SameSite=Lax";
    if (tls) c += "; Secure";
    return c;
}

std::string cookie_apagado(bool tls) {
    std::string c = std::string(kCookieSessao) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax";
    if (tls) c += "; Secure";
    return c;
}

std::optional<std::string> le_cookie(const Requisicao& req, std::string_view nome) {
    for (const auto& [campo, valor] : req.cabecalhos) {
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

// The name offered for a download, safe inside the quoted filename parameter, with the exact
// UTF-8 name beside it for browsers that read filename*.
std::string disposicao(const ArquivoPublicado& a) {
    std::string simples, codificado;
    for (unsigned char c : a.nome) {
        simples += (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') ? '_' : static_cast<char>(c);
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            codificado += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            codificado += '%';
            codificado += kHex[c >> 4];
            codificado += kHex[c & 0x0F];
        }
    }
    return std::string(a.disposicao == Disposicao::Anexo ? "attachment" : "inline") + "; filename=\"" + simples +
           "\"; filename*=UTF-8''" + codificado;
}

class ContadorConexoes {
public:
    void state_changed(const restinio::connection_state::notice_t& aviso) noexcept {
        const auto causa = aviso.cause();
        if (restinio::get_if<restinio::connection_state::accepted_t>(&causa)) {
            ++m_abertas;
        } else if (restinio::get_if<restinio::connection_state::closed_t>(&causa)) {
            if (--m_abertas <= 0) {
                std::lock_guard lk(m_mutex);
                m_cv.notify_all();
            }
        }
    }
    /// The connections open now. The notices of one connection can arrive on different
    /// threads, a short connection's "closed" before its "accepted": the count may dip below
    /// zero for a moment, which counts as none.
    size_t abertas() const {
        const long long n = m_abertas.load();
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    /// Waits until every connection has closed, at most for the given time.
    void espera_fecharem(std::chrono::milliseconds limite) {
        std::unique_lock lk(m_mutex);
        m_cv.wait_for(lk, limite, [this] { return m_abertas <= 0; });
    }

private:
    std::atomic<long long> m_abertas{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

struct Traits : restinio::default_traits_t {
    using connection_state_listener_t = ContadorConexoes;
};

struct Rota {
    std::string metodo;
    std::string caminho;  // for a prefix route, the prefix with its trailing slash
    bool prefixo = false;
    UsoSessao uso = UsoSessao::Nenhuma;
    Manipulador manipulador;
};

// Scripts only from the files folder; style attributes are allowed (colours and sizes set by
// forms), style sheets only from the files folder.
constexpr std::string_view kPoliticaSeguranca =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'self'";

}  // namespace

Parametros Parametros::de_urlencoded(std::string_view texto) {
    Parametros p;
    while (!texto.empty()) {
        const size_t fim = texto.find('&');
        const std::string_view par = texto.substr(0, fim);
        texto = fim == std::string_view::npos ? std::string_view{} : texto.substr(fim + 1);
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

namespace {
/// The value of a parameter of a header ("name" in `form-data; name="x"`), unquoted.
std::string parametro_cabecalho(std::string_view cab, std::string_view nome) {
    size_t p = 0;
    while ((p = cab.find(';', p)) != std::string_view::npos) {
        ++p;
        while (p < cab.size() && cab[p] == ' ') ++p;
        if (cab.size() - p > nome.size() && comeca_sem_caixa(cab.substr(p), nome) && cab[p + nome.size()] == '=') {
            std::string_view v = cab.substr(p + nome.size() + 1);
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
    if (limite.empty() || limite.size() > 200) return false;
    const std::string marca = "--" + limite;
    size_t p = corpo.find(marca);
    if (p == std::string_view::npos) return false;
    while (true) {
        p += marca.size();
        if (corpo.substr(p, 2) == "--") return true;  // the closing boundary
        if (corpo.substr(p, 2) != "\r\n") return false;
        p += 2;
        const size_t fim_cab = corpo.find("\r\n\r\n", p);
        if (fim_cab == std::string_view::npos) return false;
        const std::string_view cabecalhos = corpo.substr(p, fim_cab - p);
        const size_t ini = fim_cab + 4;
        const size_t fim = corpo.find("\r\n" + marca, ini);
        if (fim == std::string_view::npos) return false;
        std::string disposicao, tipo;
        size_t l = 0;
        while (l < cabecalhos.size()) {
            size_t e = cabecalhos.find("\r\n", l);
            if (e == std::string_view::npos) e = cabecalhos.size();
            const std::string_view linha = cabecalhos.substr(l, e - l);
            if (comeca_sem_caixa(linha, "content-disposition:"))
                disposicao = std::string(linha.substr(20));
            else if (comeca_sem_caixa(linha, "content-type:"))
                tipo = std::string(linha.substr(13));
            l = e + 2;
        }
        const std::string nome = parametro_cabecalho(disposicao, "name");
        const std::string conteudo(corpo.substr(ini, fim - ini));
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

Resposta pagina_inteira(const Requisicao& req, Html pagina, int status) {
    Resposta r = Resposta::html(std::move(pagina), req.htmx ? 200 : status);
    if (req.htmx) r.cabecalho("HX-Retarget", "body").cabecalho("HX-Reswap", "innerHTML");
    return r;
}

struct Servidor::Impl {
    using Http = restinio::http_server_t<Traits>;

    explicit Impl(ConfigServidor c)
        : config(std::move(c)),
          sessoes(ConfigSessoes{config.tempo_sessao, config.pasta_temp, &std::chrono::steady_clock::now,
                                config.ao_varrer}) {}

    // Declared first so that it is destroyed last: the sockets held by the server and by session
    // tasks must be gone before it.
    asio::io_context io;
    ConfigServidor config;
    Sessoes sessoes;
    std::vector<Rota> rotas;
    RespostaErro resposta_erro;
    std::unordered_map<std::string, ArquivoEstatico> estaticos;
    std::shared_ptr<ContadorConexoes> conexoes = std::make_shared<ContadorConexoes>();
    std::atomic<size_t> em_curso{0};
    std::atomic<bool> parando{false};
    std::mutex fim_mutex;
    std::condition_variable fim_cv;
    std::atomic<uint16_t> porta{0};
    std::unique_ptr<Http> http;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> trabalho;
    std::vector<std::thread> threads;

    restinio::request_handling_status_t trata(const restinio::request_handle_t& req);
    void despacha(const restinio::request_handle_t& req, Requisicao r);
    void executa_na_sessao(const restinio::request_handle_t& req, const Rota& rota, Requisicao r,
                           std::shared_ptr<Sessao> sessao, bool nova);
    Resposta responde_erro(Requisicao& r, const std::exception& e);
    Resposta sessao_invalida(const Requisicao& r, UsoSessao uso) const;
    const Rota* procura_rota(const Requisicao& r, std::string& resto, bool& outro_metodo) const;
    bool serve_estatico(const restinio::request_handle_t& req, const Requisicao& r);
    void envia(const restinio::request_handle_t& req, Resposta resposta, bool fecha = false);
    void conclui();
    Resposta baixa_arquivo(Requisicao& r);
};

void Servidor::Impl::conclui() {
    if (--em_curso == 0 && parando) {
        std::lock_guard lk(fim_mutex);
        fim_cv.notify_all();
    }
}

template <class Builder>
void aplica_cabecalhos_seguranca(Builder& rb) {
    rb.append_header("Content-Security-Policy", std::string(kPoliticaSeguranca));
    rb.append_header("X-Content-Type-Options", "nosniff");
    rb.append_header("Referrer-Policy", "same-origin");
}

void Servidor::Impl::envia(const restinio::request_handle_t& req, Resposta resposta, bool fecha) {
    // The request stops counting as in progress before its answer leaves, so that a client that
    // has read the answer never finds the server still busy with it.
    bool concluida = false;
    try {
        auto rb = req->create_response(
            restinio::http_status_line_t{restinio::http_status_code_t{static_cast<std::uint16_t>(resposta.status)},
                                         std::string(razao(resposta.status))});
        aplica_cabecalhos_seguranca(rb);
        if (resposta.status != 204 && resposta.status != 304)
            rb.append_header(restinio::http_field::content_type, resposta.tipo);
        for (auto& [nome, valor] : resposta.cabecalhos) rb.append_header(std::move(nome), std::move(valor));
        // While stopping, every answer closes its connection, so that its end tells us it left.
        if (fecha || parando) rb.connection_close();
        rb.set_body(std::move(resposta.corpo));
        concluida = true;
        conclui();
        rb.done();
    } catch (const std::exception& e) {
        registro::erro(std::string("falha ao responder: ") + e.what());
        if (!concluida) conclui();
    }
}

bool Servidor::Impl::serve_estatico(const restinio::request_handle_t& req, const Requisicao& r) {
    if (r.metodo != "GET") return false;
    const auto it = estaticos.find(r.caminho);
    if (it == estaticos.end()) return false;
    const ArquivoEstatico& a = it->second;
    // Addresses stamped with a version ("?v=...") change at every start, so they may be kept
    // for good; the others are revalidated with their ETag.
    const bool versionado = r.query.get("v").has_value();
    const bool igual = r.cabecalho("If-None-Match") == std::optional<std::string_view>(a.etag);
    bool concluida = false;
    try {
        auto rb = req->create_response(
            restinio::http_status_line_t{restinio::http_status_code_t{static_cast<std::uint16_t>(igual ? 304 : 200)},
                                         std::string(razao(igual ? 304 : 200))});
        aplica_cabecalhos_seguranca(rb);
        if (parando) rb.connection_close();
        rb.append_header("ETag", a.etag);
        rb.append_header("Cache-Control", versionado ? "public, max-age=31536000, immutable" : "no-cache");
        if (!igual) {
            rb.append_header(restinio::http_field::content_type, a.tipo);
            // The cache outlives every connection (the server closes them before it goes).
            rb.set_body(restinio::const_buffer(a.conteudo.data(), a.conteudo.size()));
        }
        concluida = true;
        conclui();
        rb.done();
    } catch (const std::exception& e) {
        registro::erro(std::string("falha ao responder: ") + e.what());
        if (!concluida) conclui();
    }
    return true;
}

const Rota* Servidor::Impl::procura_rota(const Requisicao& r, std::string& resto, bool& outro_metodo) const {
    outro_metodo = false;
    const Rota* melhor = nullptr;
    for (const Rota& rota : rotas) {
        const bool casa =
            rota.prefixo ? r.caminho.compare(0, rota.caminho.size(), rota.caminho) == 0 : r.caminho == rota.caminho;
        if (!casa) continue;
        if (rota.metodo != r.metodo) {
            outro_metodo = true;
            continue;
        }
        if (!rota.prefixo) {
            resto.clear();
            return &rota;
        }
        if (!melhor || rota.caminho.size() > melhor->caminho.size()) melhor = &rota;
    }
    if (melhor) resto = r.caminho.substr(melhor->caminho.size());
    return melhor;
}

Resposta Servidor::Impl::sessao_invalida(const Requisicao& r, UsoSessao uso) const {
    // The restart link opens the same address without the stale cookie, which starts a new
    // session with the same launch parameters.
    // Only a path of this server: a request line in absolute form must not lend the link a host.
    const bool proprio = r.alvo.size() >= 1 && r.alvo[0] == '/' && r.alvo.compare(0, 2, "//") != 0;
    const std::string url = (uso == UsoSessao::Cria && r.metodo == "GET" && !r.htmx && proprio) ? r.alvo : "/";
    Resposta resp = config.paginas.sessao_invalida ? pagina_inteira(r, config.paginas.sessao_invalida(url))
                                                   : Resposta::texto(config.paginas.encerrada, 200);
    resp.cabecalho("Set-Cookie", cookie_apagado(config.tls));
    resp.cabecalho("Cache-Control", "no-store");
    return resp;
}

Resposta Servidor::Impl::responde_erro(Requisicao& r, const std::exception& e) {
    try {
        if (resposta_erro) return resposta_erro(r, e);
        if (!config.paginas.erro) return Resposta::texto("Erro interno.", 500);
        std::optional<Html> pagina = config.paginas.erro(e);
        if (!pagina) {
            Resposta vazia;
            vazia.status = 204;
            return vazia;
        }
        return pagina_inteira(r, std::move(*pagina), 500);
    } catch (const std::exception& e2) {
        registro::erro(std::string("falha ao tratar erro: ") + e2.what());
        return Resposta::texto("Erro interno.", 500);
    }
}

restinio::request_handling_status_t Servidor::Impl::trata(const restinio::request_handle_t& req) {
    const size_t n = ++em_curso;
    if (parando || n > config.max_requisicoes || conexoes->abertas() > config.max_conexoes) {
        Resposta r = Resposta::texto(config.paginas.indisponivel, 503);
        r.cabecalho("Retry-After", "5");
        envia(req, std::move(r), true);
        return restinio::request_accepted();
    }
    try {
        Requisicao r;
        const auto& h = req->header();
        r.metodo = std::string(h.method().c_str());
        r.alvo = std::string(h.request_target());
        r.caminho = decodifica(h.path(), false);
        r.query = Parametros::de_urlencoded(h.query());
        h.for_each_field([&](const restinio::http_header_field_t& f) {
            r.cabecalhos.emplace_back(std::string(f.name()), std::string(f.value()));
        });
        r.htmx = r.cabecalho("HX-Request") == std::optional<std::string_view>("true");
        r.endereco_cliente = req->remote_endpoint().address().to_string();
        if (serve_estatico(req, r)) return restinio::request_accepted();
        r.corpo = req->body();
        const std::string_view tipo = r.cabecalho("Content-Type").value_or("");
        if (comeca_sem_caixa(tipo, "application/x-www-form-urlencoded"))
            r.form = Parametros::de_urlencoded(r.corpo);
        else if (comeca_sem_caixa(tipo, "multipart/form-data") && !le_multipart(tipo, r.corpo, r.form, r.arquivos))
            throw InternalError("corpo multipart malformado");
        despacha(req, std::move(r));
    } catch (const std::exception& e) {
        registro::aviso(std::string("requisição recusada: ") + e.what());
        envia(req, Resposta::texto("Requisição inválida.", 400), true);
    }
    return restinio::request_accepted();
}

void Servidor::Impl::despacha(const restinio::request_handle_t& req, Requisicao r) {
    bool outro_metodo = false;
    const Rota* rota = procura_rota(r, r.resto, outro_metodo);
    if (!rota) {
        envia(req,
              outro_metodo ? Resposta::texto("Método não permitido.", 405) : Resposta::texto("Não encontrado.", 404));
        return;
    }
    if (rota->uso == UsoSessao::Nenhuma) {
        Resposta resp;
        try {
            resp = rota->manipulador(r);
        } catch (const std::exception& e) {
            resp = responde_erro(r, e);
        }
        envia(req, std::move(resp));
        return;
    }
    const std::optional<std::string> cookie = le_cookie(r, kCookieSessao);
    if (cookie) {
        std::shared_ptr<Sessao> sessao = sessoes.procura(*cookie);
        if (!sessao) {
            envia(req, sessao_invalida(r, rota->uso));
            return;
        }
        executa_na_sessao(req, *rota, std::move(r), std::move(sessao), false);
        return;
    }
    if (rota->uso == UsoSessao::Exige) {
        envia(req, sessao_invalida(r, rota->uso));
        return;
    }
    std::shared_ptr<Sessao> nova = sessoes.cria();
    nova->define_endereco_cliente(r.endereco_cliente);
    executa_na_sessao(req, *rota, std::move(r), std::move(nova), true);
}

void Servidor::Impl::executa_na_sessao(const restinio::request_handle_t& req, const Rota& rota, Requisicao r,
                                       std::shared_ptr<Sessao> sessao, bool nova) {
    Sessao& s = *sessao;
    s.em_serie([this, req, &rota, r = std::move(r), sessao = std::move(sessao), nova]() mutable {
        r.sessao_ptr = sessao.get();
        Resposta resp;
        if (sessao->encerrada()) {
            // A request that queued behind the one that ended the session.
            resp = config.paginas.encerramento
                       ? pagina_inteira(r, config.paginas.encerramento(config.paginas.encerrada, "/"))
                       : Resposta::texto(config.paginas.encerrada, 200);
        } else {
            try {
                sessao->inicia_requisicao();
                resp = rota.manipulador(r);
            } catch (const std::exception& e) {
                resp = responde_erro(r, e);
            } catch (...) {
                resp = responde_erro(r, InternalError("erro desconhecido"));
            }
            // The session's modules let go of what they hold between requests (pooled
            // attachments): an idle session holds none.
            sessao->fim_requisicao();
        }
        if (sessao->encerrada()) {
            sessoes.remove(*sessao);
            sessao->descarta();
            resp.cabecalho("Set-Cookie", cookie_apagado(config.tls));
        } else if (nova) {
            resp.cabecalho("Set-Cookie", cookie_sessao(sessao->id(), config.tls));
        }
        resp.cabecalho("Cache-Control", "no-store");
        envia(req, std::move(resp));
    });
}

Resposta Servidor::Impl::baixa_arquivo(Requisicao& r) {
    const ArquivoPublicado* a = r.sessao().arquivo_publicado(r.resto);
    std::error_code ec;
    if (!a || !fs::is_regular_file(a->caminho, ec)) return Resposta::texto("Não encontrado.", 404);
    Resposta resp;
    resp.tipo = tipo_conteudo(a->caminho);
    resp.corpo = le_arquivo(a->caminho);
    resp.cabecalho("Content-Disposition", disposicao(*a));
    return resp;
}

Servidor::Servidor(ConfigServidor config) : m(std::make_unique<Impl>(std::move(config))) {
    rota("GET", "/sessao/arquivo/*", UsoSessao::Exige, [this](Requisicao& r) { return m->baixa_arquivo(r); });
}

Servidor::~Servidor() {
    para();
}

void Servidor::rota(std::string metodo, std::string caminho, UsoSessao uso, Manipulador manipulador) {
    Rota r;
    r.metodo = std::move(metodo);
    r.prefixo = caminho.size() >= 2 && caminho.compare(caminho.size() - 2, 2, "/*") == 0;
    if (r.prefixo) caminho.pop_back();
    r.caminho = std::move(caminho);
    r.uso = uso;
    r.manipulador = std::move(manipulador);
    m->rotas.push_back(std::move(r));
}

void Servidor::define_resposta_erro(RespostaErro resposta) {
    m->resposta_erro = std::move(resposta);
}

void Servidor::inicia() {
    if (m->http) return;
    m->estaticos = carrega_estaticos(m->config.pasta_web);
    m->parando = false;

    restinio::server_settings_t<Traits> s;
    s.address(m->config.endereco)
        .port(m->config.porta)
        .connection_state_listener(m->conexoes)
        .handle_request_timeout(m->config.tempo_requisicao)
        .incoming_http_msg_limits(restinio::incoming_http_msg_limits_t{}.max_body_size(m->config.max_corpo))
        .acceptor_post_bind_hook([this](asio::ip::tcp::acceptor& a) { m->porta = a.local_endpoint().port(); })
        .request_handler([this](const restinio::request_handle_t& req) { return m->trata(req); });
    m->http = std::make_unique<Impl::Http>(restinio::external_io_context(m->io), std::move(s));

    m->io.restart();
    m->trabalho.emplace(m->io.get_executor());
    // Handlers wait on the database as often as they compute, so two threads a core keep the
    // cores busy (measured: events 18k/s with four threads on two cores, 15k/s with two).
    unsigned n = m->config.threads ? m->config.threads : 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) m->threads.emplace_back([this] { m->io.run(); });

    std::promise<void> aberto;
    m->http->open_async([&aberto] { aberto.set_value(); },
                        [&aberto](std::exception_ptr e) { aberto.set_exception(std::move(e)); });
    try {
        aberto.get_future().get();
    } catch (...) {
        m->trabalho.reset();
        m->io.stop();
        for (auto& t : m->threads) t.join();
        m->threads.clear();
        m->http.reset();
        throw;
    }
    m->sessoes.inicia_varredura(m->config.intervalo_varredura);
}

void Servidor::para() {
    if (!m->http) return;
    m->parando = true;
    {
        std::unique_lock lk(m->fim_mutex);
        m->fim_cv.wait_for(lk, m->config.tempo_requisicao, [this] { return m->em_curso == 0; });
    }
    std::promise<void> fechado;
    m->http->close_async([&fechado] { fechado.set_value(); }, [&fechado](std::exception_ptr) { fechado.set_value(); });
    fechado.get_future().wait();
    // Answers already given may still be on their way out; idle keep-alive connections are not
    // worth waiting long for.
    m->conexoes->espera_fecharem(std::chrono::seconds(2));
    m->trabalho.reset();
    m->io.stop();
    for (auto& t : m->threads) t.join();
    m->threads.clear();
    m->http.reset();
    m->sessoes.para_varredura();
}

void Servidor::espera_sinal() {
    asio::signal_set sinais(m->io, SIGINT, SIGTERM);
    std::promise<void> recebido;
    sinais.async_wait([&recebido](const asio::error_code& ec, int) {
        if (!ec) recebido.set_value();
    });
    recebido.get_future().wait();
    para();
}

uint16_t Servidor::porta() const {
    return m->porta;
}

Sessoes& Servidor::sessoes() {
    return m->sessoes;
}

const ConfigServidor& Servidor::config() const {
    return m->config;
}

}  // namespace ondaria
