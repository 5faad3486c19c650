#pragma once
// The gate in front of the HTTP parser: a stream socket that reads each request's head itself
// before the parser sees it, so that a request can be refused with a proper answer (413, 414,
// 431, 408, or whatever the server decides from the head alone) before its body is read. A
// refused request gets its answer and the connection closes; the parser never sees it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <restinio/asio_include.hpp>
#include <restinio/tls_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondaria {

/// A request's head as the gate read it: what the server may decide on before the body.
struct CabecaRequisicao {
    std::string metodo;
    std::string alvo;
    std::vector<std::pair<std::string, std::string>> campos;  // names as sent
    std::string endereco;                                     // the client's address
    /// The header's value (name in any case), empty when absent.
    std::string_view campo(std::string_view nome) const;
};

struct ConfigPortao {
    size_t max_alvo = 8 * 1024;                     // request target; beyond it 414
    size_t max_cabeca = 16 * 1024;                  // request line and headers; beyond it 431
    size_t max_corpo = 1024 * 1024;                 // declared body; beyond it 413
    std::chrono::milliseconds tempo_cabeca{10000};  // a head still incomplete after this: 408
    std::chrono::milliseconds tempo_corpo{20000};   // a body still incomplete this long after its head: 408
    /// Decides on a request from its head: an answer to send instead (status and body as a
    /// whole HTTP message), or empty to let it through.
    std::function<std::string(const CabecaRequisicao&)> inspeciona;
    /// Header lines ("Name: value\r\n") every answer of the gate carries.
    std::string cabecalhos;
    /// Told of every request the gate refuses (reason, client address).
    std::function<void(std::string_view, const std::string&)> recusada;
    /// Connections holding no complete request (new ones, those in the middle of a head or a
    /// body, kept-alive ones between requests) at most; beyond them the one that has waited
    /// longest is closed (answered 503 when it was sending a request). 0: no limit.
    size_t max_esperando = 0;
};

/// Gives every socket made on this I/O context the gate's settings (call before serving; the
/// settings must outlive the sockets).
void define_portao(asio::io_context& io, std::shared_ptr<const ConfigPortao> config);
void remove_portao(asio::io_context& io);

/// How many connections of the I/O context hold no complete request now.
size_t conexoes_esperando(asio::io_context& io);

/// A complete HTTP answer that closes its connection, with the given extra headers.
std::string resposta_bruta(int status, std::string_view razao, std::string_view tipo, std::string_view corpo,
                           std::string_view cabecalhos_extra = {});

class SocketPortao {
public:
    using socket_t = asio::ip::tcp::socket;
    using executor_type = socket_t::executor_type;
    using lowest_layer_type = socket_t::lowest_layer_type;

    explicit SocketPortao(asio::io_context& io);
    SocketPortao(SocketPortao&&) noexcept;
    SocketPortao& operator=(SocketPortao&&) noexcept;
    ~SocketPortao();

    lowest_layer_type& lowest_layer() { return m_socket.lowest_layer(); }
    const lowest_layer_type& lowest_layer() const { return m_socket.lowest_layer(); }
    executor_type get_executor() { return m_socket.get_executor(); }
    bool is_open() const { return m_socket.is_open(); }
    void cancel() { m_socket.cancel(); }
    void cancel(asio::error_code& ec) { m_socket.cancel(ec); }
    void shutdown(socket_t::shutdown_type tipo, asio::error_code& ec) { m_socket.shutdown(tipo, ec); }
    void close() { m_socket.close(); }
    void close(asio::error_code& ec) { m_socket.close(ec); }

    /// Writes as the socket does; while an answer is being written its connection is not
    /// waiting, and once it is written the connection waits for its next request.
    template <class Buffers, class Handler>
    void async_write_some(const Buffers& b, Handler&& h) {
        if (!m_estado) {
            m_socket.async_write_some(b, std::forward<Handler>(h));
            return;
        }
        escrita(m_estado, true);
        auto ex = asio::get_associated_executor(h, m_socket.get_executor());
        m_socket.async_write_some(b, asio::bind_executor(ex, [estado = m_estado, h = std::forward<Handler>(h)](
                                                                 const asio::error_code& ec, std::size_t n) mutable {
                                      escrita(estado, false);
                                      h(ec, n);
                                  }));
    }

    /// Reads into the buffer and passes on only what belongs to requests that the gate let
    /// through; a refused request's answer is written before the read completes with end of file.
    template <class Handler>
    void async_read_some(const asio::mutable_buffer& b, Handler&& h) {
        auto ex = asio::get_associated_executor(h, m_socket.get_executor());
        prepara(ex);
        if (tem_recusa()) {
            auto resposta = std::make_shared<std::string>(tira_recusa());
            asio::async_write(m_socket, asio::buffer(*resposta),
                              asio::bind_executor(ex, [resposta, h = std::forward<Handler>(h)](const asio::error_code&,
                                                                                               std::size_t) mutable {
                                  h(asio::error::eof, std::size_t{0});
                              }));
            return;
        }
        if (despejado()) {
            // Closed to make room for others, with nothing to answer: the connection ends.
            asio::post(ex, [h = std::forward<Handler>(h)]() mutable { h(asio::error::eof, std::size_t{0}); });
            return;
        }
        m_socket.async_read_some(b, asio::bind_executor(ex, [this, b, ex, h = std::forward<Handler>(h)](
                                                                const asio::error_code& ec, std::size_t n) mutable {
                                     // A head or body that stalled was refused by the clock while this read
                                     // waited, or the connection was closed to make room: answer now.
                                     if (ec == asio::error::operation_aborted && (tem_recusa() || despejado())) {
                                         async_read_some(b, std::move(h));
                                         return;
                                     }
                                     if (ec || n == 0) {
                                         h(ec, n);
                                         return;
                                     }
                                     const std::size_t passa = examina(static_cast<const char*>(b.data()), n);
                                     atualiza_espera(m_estado);
                                     if (passa == 0 && tem_recusa()) {
                                         // Nothing of this read goes to the parser: answer now.
                                         async_read_some(b, std::move(h));
                                         return;
                                     }
                                     ajusta_relogio(ex);
                                     h(ec, passa);
                                 }));
    }

    /// The connections of one I/O context that hold no complete request (made by define_portao).
    struct Fila;

private:
    struct Estado;
    /// Makes the connection's state on its first read, where its executor is known.
    void prepara(const asio::any_io_executor& executor);
    bool despejado() const;
    /// An answer's write begins or ends.
    static void escrita(const std::shared_ptr<Estado>& estado, bool comeca);
    /// Enters or leaves the connections waiting, as the connection's state now says.
    static void atualiza_espera(const std::shared_ptr<Estado>& estado);
    /// Follows the requests through the bytes read; gives how many of them the parser gets.
    std::size_t examina(const char* dados, std::size_t n);
    bool tem_recusa() const;
    std::string tira_recusa();
    /// While a head or a body is incomplete a clock runs to its time limit, so that a client that
    /// stops sending in the middle of it, or trickles it, is answered 408 and cut then, even with
    /// no more bytes coming. The clock runs on the connection's executor, as the reads do.
    void ajusta_relogio(const asio::any_io_executor& executor);

    socket_t m_socket;
    asio::io_context* m_io;
    std::shared_ptr<Estado> m_estado;
};

// The parser's connection code asks these of its socket type.
template <class Connection, class Start_Read_CB, class Failed_CB>
void prepare_connection_and_start_read(SocketPortao&, Connection&, Start_Read_CB start_read_cb, Failed_CB) {
    start_read_cb();
}
inline restinio::tls_socket_t* make_tls_socket_pointer_for_state_listener(SocketPortao&) noexcept {
    return nullptr;
}

}  // namespace ondaria
