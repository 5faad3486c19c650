#include "http/portao.hpp"

#include <algorithm>
#include <mutex>

#include "base/texto.hpp"
#include "http/detalhe.hpp"

namespace ondaria {

namespace {

using detalhe::razao;

std::string_view apara(std::string_view s) {
    return aparado(s);
}

struct Registro {
    std::mutex mutex;
    std::vector<std::pair<const asio::io_context*, std::shared_ptr<const ConfigPortao>>> portoes;
};

Registro& registro() {
    static Registro r;
    return r;
}

std::shared_ptr<const ConfigPortao> config_de(const asio::io_context* io) {
    Registro& r = registro();
    std::lock_guard lk(r.mutex);
    for (const auto& [contexto, config] : r.portoes)
        if (contexto == io) return config;
    return nullptr;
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
    for (auto& [contexto, c] : r.portoes)
        if (contexto == &io) {
            c = std::move(config);
            return;
        }
    r.portoes.emplace_back(&io, std::move(config));
}

void remove_portao(asio::io_context& io) {
    Registro& r = registro();
    std::lock_guard lk(r.mutex);
    std::erase_if(r.portoes, [&](const auto& p) { return p.first == &io; });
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
};

SocketPortao::SocketPortao(asio::io_context& io) : m_socket(io), m_io(&io) {}
SocketPortao::SocketPortao(SocketPortao&&) noexcept = default;
SocketPortao& SocketPortao::operator=(SocketPortao&&) noexcept = default;
SocketPortao::~SocketPortao() {
    if (m_estado) {
        m_estado->socket = nullptr;
        asio::error_code ec;
        m_estado->relogio.cancel(ec);
    }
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

std::string resposta_falha(const Falha& f, const ConfigPortao& cfg) {
    return resposta_bruta(f.status, f.razao, "text/plain; charset=utf-8", f.texto, cfg.cabecalhos);
}

/// Reads a complete head; fills the request and the body's length, or gives the failure.
const Falha* le_cabeca(std::string_view texto, const ConfigPortao& cfg, CabecaRequisicao& cab, size_t& corpo) {
    size_t fim = texto.find('\n');
    const std::string_view linha = apara(texto.substr(0, fim));
    const size_t e1 = linha.find(' ');
    const size_t e2 = linha.rfind(' ');
    if (e1 == std::string_view::npos || e2 == e1) return &kMalformada;
    cab.metodo = std::string(linha.substr(0, e1));
    cab.alvo = std::string(apara(linha.substr(e1 + 1, e2 - e1 - 1)));
    if (cab.alvo.size() > cfg.max_alvo) return &kAlvoLongo;
    corpo = 0;
    bool tem_tamanho = false;
    while (fim != std::string_view::npos && fim + 1 < texto.size()) {
        const size_t ini = fim + 1;
        fim = texto.find('\n', ini);
        const std::string_view l = apara(texto.substr(ini, fim == std::string_view::npos ? fim : fim - ini));
        if (l.empty()) break;
        const size_t dp = l.find(':');
        if (dp == std::string_view::npos || dp == 0) return &kMalformada;
        std::string_view nome = l.substr(0, dp), valor = apara(l.substr(dp + 1));
        if (iguais_sem_caixa(nome, "Content-Length")) {
            if (valor.empty() || valor.size() > 18 ||
                !std::all_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return &kMalformada;
            const size_t v = std::stoull(std::string(valor));
            if (tem_tamanho && v != corpo) return &kMalformada;
            corpo = v;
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

}  // namespace

size_t SocketPortao::examina(const char* dados, size_t n) {
    if (!m_estado) {
        m_estado = std::make_shared<Estado>(*m_io);
        m_estado->config = config_de(m_io);
        asio::error_code ec;
        const auto ponta = m_socket.remote_endpoint(ec);
        if (!ec) m_estado->endereco = ponta.address().to_string();
    }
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
            if (e.restante == 0) e.cabeca_fase = true;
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
        // The head ends at its first empty line, "\r\n" or a bare "\n", where the parser ends it: a
        // "\r\n\r\n" further on must not make one head of what the parser reads as two requests,
        // the second of which the gate would never have seen.
        size_t fim = std::string::npos, tam_fim = 0;
        for (size_t k = e.cabeca.find('\n', antes >= 2 ? antes - 2 : 0); k != std::string::npos;
             k = e.cabeca.find('\n', k + 1)) {
            if (e.cabeca.compare(k, 2, "\n\n") == 0 || e.cabeca.compare(k, 3, "\n\r\n") == 0) {
                fim = k;
                tam_fim = e.cabeca[k + 1] == '\n' ? 2 : 3;
                break;
            }
        }
        if (fim == std::string::npos) {
            const size_t fim_linha = e.cabeca.find('\n');
            if (fim_linha == std::string::npos ? e.cabeca.size() > cfg.max_alvo + 32 : fim_linha > cfg.max_alvo + 32)
                return recusa(resposta_falha(kAlvoLongo, cfg), "endereço longo");
            if (e.cabeca.size() > cfg.max_cabeca)
                return recusa(resposta_falha(kCabecaGrande, cfg), "cabeçalhos grandes");
            // The head goes on in the next read; what came so far goes to the parser.
            return n;
        }
        const size_t usados = fim + tam_fim - antes;
        i += usados;
        CabecaRequisicao cab;
        size_t corpo = 0;
        const Falha* falha = le_cabeca(std::string_view(e.cabeca).substr(0, fim + tam_fim), cfg, cab, corpo);
        e.cabeca.clear();
        if (falha) return recusa(resposta_falha(*falha, cfg), falha->texto);
        cab.endereco = e.endereco;
        if (cfg.inspeciona) {
            std::string resposta = cfg.inspeciona(cab);
            if (!resposta.empty()) return recusa(std::move(resposta), {});
        }
        e.restante = corpo;
        e.cabeca_fase = corpo == 0;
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
            if (cfg.recusada) cfg.recusada(corpo ? kMotivoCorpo : kMotivoCabeca, e->endereco);
            // The read that waits for the rest ends now and writes the answer.
            if (e->socket) {
                asio::error_code erro;
                e->socket->cancel(erro);
            }
        }));
}

}  // namespace ondaria
