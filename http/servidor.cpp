#include "http/servidor.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <future>
#include <iostream>
#include <mutex>
#include <restinio/all.hpp>
#include <shared_mutex>
#include <thread>

#include "base/erros.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"
#include "http/detalhe.hpp"
#include "http/enderecos.hpp"
#include "http/estaticos.hpp"
#include "http/medidas.hpp"
#include "http/portao.hpp"

namespace fs = std::filesystem;

namespace ondaria {

using namespace detalhe;

namespace {

// --- Logs of refused requests ----------------------------------------------------------------------

/// A burst of malformed or refused requests writes one line and then, once the window has gone
/// by, one line with how many followed, instead of one line each.
class AgregadorRecusas {
public:
    void registra(std::string_view motivo, std::string_view endereco) {
        std::lock_guard lk(m_mutex);
        const auto agora = std::chrono::steady_clock::now();
        if (m_aberta && agora - m_inicio < kJanela) {
            ++m_seguintes;
            m_ultima = std::string(motivo) + " de " + std::string(endereco.empty() ? "?" : endereco);
            return;
        }
        escreve_resumo();
        registro::aviso("requisição recusada: " + std::string(motivo) + " de " +
                        std::string(endereco.empty() ? "?" : endereco));
        m_aberta = true;
        m_inicio = agora;
    }
    /// Writes the count of a window that has gone by (the sweeper and the stop call it).
    void descarrega(bool ja = false) {
        std::lock_guard lk(m_mutex);
        if (m_aberta && (ja || std::chrono::steady_clock::now() - m_inicio >= kJanela)) escreve_resumo();
    }

private:
    static constexpr std::chrono::seconds kJanela{10};
    void escreve_resumo() {
        if (m_seguintes)
            registro::aviso("requisições recusadas: mais " + std::to_string(m_seguintes) + " em " +
                            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::steady_clock::now() - m_inicio)
                                               .count()) +
                            " s (a última: " + m_ultima + ")");
        m_seguintes = 0;
        m_aberta = false;
    }

    std::mutex m_mutex;
    bool m_aberta = false;
    std::chrono::steady_clock::time_point m_inicio;
    size_t m_seguintes = 0;
    std::string m_ultima;
};

AgregadorRecusas& recusas() {
    static AgregadorRecusas a;
    return a;
}

/// RESTinio's log: only the parser's refusals of malformed requests are of interest, and they
/// go through the aggregated log.
class RegistroHttp {
public:
    template <class Msg>
    void trace(Msg&&) const noexcept {}
    template <class Msg>
    void info(Msg&&) const noexcept {}
    template <class Msg>
    void warn(Msg&& m) const noexcept {
        anota(m);
    }
    template <class Msg>
    void error(Msg&& m) const noexcept {
        anota(m);
    }

private:
    template <class Msg>
    static void anota(Msg& m) noexcept {
        try {
            const std::string texto = m();
            if (texto.find("parser error") != std::string::npos) recusas().registra("requisição malformada", {});
        } catch (...) {
        }
    }
};

// --- Connections -----------------------------------------------------------------------------------

class ContadorConexoes {
public:
    void state_changed(const restinio::connection_state::notice_t& aviso) noexcept {
        const auto causa = aviso.cause();
        int passo = 0;
        if (restinio::get_if<restinio::connection_state::accepted_t>(&causa))
            passo = 1;
        else if (restinio::get_if<restinio::connection_state::closed_t>(&causa))
            passo = -1;
        if (!passo) return;
        try {
            m_por_endereco.soma(aviso.remote_endpoint().address().to_string(), passo);
        } catch (...) {
        }
        if (passo > 0) {
            ++m_abertas;
        } else if (--m_abertas <= 0) {
            std::lock_guard lk(m_mutex);
            m_cv.notify_all();
        }
    }
    /// The connections open now. The notices of one connection can arrive on different
    /// threads, a short connection's "closed" before its "accepted": the count may dip below
    /// zero for a moment, which counts as none.
    size_t abertas() const {
        const long long n = m_abertas.load();
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    /// Whether one more connection from the client of the address (an IPv6 client by its /64)
    /// stays within the limit.
    bool cabe(const std::string& endereco, size_t maximo) const { return m_por_endereco.cabe(endereco, maximo); }
    /// Waits until every connection has closed, at most for the given time.
    void espera_fecharem(std::chrono::milliseconds limite) {
        std::unique_lock lk(m_mutex);
        m_cv.wait_for(lk, limite, [this] { return m_abertas <= 0; });
    }

private:
    std::atomic<long long> m_abertas{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    ContagemEnderecos m_por_endereco;
};

/// Closes a new connection from an address that already holds its share.
struct BloqueioEndereco {
    std::shared_ptr<ContadorConexoes> conexoes;
    size_t maximo = 0;
    /// A proxy carries the connections of many clients: it is not capped here.
    ProxiesConfiaveis proxies;
    restinio::ip_blocker::inspection_result_t inspect(const restinio::ip_blocker::incoming_info_t& info) noexcept {
        if (!maximo) return restinio::ip_blocker::allow();
        try {
            const std::string endereco = info.remote_endpoint().address().to_string();
            if (conexoes->cabe(endereco, maximo) || proxies.contem(endereco)) return restinio::ip_blocker::allow();
            recusas().registra("conexões demais", endereco);
            return restinio::ip_blocker::deny();
        } catch (...) {
            return restinio::ip_blocker::allow();
        }
    }
};

struct Traits : restinio::traits_t<restinio::asio_timer_manager_t, RegistroHttp, restinio::default_request_handler_t,
                                   restinio::default_strand_t, SocketPortao> {
    using connection_state_listener_t = ContadorConexoes;
    using ip_blocker_t = BloqueioEndereco;
};

// --- Answers ---------------------------------------------------------------------------------------

std::string cookie_navegador(std::string_view nome, const std::string& valor, bool tls) {
    std::string c = std::string(nome) + "=" + valor + "; Path=/; HttpOnly; SameSite=Lax";
    if (tls) c += "; Secure";
    return c;
}

std::string cookie_apagado(std::string_view nome, bool tls) {
    std::string c = std::string(nome) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax";
    if (tls) c += "; Secure";
    return c;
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

// Scripts only from the files folder; style attributes are allowed (colours and sizes set by
// forms), style sheets only from the files folder; no <base> and forms post only here.
constexpr std::string_view kPoliticaSeguranca =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'self'; base-uri 'none'; "
    "form-action 'self'";

/// The security headers of every answer.
std::vector<std::pair<std::string_view, std::string_view>> cabecalhos_seguranca(bool tls) {
    std::vector<std::pair<std::string_view, std::string_view>> r = {
        {"Content-Security-Policy", kPoliticaSeguranca},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "same-origin"},
    };
    if (tls) r.emplace_back("Strict-Transport-Security", "max-age=31536000");
    return r;
}

/// Whether a request comes from a page of this site: the browser's Sec-Fetch-Site when it sends
/// one, otherwise its Origin against the Host; a client that sends neither is no browser acting
/// for someone else.
bool mesma_origem(const std::vector<std::pair<std::string, std::string>>& cabecalhos) {
    std::string_view site, origem, host;
    for (const auto& [n, v] : cabecalhos) {
        if (iguais_sem_caixa(n, "Sec-Fetch-Site"))
            site = v;
        else if (iguais_sem_caixa(n, "Origin"))
            origem = v;
        else if (iguais_sem_caixa(n, "Host"))
            host = v;
    }
    if (!site.empty()) return site == "same-origin";
    if (origem.empty()) return true;
    const size_t p = origem.find("://");
    return p != std::string_view::npos && !host.empty() && origem.substr(p + 3) == host;
}

bool muda_estado(const std::string& metodo) {
    return metodo != "GET" && metodo != "HEAD" && metodo != "OPTIONS";
}

}  // namespace

struct Servidor::Impl {
    using Http = restinio::http_server_t<Traits>;

    explicit Impl(ConfigServidor c) : config(std::move(c)), sessoes(config_sessoes()) {}

    ConfigSessoes config_sessoes() {
        ConfigSessoes cs;
        cs.tempo_limite = config.tempo_sessao;
        cs.pasta_temp = config.pasta_temp;
        cs.ao_varrer = [this] {
            recusas().descarrega();
            if (config.ao_varrer) config.ao_varrer();
        };
        cs.max_sessoes = config.max_sessoes;
        cs.max_por_endereco = config.max_sessoes_endereco;
        cs.executor = [this](std::function<void()> tarefa) {
            std::shared_lock lk(trabalhadores_mutex);
            if (trabalhadores) {
                ++na_fila;
                asio::post(*trabalhadores, [this, tarefa = std::move(tarefa)] {
                    --na_fila;
                    tarefa();
                });
            } else {
                tarefa();
            }
        };
        return cs;
    }

    // Declared first so that it is destroyed last: the sockets held by the server and by session
    // tasks must be gone before it.
    asio::io_context io;
    ConfigServidor config;
    // The worker pool where handlers run; the I/O threads only read, parse and write.
    std::shared_mutex trabalhadores_mutex;
    std::unique_ptr<asio::thread_pool> trabalhadores;
    Sessoes sessoes;
    Roteador rotas;
    RespostaErro resposta_erro;
    ArquivosEstaticos estaticos;
    std::shared_ptr<ContadorConexoes> conexoes = std::make_shared<ContadorConexoes>();
    std::atomic<size_t> em_curso{0};
    // Tasks posted to the worker pool that have not started yet.
    std::atomic<long long> na_fila{0};
    MedidasHttp medidas;
    std::atomic<bool> parando{false};
    std::mutex fim_mutex;
    std::condition_variable fim_cv;
    std::atomic<uint16_t> porta{0};
    std::atomic<uint16_t> porta_operacao{0};
    std::unique_ptr<Http> http;
    // The operations listener, when the settings name one.
    std::unique_ptr<Http> http_operacao;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> trabalho;
    std::vector<std::thread> threads;

    std::string_view nome_cookie() const { return config.tls ? kCookieSessaoTls : kCookieSessao; }

    restinio::request_handling_status_t trata(const restinio::request_handle_t& req, bool na_operacao);
    std::string inspeciona(const CabecaRequisicao& cab);
    void despacha(const restinio::request_handle_t& req, Requisicao r, bool na_operacao);
    void executa(const restinio::request_handle_t& req, const Rota& rota, Requisicao r);
    void executa_na_sessao(const restinio::request_handle_t& req, const Rota& rota, Requisicao r,
                           std::shared_ptr<Sessao> sessao, std::optional<std::string> cookie_novo);
    Resposta responde_erro(Requisicao& r, const std::exception& e);
    Resposta sessao_invalida(const Requisicao& r) const;
    Resposta indisponivel() const;
    bool serve_estatico(const restinio::request_handle_t& req, const Requisicao& r);
    void envia(const restinio::request_handle_t& req, Resposta resposta, bool cabeca, bool fecha = false,
               const Requisicao* r = nullptr);
    void registra(const Requisicao* r, int status);
    std::string serializa(const Resposta& r) const;
    void conclui();
    Resposta baixa_arquivo(Requisicao& r);
};

void Servidor::Impl::conclui() {
    if (--em_curso == 0 && parando) {
        std::lock_guard lk(fim_mutex);
        fim_cv.notify_all();
    }
}

// One line per answered request, and its count in the metrics: method, route class (never the
// path or query the client wrote), status, duration and the session's short tag (a hash of its
// id, never the id).
void Servidor::Impl::registra(const Requisicao* r, int status) {
    const auto agora = std::chrono::steady_clock::now();
    const auto duracao = r && r->inicio.time_since_epoch().count() ? agora - r->inicio : std::chrono::nanoseconds(0);
    const std::string_view classe = r ? r->classe : "-";
    medidas.conta(classe, status, duracao);
    if (registro::nivel() > registro::Nivel::Info) return;
    std::string linha = "requisicao metodo=";
    linha += r ? std::string_view(r->metodo).substr(0, 8) : std::string_view("-");
    linha += " rota=";
    linha += classe;
    linha += " status=" + std::to_string(status);
    char ms[32];
    std::snprintf(ms, sizeof ms, " ms=%.1f", std::chrono::duration<double, std::milli>(duracao).count());
    linha += ms;
    if (r && r->sessao_ptr) linha += " sessao=" + registro::rotulo_sessao(r->sessao_ptr->id().texto());
    registro::info(linha);
}

void Servidor::Impl::envia(const restinio::request_handle_t& req, Resposta resposta, bool cabeca, bool fecha,
                           const Requisicao* r) {
    registra(r, resposta.status);
    // The request stops counting as in progress before its answer leaves, so that a client that
    // has read the answer never finds the server still busy with it.
    bool concluida = false;
    try {
        const restinio::http_status_line_t linha{
            restinio::http_status_code_t{static_cast<std::uint16_t>(resposta.status)},
            std::string(razao(resposta.status))};
        auto completa = [&](auto& rb) {
            for (const auto& [n, v] : cabecalhos_seguranca(config.tls))
                rb.append_header(std::string(n), std::string(v));
            if (resposta.status != 204 && resposta.status != 304)
                rb.append_header(restinio::http_field::content_type, resposta.tipo);
            for (auto& [nome, valor] : resposta.cabecalhos) rb.append_header(std::move(nome), std::move(valor));
            // While stopping, every answer closes its connection, so that its end tells us it left.
            if (fecha || parando) rb.connection_close();
        };
        if (cabeca) {
            // HEAD: the headers of the GET answer, its length, no body.
            auto rb = req->create_response<restinio::user_controlled_output_t>(linha);
            completa(rb);
            rb.set_content_length(resposta.corpo.size());
            concluida = true;
            conclui();
            rb.done();
        } else {
            auto rb = req->create_response(linha);
            completa(rb);
            rb.set_body(std::move(resposta.corpo));
            concluida = true;
            conclui();
            rb.done();
        }
    } catch (const std::exception& e) {
        registro::erro(std::string("falha ao responder: ") + e.what());
        if (!concluida) conclui();
    }
}

std::string Servidor::Impl::serializa(const Resposta& r) const {
    std::string extra;
    for (const auto& [n, v] : cabecalhos_seguranca(config.tls))
        extra += std::string(n) + ": " + std::string(v) + "\r\n";
    for (const auto& [n, v] : r.cabecalhos) extra += n + ": " + v + "\r\n";
    return resposta_bruta(r.status, razao(r.status), r.tipo, r.corpo, extra);
}

bool Servidor::Impl::serve_estatico(const restinio::request_handle_t& req, const Requisicao& r) {
    const bool cabeca = r.metodo == "HEAD";
    if (r.metodo != "GET" && !cabeca) return false;
    const ArquivoEstatico* a = estaticos.procura(r.caminho);
    if (!a) return false;
    // The compressed form the browser accepts, each form with a validator of its own.
    const FormaEstatica forma = forma_aceita(*a, r.cabecalho("Accept-Encoding").value_or(""));
    const bool varia = !a->gzip.empty() || !a->brotli.empty();
    // Addresses stamped with a version ("?v=...") change whenever their file does, so they may
    // be kept for good; the others are revalidated with their ETag.
    const bool versionado = r.query.get("v").has_value();
    const bool igual = etag_confere(r.cabecalho("If-None-Match").value_or(""), forma.etag);
    const int status = igual ? 304 : 200;
    // Files are many and public: counted, and written to the log only at its most detailed level.
    medidas.conta("estatico", status, std::chrono::steady_clock::now() - r.inicio);
    if (registro::nivel() <= registro::Nivel::Depuracao)
        registro::depuracao("requisicao metodo=" + r.metodo.substr(0, 8) + " rota=estatico arquivo=" + r.caminho +
                            " status=" + std::to_string(status));
    bool concluida = false;
    try {
        const restinio::http_status_line_t linha{restinio::http_status_code_t{static_cast<std::uint16_t>(status)},
                                                 std::string(razao(status))};
        auto completa = [&](auto& rb) {
            for (const auto& [n, v] : cabecalhos_seguranca(config.tls))
                rb.append_header(std::string(n), std::string(v));
            if (parando) rb.connection_close();
            rb.append_header("ETag", forma.etag);
            rb.append_header("Cache-Control", versionado ? "public, max-age=31536000, immutable" : "no-cache");
            if (varia) rb.append_header("Vary", "Accept-Encoding");
            if (!igual) {
                rb.append_header(restinio::http_field::content_type, a->tipo);
                if (!forma.codificacao.empty())
                    rb.append_header(restinio::http_field::content_encoding, std::string(forma.codificacao));
            }
        };
        if (cabeca || igual) {
            auto rb = req->create_response<restinio::user_controlled_output_t>(linha);
            completa(rb);
            rb.set_content_length(igual ? 0 : forma.corpo.size());
            concluida = true;
            conclui();
            rb.done();
        } else {
            auto rb = req->create_response(linha);
            completa(rb);
            // The files outlive every connection (the server closes them before it goes).
            rb.set_body(restinio::const_buffer(forma.corpo.data(), forma.corpo.size()));
            concluida = true;
            conclui();
            rb.done();
        }
    } catch (const std::exception& e) {
        registro::erro(std::string("falha ao responder: ") + e.what());
        if (!concluida) conclui();
    }
    return true;
}

Resposta Servidor::Impl::sessao_invalida(const Requisicao& r) const {
    // The restart link opens the portal anew, at the launch the page came from; a page load always
    // gets a session of its own.
    Resposta resp = config.paginas.sessao_invalida
                        ? pagina_inteira(r, config.paginas.sessao_invalida(endereco_de_lancamento(r)))
                        : Resposta::texto(config.paginas.encerrada, 200);
    // A cookie that names no live session is of no more use; a request without one is told nothing
    // about cookies.
    if (const auto cookie = le_cookie(r.cabecalhos, nome_cookie()); cookie && !sessoes.navegador_conhecido(*cookie))
        resp.cabecalho("Set-Cookie", cookie_apagado(nome_cookie(), config.tls));
    resp.define_cabecalho("Cache-Control", "no-store");
    return resp;
}

Resposta Servidor::Impl::indisponivel() const {
    Resposta r = Resposta::texto(config.paginas.indisponivel, 503);
    r.cabecalho("Retry-After", "5");
    r.cabecalho("Cache-Control", "no-store");
    return r;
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

// On an I/O thread, when a request's head has arrived and before its body is read: a request that
// would change a session is refused here when it comes from another site or names no live
// session, so that its body is never read.
std::string Servidor::Impl::inspeciona(const CabecaRequisicao& cab) {
    if (!muda_estado(cab.metodo)) return {};
    const std::string_view alvo = cab.alvo;
    const std::string caminho = decodifica(alvo.substr(0, alvo.find('?')), false);
    std::string resto;
    bool outro = false;
    const Rota* rota = rotas.procura(cab.metodo, caminho, resto, outro);
    if (!rota || rota->uso != UsoSessao::Exige) return {};
    if (!mesma_origem(cab.campos)) {
        recusas().registra("origem de outro site", cab.endereco);
        return serializa(Resposta::texto("Requisição recusada.", 403));
    }
    const auto cookie = le_cookie(cab.campos, nome_cookie());
    const std::string_view chave = cab.campo(kCabecalhoSessao);
    if (cookie && !chave.empty() && sessoes.existe(chave, *cookie)) return {};
    Requisicao r;
    r.metodo = cab.metodo;
    r.alvo = cab.alvo;
    r.caminho = caminho;
    r.cabecalhos = cab.campos;
    r.htmx = cab.campo("HX-Request") == "true";
    return serializa(sessao_invalida(r));
}

restinio::request_handling_status_t Servidor::Impl::trata(const restinio::request_handle_t& req, bool na_operacao) {
    const auto inicio = std::chrono::steady_clock::now();
    const size_t n = ++em_curso;
    const bool cabeca = req->header().method() == restinio::http_method_head();
    if (parando || n > config.max_requisicoes || conexoes->abertas() > config.max_conexoes) {
        envia(req, indisponivel(), cabeca, true);
        return restinio::request_accepted();
    }
    try {
        Requisicao r;
        r.inicio = inicio;
        const auto& h = req->header();
        r.metodo = std::string(h.method().c_str());
        r.alvo = std::string(h.request_target());
        r.caminho = decodifica(h.path(), false);
        r.query = Parametros::de_urlencoded(h.query());
        h.for_each_field([&](const restinio::http_header_field_t& f) {
            r.cabecalhos.emplace_back(std::string(f.name()), std::string(f.value()));
        });
        {
            std::vector<std::string_view> encaminhado;
            for (const auto& [n, v] : r.cabecalhos)
                if (iguais_sem_caixa(n, "X-Forwarded-For")) encaminhado.emplace_back(v);
            r.endereco_cliente = config.proxies.cliente(req->remote_endpoint().address().to_string(), encaminhado);
        }
        r.htmx = r.cabecalho("HX-Request") == std::optional<std::string_view>("true");
        if (!na_operacao && serve_estatico(req, r)) return restinio::request_accepted();
        r.corpo = req->body();
        const std::string_view tipo = r.cabecalho("Content-Type").value_or("");
        if (comeca_sem_caixa(tipo, "application/x-www-form-urlencoded"))
            r.form = Parametros::de_urlencoded(r.corpo);
        else if (comeca_sem_caixa(tipo, "multipart/form-data") && !le_multipart(tipo, r.corpo, r.form, r.arquivos))
            throw InternalError("corpo multipart malformado");
        despacha(req, std::move(r), na_operacao);
    } catch (const std::exception& e) {
        std::string endereco;
        try {
            endereco = req->remote_endpoint().address().to_string();
        } catch (...) {
        }
        recusas().registra(e.what(), endereco);
        envia(req, Resposta::texto("Requisição inválida.", 400), cabeca, true);
    }
    return restinio::request_accepted();
}

void Servidor::Impl::despacha(const restinio::request_handle_t& req, Requisicao r, bool na_operacao) {
    const bool cabeca = r.metodo == "HEAD";
    bool outro_metodo = false;
    const Rota* rota = rotas.procura(r.metodo, r.caminho, r.resto, outro_metodo);
    // With a listener of their own, the operations addresses are served there and nothing else is.
    if (rota && config.escuta_operacao && rota->operacao != na_operacao) {
        rota = nullptr;
        outro_metodo = false;
    }
    if (rota) r.classe = rota->caminho;
    if (!rota) {
        envia(req,
              outro_metodo ? Resposta::texto("Método não permitido.", 405) : Resposta::texto("Não encontrado.", 404),
              cabeca, false, &r);
        return;
    }
    if (rota->uso == UsoSessao::Nenhuma) {
        executa(req, *rota, std::move(r));
        return;
    }
    if (muda_estado(r.metodo) && !mesma_origem(r.cabecalhos)) {
        recusas().registra("origem de outro site", r.endereco_cliente);
        envia(req, Resposta::texto("Requisição recusada.", 403), cabeca, false, &r);
        return;
    }
    const std::optional<std::string> cookie = le_cookie(r.cabecalhos, nome_cookie());
    if (rota->uso == UsoSessao::Cria) {
        if (cabeca) {
            // A HEAD of a page load makes no session: the page's headers, no body.
            Resposta resp;
            resp.cabecalho("Cache-Control", "no-store");
            envia(req, std::move(resp), true, false, &r);
            return;
        }
        // Each page load has its own session; the cookie names the browser, and only ids this
        // server gave (and still knows) are kept.
        std::optional<std::string> novo;
        std::string navegador;
        if (cookie && sessoes.navegador_conhecido(*cookie)) {
            navegador = *cookie;
        } else {
            navegador = hex_aleatorio(16);
            novo = navegador;
        }
        std::shared_ptr<Sessao> sessao = sessoes.cria(navegador, r.endereco_cliente);
        if (!sessao) {
            recusas().registra("sessões demais", r.endereco_cliente);
            envia(req, indisponivel(), false, false, &r);
            return;
        }
        executa_na_sessao(req, *rota, std::move(r), std::move(sessao), std::move(novo));
        return;
    }
    std::shared_ptr<Sessao> sessao;
    if (cookie) {
        const std::optional<std::string_view> chave = r.cabecalho(kCabecalhoSessao);
        // A download is opened by the browser itself, without the page's key: the token names it.
        if (chave)
            sessao = sessoes.procura(*chave, *cookie);
        else if (r.caminho.rfind("/sessao/arquivo/", 0) == 0)
            sessao = sessoes.procura_por_arquivo(*cookie, r.resto);
    }
    if (!sessao) {
        envia(req, sessao_invalida(r), cabeca, false, &r);
        return;
    }
    executa_na_sessao(req, *rota, std::move(r), std::move(sessao), std::nullopt);
}

void Servidor::Impl::executa(const restinio::request_handle_t& req, const Rota& rota, Requisicao r) {
    sessoes.executa([this, req, &rota, r = std::move(r)]() mutable {
        Resposta resp;
        try {
            resp = rota.manipulador(r);
        } catch (const std::exception& e) {
            resp = responde_erro(r, e);
        }
        envia(req, std::move(resp), r.metodo == "HEAD", false, &r);
    });
}

void Servidor::Impl::executa_na_sessao(const restinio::request_handle_t& req, const Rota& rota, Requisicao r,
                                       std::shared_ptr<Sessao> sessao, std::optional<std::string> cookie_novo) {
    Sessao& s = *sessao;
    s.em_serie([this, req, &rota, r = std::move(r), sessao = std::move(sessao),
                cookie_novo = std::move(cookie_novo)]() mutable {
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
            // The cookie names the browser, whose other tabs go on: it stays.
            sessoes.remove(*sessao);
            sessao->descarta();
        } else if (auto renovado = sessao->tira_renovacao()) {
            resp.define_cabecalho("Set-Cookie", cookie_navegador(nome_cookie(), *renovado, config.tls));
            resp.define_cabecalho(kCabecalhoSessao, sessao->id().texto());
        } else if (cookie_novo) {
            resp.define_cabecalho("Set-Cookie", cookie_navegador(nome_cookie(), *cookie_novo, config.tls));
        }
        // Every page load tells a proxy in front which node holds the browser's sessions.
        if (rota.uso == UsoSessao::Cria && !config.no.empty())
            resp.cabecalho("Set-Cookie", cookie_navegador(kCookieNo, config.no, config.tls));
        if (!resp.tem_cabecalho("Cache-Control")) resp.cabecalho("Cache-Control", "no-store");
        envia(req, std::move(resp), r.metodo == "HEAD", false, &r);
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
    m->rotas.adiciona(std::move(metodo), std::move(caminho), uso, std::move(manipulador));
}

void Servidor::rota_operacao(std::string metodo, std::string caminho, Manipulador manipulador) {
    m->rotas.adiciona(std::move(metodo), std::move(caminho), UsoSessao::Nenhuma, std::move(manipulador), true);
}

void Servidor::define_resposta_erro(RespostaErro resposta) {
    if (m->http) throw InternalError("resposta de erro definida com o servidor já iniciado");
    m->resposta_erro = std::move(resposta);
}

void Servidor::inicia() {
    if (m->http) return;
    // The compressed forms of the files are kept between starts beside the sessions' folders.
    m->estaticos.carrega(m->config.pasta_web, m->config.pasta_temp / "estaticos");
    m->parando = false;
    // From here on the routes are only read, by every thread, without a lock.
    m->rotas.fecha();

    auto portao = std::make_shared<ConfigPortao>();
    portao->max_alvo = m->config.max_alvo;
    portao->max_cabeca = m->config.max_cabecalhos;
    portao->max_corpo = m->config.max_corpo;
    portao->tempo_cabeca = m->config.tempo_cabecalhos;
    portao->tempo_corpo = m->config.tempo_corpo;
    portao->max_esperando = std::max<size_t>(1, m->config.max_conexoes * std::min(m->config.parte_espera, 100u) / 100);
    for (const auto& [n, v] : cabecalhos_seguranca(m->config.tls))
        portao->cabecalhos += std::string(n) + ": " + std::string(v) + "\r\n";
    portao->inspeciona = [this](const CabecaRequisicao& cab) { return m->inspeciona(cab); };
    portao->recusada = [](std::string_view motivo, const std::string& endereco) {
        recusas().registra(motivo, endereco);
    };
    define_portao(m->io, std::move(portao));

    auto bloqueio = std::make_shared<BloqueioEndereco>();
    bloqueio->conexoes = m->conexoes;
    bloqueio->maximo = m->config.max_conexoes_endereco;
    bloqueio->proxies = m->config.proxies;

    // The portal's listener, and the operations listener when there is one: the same limits.
    const auto escuta = [&](const std::string& endereco, uint16_t porta, bool na_operacao) {
        restinio::server_settings_t<Traits> s;
        // The gate refuses what is over its limits with an answer first; these are the parser's own
        // limits behind it, looser, for anything the gate let through.
        s.address(endereco)
            .port(porta)
            .connection_state_listener(m->conexoes)
            .ip_blocker(bloqueio)
            .handle_request_timeout(m->config.tempo_requisicao)
            // The parser's own limit on a whole request (and on an idle connection) leaves the gate
            // time to answer a slow head or body first.
            .read_next_http_message_timelimit(std::max<std::chrono::milliseconds>(
                m->config.tempo_cabecalhos + m->config.tempo_corpo + std::chrono::seconds(1), std::chrono::seconds(30)))
            .incoming_http_msg_limits(restinio::incoming_http_msg_limits_t{}
                                          .max_url_size(2 * m->config.max_alvo + 64)
                                          .max_field_name_size(2 * m->config.max_cabecalhos)
                                          .max_field_value_size(2 * m->config.max_cabecalhos)
                                          .max_body_size(m->config.max_corpo))
            .acceptor_post_bind_hook([this, na_operacao](asio::ip::tcp::acceptor& a) {
                (na_operacao ? m->porta_operacao : m->porta) = a.local_endpoint().port();
            })
            .request_handler(
                [this, na_operacao](const restinio::request_handle_t& req) { return m->trata(req, na_operacao); });
        return std::make_unique<Impl::Http>(restinio::external_io_context(m->io), std::move(s));
    };
    m->http = escuta(m->config.endereco, m->config.porta, false);
    if (m->config.escuta_operacao)
        m->http_operacao = escuta(m->config.endereco_operacao, m->config.porta_operacao, true);

    const unsigned nucleos = std::max(1u, std::thread::hardware_concurrency());
    {
        std::unique_lock lk(m->trabalhadores_mutex);
        m->trabalhadores = std::make_unique<asio::thread_pool>(threads_trabalho(m->config));
    }
    m->io.restart();
    m->trabalho.emplace(m->io.get_executor());
    const unsigned n_io = m->config.threads_io ? m->config.threads_io : nucleos;
    for (unsigned i = 0; i < n_io; ++i) m->threads.emplace_back([this] { m->io.run(); });

    const auto abre = [](Impl::Http& http) {
        std::promise<void> aberto;
        http.open_async([&aberto] { aberto.set_value(); },
                        [&aberto](std::exception_ptr e) { aberto.set_exception(std::move(e)); });
        aberto.get_future().get();
    };
    try {
        abre(*m->http);
        if (m->http_operacao) abre(*m->http_operacao);
    } catch (...) {
        m->trabalho.reset();
        m->io.stop();
        for (auto& t : m->threads) t.join();
        m->threads.clear();
        m->http_operacao.reset();
        m->http.reset();
        std::unique_lock lk(m->trabalhadores_mutex);
        m->trabalhadores->join();
        m->trabalhadores.reset();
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
    for (Impl::Http* http : {m->http.get(), m->http_operacao.get()}) {
        if (!http) continue;
        std::promise<void> fechado;
        http->close_async([&fechado] { fechado.set_value(); }, [&fechado](std::exception_ptr) { fechado.set_value(); });
        fechado.get_future().wait();
    }
    // Answers already given may still be on their way out; idle keep-alive connections are not
    // worth waiting long for.
    m->conexoes->espera_fecharem(std::chrono::seconds(2));
    m->trabalho.reset();
    m->io.stop();
    for (auto& t : m->threads) t.join();
    m->threads.clear();
    m->http_operacao.reset();
    m->http.reset();
    remove_portao(m->io);
    {
        // Handlers still waiting (past the request time limit) finish on their own.
        std::unique_ptr<asio::thread_pool> pool;
        {
            std::unique_lock lk(m->trabalhadores_mutex);
            pool = std::move(m->trabalhadores);
        }
        pool->join();
    }
    m->sessoes.para_varredura();
    recusas().descarrega(true);
}

void Servidor::espera_sinal() {
    asio::signal_set sinais(m->io, SIGINT, SIGTERM);
    std::promise<int> recebido;
    sinais.async_wait([&recebido](const asio::error_code& ec, int sinal) {
        if (!ec) recebido.set_value(sinal);
    });
    const int sinal = recebido.get_future().get();
    registro::info(std::string("parada: ") + (sinal == SIGINT ? "SIGINT" : "SIGTERM") +
                   " recebido; novas conexões recusadas");
    para();
    registro::info("parada: requisições em curso concluídas, conexões fechadas; " +
                   std::to_string(m->sessoes.quantidade()) + " sessões a encerrar com o servidor");
}

unsigned Servidor::threads_trabalho(const ConfigServidor& c) {
    if (c.threads) return c.threads;
    // Handlers wait on the database as often as they compute, and a few sessions waiting on a
    // lock must not take every thread: four threads a core, eight at least.
    const unsigned nucleos = std::max(1u, std::thread::hardware_concurrency());
    return std::max(8u, 4 * nucleos);
}

uint16_t Servidor::porta() const {
    return m->porta;
}

uint16_t Servidor::porta_operacao() const {
    return m->porta_operacao;
}

std::string Servidor::metricas() const {
    std::string s = m->medidas.texto();
    const auto medida = [&s](const char* nome, const char* ajuda, long long valor) {
        s += std::string("# HELP ") + nome + " " + ajuda + "\n# TYPE " + nome + " gauge\n" + nome + " " +
             std::to_string(valor < 0 ? 0 : valor) + "\n";
    };
    medida("ondaria_sessoes_abertas", "Sessões vivas.", static_cast<long long>(m->sessoes.quantidade()));
    medida("ondaria_conexoes_abertas", "Conexões HTTP abertas.", static_cast<long long>(m->conexoes->abertas()));
    medida("ondaria_conexoes_esperando", "Conexões abertas sem uma requisição completa.",
           static_cast<long long>(conexoes_esperando(m->io)));
    medida("ondaria_requisicoes_em_curso", "Requisições recebidas e ainda não respondidas.",
           static_cast<long long>(m->em_curso.load()));
    medida("ondaria_fila_trabalho", "Tarefas à espera de uma thread de trabalho.", m->na_fila.load());
    return s;
}

Sessoes& Servidor::sessoes() {
    return m->sessoes;
}

const ConfigServidor& Servidor::config() const {
    return m->config;
}

}  // namespace ondaria
