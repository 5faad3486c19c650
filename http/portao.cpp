#include "http/portao.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "base/texto.hpp"
#include "http/detalhe.hpp"

namespace ondaria {

namespace {

using detalhe::razao;

std::string_view apara(std::string_view s) {
    return aparado(s);
}

}  // namespace

/// The connections of one I/O context that hold no complete request, oldest first: each is
/// numbered when it begins to wait, and the lowest number has waited longest.
struct SocketPortao::Fila {
    struct Entrada {
        std::weak_ptr<Estado> estado;
        asio::any_io_executor executor;
    };
    std::mutex mutex;
    uint64_t proxima = 1;
    std::map<uint64_t, Entrada> esperando;
};

namespace {

struct Portao {
    const asio::io_context* io;
    std::shared_ptr<const ConfigPortao> config;
    std::shared_ptr<void> fila;  // a SocketPortao::Fila
};

struct Registro {
    std::mutex mutex;
    std::vector<Portao> portoes;
};

Registro& registro() {
    static Registro r;
    return r;
}

Portao portao_de(const asio::io_context* io) {
    Registro& r = registro();
    std::lock_guard lk(r.mutex);
    for (const Portao& p : r.portoes)
        if (p.io == io) return p;
    return {io, nullptr, nullptr};
}

}  // namespace

std::string_view CabecaRequisicao::campo(std::string_view nome) const {
    for (const auto& [n, v] : campos)
        if (iguais_sem_caixa(n, nome)) return v;
    return {};
}

void define_portao(asio::io_context& io, std::shared_ptr<const ConfigPortao> config) {
    Registro& r = registro();
    std::lock_guard lk(r.mutex);
    for (Portao& p : r.portoes)
        if (p.io == &io) {
            p.config = std::move(config);
            return;
        }
    r.portoes.push_back({&io, std::move(config), std::make_shared<SocketPortao::Fila>()});
}

void remove_portao(asio::io_context& io) {
    Registro& r = registro();
    std::lock_guard lk(r.mutex);
    std::erase_if(r.portoes, [&](const Portao& p) { return p.io == &io; });
}

size_t conexoes_esperando(asio::io_context& io) {
    const auto fila = std::static_pointer_cast<SocketPortao::Fila>(portao_de(&io).fila);
    if (!fila) return 0;
    std::lock_guard lk(fila->mutex);
    return fila->esperando.size();
}

std::string resposta_bruta(int status, std::string_view razao, std::string_view tipo, std::string_view corpo,
                           std::string_view cabecalhos_extra) {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + std::string(razao) + "\r\n";
    r += "Connection: close\r\n";
    if (!tipo.empty()) r += "Content-Type: " + std::string(tipo) + "\r\n";
    r += cabecalhos_extra;
    r += "Content-Length: " + std::to_string(corpo.size()) + "\r\n\r\n";
    r += corpo;
    return r;
}

struct SocketPortao::Estado {
    explicit Estado(asio::io_context& io) : relogio(io) {}
    std::shared_ptr<const ConfigPortao> config;
    std::string endereco;
    bool cabeca_fase = true;
    std::string cabeca;                            // the bytes of the current head so far
    size_t restante = 0;                           // body bytes of the current request not yet read
    std::chrono::steady_clock::time_point inicio;  // the first byte of the current head
    std::chrono::steady_clock::time_point prazo;   // when the current head or body must be complete
    std::string recusa;                            // the answer waiting to be written
    bool encerrado = false;                        // a request was refused: nothing more is read
    // The clock of an incomplete head or body, and the socket its expiry cancels the read of.
    asio::steady_timer relogio;
    bool relogio_armado = false;
    std::chrono::steady_clock::time_point relogio_prazo;  // the deadline it is armed for
    uint64_t relogio_vez = 0;                             // which arming a wakeup belongs to
    asio::ip::tcp::socket* socket = nullptr;
    // Whether the connection holds no complete request: it waits while it is neither serving a
    // request (from its last byte until its answer is written) nor writing.
    std::shared_ptr<Fila> fila;
    asio::any_io_executor executor;
    bool servindo = false;
    int escrevendo = 0;
    uint64_t vez_espera = 0;  // its number among the waiting (0: not waiting); under the queue's lock
    bool despejado = false;   // closed to make room for others
};

SocketPortao::SocketPortao(asio::io_context& io) : m_socket(io), m_io(&io) {}
SocketPortao::SocketPortao(SocketPortao&&) noexcept = default;
SocketPortao& SocketPortao::operator=(SocketPortao&&) noexcept = default;
SocketPortao::~SocketPortao() {
    if (m_estado) {
        m_estado->socket = nullptr;
        asio::error_code ec;
        m_estado->relogio.cancel(ec);
        if (m_estado->fila) {
            std::lock_guard lk(m_estado->fila->mutex);
            if (m_estado->vez_espera) m_estado->fila->esperando.erase(std::exchange(m_estado->vez_espera, 0));
        }
    }
}

bool SocketPortao::despejado() const {
    return m_estado && m_estado->despejado;
}

bool SocketPortao::tem_recusa() const {
    return m_estado && !m_estado->recusa.empty();
}

std::string SocketPortao::tira_recusa() {
    return std::exchange(m_estado->recusa, {});
}

namespace {

enum class Decisao { Passa, Recusa };

struct Falha {
    int status;
    const char* razao;
    const char* texto;
};

constexpr Falha kAlvoLongo{414, "URI Too Long", "Endereço longo demais."};
constexpr Falha kCabecaGrande{431, "Request Header Fields Too Large", "Cabeçalhos grandes demais."};
constexpr Falha kCorpoGrande{413, "Payload Too Large", "Conteúdo grande demais."};
constexpr Falha kLento{408, "Request Timeout", "Requisição lenta demais."};
constexpr const char* kMotivoCabeca = "cabeçalho lento";
constexpr const char* kMotivoCorpo = "corpo lento";
constexpr Falha kSemTamanho{411, "Length Required", "Requisição sem tamanho."};
constexpr Falha kMalformada{400, "Bad Request", "Requisição inválida."};
constexpr Falha kSemLugar{503, "Service Unavailable", "Servidor inativo tente mais tarde."};

std::string resposta_falha(const Falha& f, const ConfigPortao& cfg) {
    return resposta_bruta(f.status, f.razao, "text/plain; charset=utf-8", f.texto, cfg.cabecalhos);
}

/// Whether the character may appear in a header's name (a token character).
bool de_nome(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

/// Reads a complete head; fills the request and the body's length, or gives the failure. The
/// gate and the parser behind it must read the same head, or the gate would count the body of
/// one request as the head of the next: whatever the two could read differently is refused here
/// (a name with blanks or other characters outside a token, a line folded onto the one before, a
/// carriage return alone, a second Content-Length).
const Falha* le_cabeca(std::string_view texto, const ConfigPortao& cfg, CabecaRequisicao& cab, size_t& corpo) {
    size_t fim = texto.find('\n');
    const std::string_view linha = apara(texto.substr(0, fim));
    const size_t e1 = linha.find(' ');
    const size_t e2 = linha.rfind(' ');
    if (e1 == std::string_view::npos || e2 == e1) return &kMalformada;
    cab.metodo = std::string(linha.substr(0, e1));
    cab.alvo = std::string(apara(linha.substr(e1 + 1, e2 - e1 - 1)));
    if (cab.alvo.size() > cfg.max_alvo) return &kAlvoLongo;
    // One target and a version the parser knows: anything else is read differently by the two.
    const std::string_view versao = linha.substr(e2 + 1);
    if (cab.alvo.find(' ') != std::string::npos || (versao != "HTTP/1.1" && versao != "HTTP/1.0")) return &kMalformada;
    corpo = 0;
    bool tem_tamanho = false;
    while (fim != std::string_view::npos && fim + 1 < texto.size()) {
        const size_t ini = fim + 1;
        fim = texto.find('\n', ini);
        std::string_view l = texto.substr(ini, fim == std::string_view::npos ? fim : fim - ini);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.empty()) break;
        if (l.find('\r') != std::string_view::npos) return &kMalformada;
        const size_t dp = l.find(':');
        if (dp == std::string_view::npos || dp == 0) return &kMalformada;
        const std::string_view nome = l.substr(0, dp), valor = apara(l.substr(dp + 1));
        // A blank before the colon, or at the start of the line (a continuation of the line
        // before), is among these.
        if (!std::all_of(nome.begin(), nome.end(), de_nome)) return &kMalformada;
        if (iguais_sem_caixa(nome, "Content-Length")) {
            if (tem_tamanho || valor.empty() || valor.size() > 18 ||
                !std::all_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return &kMalformada;
            corpo = std::stoull(std::string(valor));
            tem_tamanho = true;
        } else if (iguais_sem_caixa(nome, "Transfer-Encoding")) {
            // Browsers never send a request body in chunks; without a length the gate could not
            // follow the requests.
            return &kSemTamanho;
        }
        cab.campos.emplace_back(std::string(nome), std::string(valor));
    }
    if (corpo > cfg.max_corpo) return &kCorpoGrande;
    return nullptr;
}

/// Where the head in the buffer ends (just past its empty line), searching from `de`; npos while
/// it has not ended. The first empty line ends it, with or without its carriage return, as the
/// parser reads it.
size_t fim_da_cabeca(std::string_view cabeca, size_t de) {
    for (size_t p = cabeca.find('\n', de); p != std::string_view::npos; p = cabeca.find('\n', p + 1)) {
        if (p + 1 < cabeca.size() && cabeca[p + 1] == '\n') return p + 2;
        // The parser takes a CR at the start of a line, whatever byte follows it, as the empty line
        // that ends the head: so does the gate, which then refuses a head ended by anything but LF.
        if (p + 2 < cabeca.size() && cabeca[p + 1] == '\r') return p + 3;
    }
    return std::string_view::npos;
}

}  // namespace

void SocketPortao::prepara(const asio::any_io_executor& executor) {
    if (!m_estado) {
        m_estado = std::make_shared<Estado>(*m_io);
        const Portao p = portao_de(m_io);
        m_estado->config = p.config;
        m_estado->executor = executor;
        asio::error_code ec;
        const auto ponta = m_socket.remote_endpoint(ec);
        if (!ec) m_estado->endereco = ponta.address().to_string();
        // A new connection waits for its first request from the start.
        if (p.config && p.config->max_esperando) m_estado->fila = std::static_pointer_cast<Fila>(p.fila);
        atualiza_espera(m_estado);
    }
    m_estado->socket = &m_socket;
}

void SocketPortao::escrita(const std::shared_ptr<Estado>& estado, bool comeca) {
    if (comeca) {
        ++estado->escrevendo;
    } else if (--estado->escrevendo == 0) {
        // The answer has left: the connection waits for its next request.
        estado->servindo = false;
    }
    atualiza_espera(estado);
}

void SocketPortao::atualiza_espera(const std::shared_ptr<Estado>& estado) {
    Estado& e = *estado;
    if (!e.fila) return;
    const bool espera = !e.encerrado && !e.servindo && e.escrevendo == 0;
    // Its number is only written on the connection's own executor, where this runs.
    if (espera == (e.vez_espera != 0)) return;
    Fila& f = *e.fila;
    std::unique_lock lk(f.mutex);
    if (!espera) {
        if (e.vez_espera) f.esperando.erase(std::exchange(e.vez_espera, 0));
        return;
    }
    if (e.vez_espera) return;
    e.vez_espera = f.proxima++;
    f.esperando.emplace(e.vez_espera, Fila::Entrada{estado, e.executor});
    if (f.esperando.size() <= e.config->max_esperando) return;
    // The share is full: the connection that has waited longest makes room. It is closed on its
    // own executor, where its reads and writes run; if it stops waiting before then, it stays.
    const auto mais_velha = f.esperando.begin();
    const uint64_t vez = mais_velha->first;
    Fila::Entrada entrada = std::move(mais_velha->second);
    f.esperando.erase(mais_velha);
    lk.unlock();
    const auto alvo = entrada.estado.lock();
    if (!alvo || !entrada.executor) return;
    asio::post(entrada.executor, [alvo, vez] {
        Estado& a = *alvo;
        {
            std::lock_guard lk(a.fila->mutex);
            if (a.vez_espera != vez) return;
            a.vez_espera = 0;
        }
        if (a.encerrado) return;
        a.encerrado = true;
        a.despejado = true;
        // A client in the middle of a request is told why; an idle one is just closed.
        const bool no_meio = !a.cabeca_fase || !a.cabeca.empty();
        if (no_meio) {
            a.recusa = resposta_bruta(kSemLugar.status, kSemLugar.razao, "text/plain; charset=utf-8", kSemLugar.texto,
                                      a.config->cabecalhos + "Retry-After: 5\r\n");
            if (a.config->recusada) a.config->recusada("conexões esperando demais", a.endereco);
        }
        asio::error_code ec;
        a.relogio.cancel(ec);
        if (a.socket) a.socket->cancel(ec);
    });
}

size_t SocketPortao::examina(const char* dados, size_t n) {
    Estado& e = *m_estado;
    e.socket = &m_socket;
    if (!e.config) return n;
    if (e.encerrado) return 0;
    const ConfigPortao& cfg = *e.config;
    const auto agora = std::chrono::steady_clock::now();
    size_t aprovados = 0;  // bytes that go to the parser
    size_t i = 0;
    auto recusa = [&](std::string resposta, std::string_view motivo) {
        e.recusa = std::move(resposta);
        e.encerrado = true;
        if (cfg.recusada && !motivo.empty()) cfg.recusada(motivo, e.endereco);
        return aprovados;
    };
    while (i < n) {
        if (!e.cabeca_fase) {
            // A body trickled past its time limit goes no further, however steadily it comes.
            if (agora > e.prazo) return recusa(resposta_falha(kLento, cfg), kMotivoCorpo);
            const size_t parte = std::min(e.restante, n - i);
            i += parte;
            e.restante -= parte;
            if (e.restante == 0) {
                e.cabeca_fase = true;
                e.servindo = true;
            }
            aprovados = i;
            continue;
        }
        if (e.cabeca.empty()) {
            // Blank lines between requests are allowed.
            if (dados[i] == '\r' || dados[i] == '\n') {
                aprovados = ++i;
                continue;
            }
            e.inicio = agora;
            e.prazo = agora + cfg.tempo_cabeca;
        } else if (agora > e.prazo) {
            return recusa(resposta_falha(kLento, cfg), kMotivoCabeca);
        }
        const size_t antes = e.cabeca.size();
        const size_t cabe = cfg.max_cabeca + 1 - std::min(antes, cfg.max_cabeca + 1);
        e.cabeca.append(dados + i, std::min(n - i, cabe));
        const size_t fim = fim_da_cabeca(e.cabeca, antes >= 2 ? antes - 2 : 0);
        if (fim == std::string::npos) {
            const size_t fim_linha = e.cabeca.find('\n');
            if (fim_linha == std::string::npos ? e.cabeca.size() > cfg.max_alvo + 32 : fim_linha > cfg.max_alvo + 32)
                return recusa(resposta_falha(kAlvoLongo, cfg), "endereço longo");
            if (e.cabeca.size() > cfg.max_cabeca)
                return recusa(resposta_falha(kCabecaGrande, cfg), "cabeçalhos grandes");
            // The head goes on in the next read; what came so far goes to the parser.
            return n;
        }
        const size_t usados = fim - antes;
        i += usados;
        CabecaRequisicao cab;
        size_t corpo = 0;
        const Falha* falha = e.cabeca[fim - 1] != '\n'
                                 ? &kMalformada
                                 : le_cabeca(std::string_view(e.cabeca).substr(0, fim), cfg, cab, corpo);
        e.cabeca.clear();
        if (falha) return recusa(resposta_falha(*falha, cfg), falha->texto);
        cab.endereco = e.endereco;
        if (cfg.inspeciona) {
            std::string resposta = cfg.inspeciona(cab);
            if (!resposta.empty()) return recusa(std::move(resposta), {});
        }
        e.restante = corpo;
        e.cabeca_fase = corpo == 0;
        e.servindo = e.servindo || corpo == 0;
        e.prazo = agora + cfg.tempo_corpo;
        aprovados = i;
    }
    return aprovados;
}

void SocketPortao::ajusta_relogio(const asio::any_io_executor& executor) {
    if (!m_estado || !m_estado->config) return;
    Estado& e = *m_estado;
    // A head begun or a body announced and not complete yet: the clock runs to its deadline.
    const bool no_meio = !e.encerrado && (!e.cabeca_fase || !e.cabeca.empty());
    if (!no_meio || (e.relogio_armado && e.relogio_prazo != e.prazo)) {
        if (e.relogio_armado) {
            e.relogio_armado = false;
            ++e.relogio_vez;
            asio::error_code ec;
            e.relogio.cancel(ec);
        }
        if (!no_meio) return;
    }
    if (e.relogio_armado) return;
    e.relogio_armado = true;
    e.relogio_prazo = e.prazo;
    const uint64_t vez = ++e.relogio_vez;
    e.relogio.expires_at(e.prazo);
    e.relogio.async_wait(
        asio::bind_executor(executor, [estado = std::weak_ptr<Estado>(m_estado), vez](const asio::error_code& ec) {
            const auto e = estado.lock();
            // A wakeup of an arming since cancelled (its head or body completed) is not this one's.
            if (!e || ec || vez != e->relogio_vez) return;
            e->relogio_armado = false;
            // The head or body may have been completed, or the connection refused, meanwhile.
            const bool corpo = !e->cabeca_fase;
            if (e->encerrado || (!corpo && e->cabeca.empty())) return;
            const ConfigPortao& cfg = *e->config;
            e->recusa = resposta_falha(kLento, cfg);
            e->encerrado = true;
            atualiza_espera(e);
            if (cfg.recusada) cfg.recusada(corpo ? kMotivoCorpo : kMotivoCabeca, e->endereco);
            // The read that waits for the rest ends now and writes the answer.
            if (e->socket) {
                asio::error_code erro;
                e->socket->cancel(erro);
            }
        }));
}

}  // namespace ondaria
