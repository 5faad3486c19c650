// The real server on a free port of 127.0.0.1, spoken to over plain sockets.
#include "http/servidor.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/erros.hpp"
#include "ui/ServerModule.hpp"

namespace fs = std::filesystem;

namespace ondaria {
namespace {

using Cabecalhos = std::vector<std::pair<std::string, std::string>>;

struct RespostaHttp {
    int status = 0;
    Cabecalhos cabecalhos;
    std::string corpo;

    /// The header's value, empty when absent.
    std::string cabecalho(std::string_view nome) const {
        for (const auto& [n, v] : cabecalhos)
            if (strcasecmp(n.c_str(), std::string(nome).c_str()) == 0) return v;
        return {};
    }
    /// "ondaria_sessao=<id>" from Set-Cookie, for the next request's Cookie header.
    std::string cookie() const {
        const std::string c = cabecalho("Set-Cookie");
        return c.substr(0, c.find(';'));
    }
};

// One request on its own connection, read to the end.
/// A socket connected to the server on 127.0.0.1.
int conecta(uint16_t porta) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_port = htons(porta);
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0) {
        ::close(fd);
        throw std::runtime_error("sem conexão");
    }
    return fd;
}

RespostaHttp pede(uint16_t porta, const std::string& metodo, const std::string& alvo, const Cabecalhos& extra = {},
                  const std::string& corpo = {}) {
    const int fd = conecta(porta);
    std::string req = metodo + " " + alvo + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& [n, v] : extra) req += n + ": " + v + "\r\n";
    if (!corpo.empty() || metodo == "POST") req += "Content-Length: " + std::to_string(corpo.size()) + "\r\n";
    req += "\r\n" + corpo;
    for (size_t enviado = 0; enviado < req.size();) {
        const ssize_t n = ::send(fd, req.data() + enviado, req.size() - enviado, MSG_NOSIGNAL);
        if (n <= 0) break;
        enviado += static_cast<size_t>(n);
    }
    std::string bruto;
    char buf[8192];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) bruto.append(buf, static_cast<size_t>(n));
    ::close(fd);

    RespostaHttp r;
    const size_t fim = bruto.find("\r\n\r\n");
    if (fim == std::string::npos) throw std::runtime_error("resposta incompleta: " + bruto);
    std::istringstream cab(bruto.substr(0, fim));
    std::string linha;
    std::getline(cab, linha);
    r.status = std::stoi(linha.substr(9, 3));
    while (std::getline(cab, linha)) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        const size_t dp = linha.find(':');
        if (dp != std::string::npos) r.cabecalhos.emplace_back(linha.substr(0, dp), linha.substr(dp + 2));
    }
    r.corpo = bruto.substr(fim + 4);
    return r;
}

bool contem(const std::string& texto, std::string_view trecho) {
    return texto.find(trecho) != std::string::npos;
}

void escreve(const fs::path& p, const std::string& conteudo) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << conteudo;
}

class ServidorTeste : public ::testing::Test {
protected:
    void SetUp() override {
        raiz = fs::temp_directory_path() / ("ondaria-servidor-" + hex_aleatorio(6));
        escreve(raiz / "web/css/ondaria.css", "body{color:#333}");
        escreve(raiz / "web/js/ondaria.js", "var x = 1;");
        escreve(raiz / "web/img/logo2.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
        escreve(raiz / "web/.git/config", "segredo");
    }
    void TearDown() override {
        try {
            libera.set_value();
        } catch (const std::future_error&) {
        }
        servidor.reset();
        fs::remove_all(raiz);
    }

    ConfigServidor config() const {
        ConfigServidor c;
        c.porta = 0;
        c.threads = 4;
        c.pasta_web = raiz / "web";
        c.pasta_temp = raiz / "temp";
        c.paginas = paginas_sistema();
        return c;
    }

    uint16_t inicia(const ConfigServidor& c) {
        servidor.reset();
        servidor = std::make_unique<Servidor>(c);
        registra_rotas(*servidor);
        servidor->inicia();
        return servidor->porta();
    }

    void registra_rotas(Servidor& s) {
        s.rota("GET", "/", UsoSessao::Cria, [](Requisicao& req) {
            HtmlWriter w;
            w.open("p").text("Serviço: " + req.query.valor("tela")).close();
            return Resposta::html(w.fragment());
        });
        s.rota("POST", "/publica", UsoSessao::Exige, [](Requisicao& req) {
            const fs::path arq = req.sessao().pasta_cache() / "recibo 1.pdf";
            escreve(arq, "%PDF-1.4 teste");
            return Resposta::texto(req.sessao().publica_arquivo(arq, Disposicao::Anexo));
        });
        s.rota("POST", "/finalizar", UsoSessao::Exige,
               [](Requisicao& req) { return termina_sessao(req, UniServerModule().ServerMessages.TerminateMessage); });
        s.rota("GET", "/erro", UsoSessao::Exige,
               [](Requisicao&) -> Resposta { throw DatabaseError("Record/key deleted"); });
        s.rota("GET", "/bloqueia", UsoSessao::Nenhuma, [this](Requisicao&) {
            entrou.set_value();
            liberada.wait();
            return Resposta::texto("ok");
        });
    }

    fs::path raiz;
    std::unique_ptr<Servidor> servidor;
    std::promise<void> entrou, libera;
    std::shared_future<void> liberada = libera.get_future().share();
};

void confere_cabecalhos_seguranca(const RespostaHttp& r) {
    EXPECT_EQ(r.cabecalho("Content-Security-Policy"),
              "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'self'");
    EXPECT_EQ(r.cabecalho("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r.cabecalho("Referrer-Policy"), "same-origin");
}

TEST_F(ServidorTeste, StaticFilesAreServedFromMemoryWithTheirTypesAndValidators) {
    const uint16_t porta = inicia(config());
    fs::remove_all(raiz / "web");  // read once at start: the disk is no longer needed

    struct Row {
        const char *alvo, *tipo;
        std::string corpo;
        const char* cache;
    } rows[] = {
        {"/css/ondaria.css", "text/css; charset=utf-8", "body{color:#333}", "no-cache"},
        {"/css/ondaria.css?v=0503090703", "text/css; charset=utf-8", "body{color:#333}",
         "public, max-age=31536000, immutable"},
        {"/js/ondaria.js", "text/javascript; charset=utf-8", "var x = 1;", "no-cache"},
        {"/img/logo2.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "no-cache"},
    };
    for (const auto& row : rows) {
        const RespostaHttp r = pede(porta, "GET", row.alvo);
        EXPECT_EQ(r.status, 200) << row.alvo;
        EXPECT_EQ(r.cabecalho("Content-Type"), row.tipo) << row.alvo;
        EXPECT_EQ(r.corpo, row.corpo) << row.alvo;
        EXPECT_EQ(r.cabecalho("Cache-Control"), row.cache) << row.alvo;
        EXPECT_TRUE(std::regex_match(r.cabecalho("ETag"), std::regex("\"[0-9a-f]{32}\""))) << row.alvo;
        EXPECT_EQ(r.cabecalho("Set-Cookie"), "") << row.alvo;
        confere_cabecalhos_seguranca(r);
    }

    const std::string etag = pede(porta, "GET", "/css/ondaria.css").cabecalho("ETag");
    const RespostaHttp igual = pede(porta, "GET", "/css/ondaria.css", {{"If-None-Match", etag}});
    EXPECT_EQ(igual.status, 304);
    EXPECT_EQ(igual.corpo, "");
    for (const char* alvo : {"/.git/config", "/css/nada.css", "/css/../css/ondaria.css.bak"})
        EXPECT_EQ(pede(porta, "GET", alvo).status, 404) << alvo;
}

TEST_F(ServidorTeste, AFirstPageRequestGetsASessionCookieThatLaterRequestsReuse) {
    for (const bool tls : {false, true}) {
        ConfigServidor c = config();
        c.tls = tls;
        const uint16_t porta = inicia(c);
        const RespostaHttp r = pede(porta, "GET", "/?tela=%3Cscript%3Ex%3C%2Fscript%3E");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.cabecalho("Content-Type"), "text/html; charset=utf-8");
        EXPECT_TRUE(contem(r.corpo, "Serviço: &lt;script&gt;x&lt;/script&gt;")) << r.corpo;
        confere_cabecalhos_seguranca(r);
        const std::string esperado =
            std::string("ondaria_sessao=[0-9a-f]{32}; Path=/; HttpOnly; SameSite=Lax") + (tls ? "; Secure" : "");
        EXPECT_TRUE(std::regex_match(r.cabecalho("Set-Cookie"), std::regex(esperado))) << r.cabecalho("Set-Cookie");

        const RespostaHttp de_novo = pede(porta, "GET", "/", {{"Cookie", "outro=1; " + r.cookie()}});
        EXPECT_EQ(de_novo.status, 200);
        EXPECT_EQ(de_novo.cabecalho("Set-Cookie"), "");
        EXPECT_EQ(servidor->sessoes().quantidade(), 1u);
    }
}

TEST_F(ServidorTeste, UnknownSessionIdsGetTheInvalidSessionPageAndNoNewSession) {
    const uint16_t porta = inicia(config());
    struct Row {
        const char *metodo, *alvo, *cookie;
        bool htmx;
        const char* reinicio;
    } rows[] = {
        {"GET", "/?tela=AGENDA&x=%22", "ondaria_sessao=0123456789abcdef0123456789abcdef", false,
         "href=\"/?tela=AGENDA&amp;x=%22\""},
        {"GET", "/", "ondaria_sessao=../../lixo", false, "href=\"/\""},
        {"POST", "/publica", "ondaria_sessao=0123456789abcdef0123456789abcdef", true, "href=\"/\""},
        {"POST", "/publica", "", false, "href=\"/\""},
    };
    for (const auto& row : rows) {
        Cabecalhos cab;
        if (*row.cookie) cab.emplace_back("Cookie", row.cookie);
        if (row.htmx) cab.emplace_back("HX-Request", "true");
        const RespostaHttp r = pede(porta, row.metodo, row.alvo, cab);
        EXPECT_EQ(r.status, 200) << row.alvo;
        EXPECT_TRUE(contem(r.corpo, "Sessão inválida... tempo da sessão expirou.")) << r.corpo;
        EXPECT_TRUE(contem(r.corpo, row.reinicio)) << r.corpo;
        EXPECT_TRUE(contem(r.cabecalho("Set-Cookie"), "ondaria_sessao=; Path=/; Max-Age=0")) << row.alvo;
        EXPECT_EQ(r.cabecalho("HX-Retarget"), row.htmx ? "body" : "") << row.alvo;
        confere_cabecalhos_seguranca(r);
    }
    EXPECT_EQ(servidor->sessoes().quantidade(), 0u);
}

TEST_F(ServidorTeste, DownloadUrlsOpenOnlyForTheOwningSessionAndEndWithIt) {
    const uint16_t porta = inicia(config());
    const std::string a = pede(porta, "GET", "/").cookie();
    const std::string b = pede(porta, "GET", "/").cookie();
    const std::string url = pede(porta, "POST", "/publica", {{"Cookie", a}}).corpo;
    ASSERT_TRUE(std::regex_match(url, std::regex("/sessao/arquivo/[0-9a-f]{32}"))) << url;

    const RespostaHttp dono = pede(porta, "GET", url, {{"Cookie", a}});
    EXPECT_EQ(dono.status, 200);
    EXPECT_EQ(dono.corpo, "%PDF-1.4 teste");
    EXPECT_EQ(dono.cabecalho("Content-Type"), "application/pdf");
    EXPECT_EQ(dono.cabecalho("Content-Disposition"),
              "attachment; filename=\"recibo 1.pdf\"; filename*=UTF-8''recibo%201.pdf");
    EXPECT_EQ(dono.cabecalho("Cache-Control"), "no-store");
    EXPECT_EQ(pede(porta, "GET", url, {{"Cookie", b}}).status, 404);
    EXPECT_TRUE(contem(pede(porta, "GET", url).corpo, "Sessão inválida"));

    const RespostaHttp fim = pede(porta, "POST", "/finalizar", {{"Cookie", a}});
    EXPECT_TRUE(contem(fim.corpo, "Sessão da Web encerrada.")) << fim.corpo;
    EXPECT_TRUE(contem(fim.corpo, "close2.png"));
    EXPECT_TRUE(contem(fim.cabecalho("Set-Cookie"), "Max-Age=0"));
    EXPECT_TRUE(fs::is_empty(raiz / "temp"));  // only session a had a cache folder
    EXPECT_TRUE(contem(pede(porta, "GET", url, {{"Cookie", a}}).corpo, "Sessão inválida"));
    EXPECT_EQ(servidor->sessoes().quantidade(), 1u);
}

TEST_F(ServidorTeste, AnErrorIsShownTranslatedAndTheSessionGoesOn) {
    const uint16_t porta = inicia(config());
    const std::string cookie = pede(porta, "GET", "/").cookie();
    const RespostaHttp r = pede(porta, "GET", "/erro", {{"Cookie", cookie}});
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(contem(r.corpo, "Uma exceção ocorreu no aplicativo:"));
    EXPECT_TRUE(contem(r.corpo, "Este registro foi excluído por outro usuário!")) << r.corpo;
    const RespostaHttp depois = pede(porta, "GET", "/", {{"Cookie", cookie}});
    EXPECT_EQ(depois.status, 200);
    EXPECT_EQ(depois.cabecalho("Set-Cookie"), "");
}

TEST_F(ServidorTeste, BeyondTheRequestsInProgressLimitTheAnswerIs503) {
    ConfigServidor c = config();
    c.max_requisicoes = 1;
    const uint16_t porta = inicia(c);
    auto presa = std::async(std::launch::async, [&] { return pede(porta, "GET", "/bloqueia"); });
    entrou.get_future().wait();

    const RespostaHttp recusada = pede(porta, "GET", "/css/ondaria.css");
    EXPECT_EQ(recusada.status, 503);
    EXPECT_EQ(recusada.corpo, "Servidor inativo tente mais tarde.");
    EXPECT_NE(recusada.cabecalho("Retry-After"), "");
    confere_cabecalhos_seguranca(recusada);

    libera.set_value();
    EXPECT_EQ(presa.get().status, 200);
    EXPECT_EQ(pede(porta, "GET", "/css/ondaria.css").status, 200);
}

TEST_F(ServidorTeste, ManyShortConnectionsNeverHitTheConnectionLimit) {
    // One connection per request, as simple clients do: the accepted and closed notices of a
    // connection may reach the count from different threads in either order.
    ConfigServidor c = config();
    c.max_conexoes = 50;
    const uint16_t porta = inicia(c);
    // As curl does: a kept-alive request, the answer read to its length, then the client closes.
    auto pede_e_fecha = [porta] {
        const int fd = conecta(porta);
        const std::string req = "GET /css/ondaria.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        std::string bruto;
        char buf[4096];
        while (true) {
            const size_t fim = bruto.find("\r\n\r\n");
            if (fim != std::string::npos) {
                const size_t p = bruto.find("Content-Length: ");
                const size_t tam = p == std::string::npos ? 0 : std::stoul(bruto.substr(p + 16));
                if (bruto.size() >= fim + 4 + tam) break;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            bruto.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return bruto.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(bruto.substr(9, 3)) : 0;
    };
    int recusadas = 0;
    for (int i = 0; i < 300; ++i)
        if (pede_e_fecha() != 200) ++recusadas;
    EXPECT_EQ(recusadas, 0);
}

TEST_F(ServidorTeste, StoppingLetsTheRequestInProgressFinish) {
    const uint16_t porta = inicia(config());
    auto presa = std::async(std::launch::async, [&] { return pede(porta, "GET", "/bloqueia"); });
    entrou.get_future().wait();
    auto parada = std::async(std::launch::async, [&] { servidor->para(); });
    libera.set_value();
    parada.get();
    EXPECT_EQ(presa.get().status, 200);
}

}  // namespace
}  // namespace ondaria
