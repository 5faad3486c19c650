// Requests as the gate reads them off a connection, before the HTTP parser sees them: the input
// is written into one end of a socket pair and read through the gate in pieces of a size the
// first byte chooses. Whatever comes, the parser gets the bytes in order and never one the
// client did not send; when nothing is refused it gets them all; a refusal is an HTTP answer.
// And the gate sees the requests the parser sees: every head that the server's parser
// (http_parser) completes from the bytes let through was read by the gate, in the same order, so
// that no request passes by its limits and checks.
#include <http_parser.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http/detalhe.hpp"
#include "http/portao.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace ondaria;

namespace {

// The heads the gate read (method and target), in order.
std::vector<std::string>& vistas_portao() {
    static std::vector<std::string> v;
    return v;
}

// The heads http_parser completes from the bytes the gate let through, until its first error.
std::vector<std::string> vistas_parser(std::string_view bytes) {
    struct Estado {
        std::vector<std::string> cabecas;
        std::string alvo;
    } estado;
    http_parser p;
    http_parser_init(&p, HTTP_REQUEST);
    p.data = &estado;
    http_parser_settings s;
    http_parser_settings_init(&s);
    s.on_message_begin = [](http_parser* q) {
        static_cast<Estado*>(q->data)->alvo.clear();
        return 0;
    };
    s.on_url = [](http_parser* q, const char* d, size_t n) {
        static_cast<Estado*>(q->data)->alvo.append(d, n);
        return 0;
    };
    s.on_headers_complete = [](http_parser* q) {
        auto* e = static_cast<Estado*>(q->data);
        e->cabecas.push_back(std::string(http_method_str(static_cast<http_method>(q->method))) + " " + e->alvo);
        return 0;
    };
    http_parser_execute(&p, &s, bytes.data(), bytes.size());
    return estado.cabecas;
}

asio::io_context& io() {
    static asio::io_context* contexto = [] {
        auto* c = new asio::io_context;
        auto cfg = std::make_shared<ConfigPortao>();
        // Small limits, so that short inputs reach them.
        cfg->max_alvo = 256;
        cfg->max_cabeca = 2048;
        cfg->max_corpo = 4096;
        cfg->cabecalhos = "X-Content-Type-Options: nosniff\r\n";
        // As the server does: reads the path, the session's cookie and header of a request that
        // changes state, and refuses some.
        cfg->inspeciona = [](const CabecaRequisicao& cab) -> std::string {
            vistas_portao().push_back(cab.metodo + " " + cab.alvo);
            const std::string caminho = detalhe::decodifica(cab.alvo.substr(0, cab.alvo.find('?')), false);
            const auto cookie = detalhe::le_cookie(cab.campos, "ondaria");
            if (cab.metodo == "DELETE" || (cookie && cab.campo("X-Ondaria-Sessao") != *cookie && caminho == "/ev"))
                return resposta_bruta(403, "Forbidden", "text/plain", "Requisição recusada.");
            return {};
        };
        cfg->recusada = [](std::string_view, const std::string&) {};
        define_portao(*c, std::move(cfg));
        return c;
    }();
    return *contexto;
}

struct Leitura {
    std::string passou;    // what the gate gave the parser, in order
    std::string resposta;  // what the gate answered the client
};

Leitura atravessa(std::string_view entrada, size_t pedaco) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) fuzz::falha("socketpair");
    for (size_t feito = 0; feito < entrada.size();) {
        const ssize_t k = write(fds[1], entrada.data() + feito, entrada.size() - feito);
        if (k <= 0) fuzz::falha("escrita no par de sockets");
        feito += static_cast<size_t>(k);
    }
    // The client has sent everything: the reads end with end of file.
    shutdown(fds[1], SHUT_WR);
    Leitura r;
    {
        SocketPortao s(io());
        s.lowest_layer().assign(asio::ip::tcp::v4(), fds[0]);
        std::vector<char> buf(pedaco);
        for (bool fim = false; !fim;) {
            bool pronto = false;
            s.async_read_some(asio::buffer(buf), [&](const asio::error_code& ec, std::size_t k) {
                if (k > buf.size()) fuzz::falha("o portão passou mais do que cabe na leitura");
                r.passou.append(buf.data(), k);
                fim = static_cast<bool>(ec);
                pronto = true;
            });
            // The context stops whenever it runs out of work, after each read.
            while (!pronto) {
                io().restart();
                io().run_one();
            }
        }
    }
    // The clock the gate may have left armed is cancelled with the socket.
    io().poll();
    io().restart();
    char b[4096];
    for (ssize_t k; (k = read(fds[1], b, sizeof b)) > 0;) r.resposta.append(b, static_cast<size_t>(k));
    close(fds[1]);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    if (n == 0) return 0;
    static constexpr size_t kPedacos[] = {1, 2, 3, 5, 8, 13, 64, 500};
    const size_t pedaco = kPedacos[dados[0] % std::size(kPedacos)];
    const std::string_view entrada(reinterpret_cast<const char*>(dados) + 1, n - 1);
    for (const size_t p : {pedaco, size_t{65536}}) {
        vistas_portao().clear();
        const Leitura r = atravessa(entrada, p);
        const std::vector<std::string> parser = vistas_parser(r.passou);
        for (size_t i = 0; i < parser.size(); ++i)
            fuzz::exige(i < vistas_portao().size() && vistas_portao()[i] == parser[i],
                        "o parser leu uma requisição que o portão não leu: " + parser[i]);
        fuzz::exige(entrada.starts_with(r.passou), "o parser recebeu bytes que o cliente não mandou nessa ordem");
        if (r.resposta.empty())
            fuzz::exige(r.passou == entrada, "sem recusa, o parser não recebeu tudo");
        else
            fuzz::exige(r.resposta.starts_with("HTTP/1.1 4"), "recusa que não é uma resposta 4xx");
    }
    return 0;
}
