// The real server on a free port of 127.0.0.1, spoken to over plain sockets.
#include "http/servidor.hpp"

#include <arpa/inet.h>
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/erros.hpp"
#include "base/registro.hpp"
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
    /// How many headers of that name the answer has.
    size_t quantos(std::string_view nome) const {
        size_t n = 0;
        for (const auto& [c, v] : cabecalhos)
            if (strcasecmp(c.c_str(), std::string(nome).c_str()) == 0) ++n;
        return n;
    }
};

/// A page loaded in a tab: the browser's cookie and the page's session key.
struct Aba {
    std::string cookie, chave;
    Cabecalhos cabecalhos() const { return {{"Cookie", cookie}, {"X-Ondaria-Sessao", chave}}; }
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

/// Sends raw bytes on a connection of its own and reads until the server closes it (or 5 s pass).
std::string bruto(uint16_t porta, const std::string& dados) {
    const int fd = conecta(porta);
    timeval limite{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    ::send(fd, dados.data(), dados.size(), MSG_NOSIGNAL);
    std::string r;
    char buf[8192];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) r.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return r;
}

int status_de(const std::string& bruto) {
    return bruto.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(bruto.substr(9, 3)) : 0;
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
            w.open("p").attr("id", "chave").text(req.sessao().id().texto()).close();
            return Resposta::html(w.fragment()).cabecalho("Cache-Control", "no-store");
        });
        s.rota("POST", "/identifica", UsoSessao::Exige, [](Requisicao& req) {
            req.sessao().renova_id();
            return Resposta::texto("ok");
        });
        s.rota("POST", "/quem", UsoSessao::Exige,
               [](Requisicao& req) { return Resposta::texto(req.sessao().endereco_cliente()); });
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

    /// Loads the page in a new tab of the browser whose cookie is given (none: a new browser).
    Aba abre(uint16_t porta, const std::string& cookie = {}) {
        const RespostaHttp r = pede(porta, "GET", "/", cookie.empty() ? Cabecalhos{} : Cabecalhos{{"Cookie", cookie}});
        const size_t p = r.corpo.find("<p id=\"chave\">");
        if (r.status != 200 || p == std::string::npos) throw std::runtime_error("página: " + r.corpo);
        Aba a;
        a.cookie = cookie.empty() ? r.cookie() : cookie;
        a.chave = r.corpo.substr(p + 14, 32);
        return a;
    }

    fs::path raiz;
    std::unique_ptr<Servidor> servidor;
    std::promise<void> entrou, libera;
    std::shared_future<void> liberada = libera.get_future().share();
};

void confere_cabecalhos_seguranca(const RespostaHttp& r) {
    EXPECT_EQ(r.cabecalho("Content-Security-Policy"),
              "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'self'; base-uri 'none'; "
              "form-action 'self'");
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

std::string gunzip(const std::string& dados) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "<inválido>";
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<inválido>";
}

std::string unbrotli(const std::string& dados) {
    std::string out(1 << 20, '\0');
    size_t n = out.size();
    if (BrotliDecoderDecompress(dados.size(), reinterpret_cast<const uint8_t*>(dados.data()), &n,
                                reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
        return "<inválido>";
    out.resize(n);
    return out;
}

TEST_F(ServidorTeste, TextFilesGoCompressedAsTheBrowserAcceptsAndTheFormsAreKeptBetweenStarts) {
    std::string css;
    for (int i = 0; i < 300; ++i)
        css += ".classe-" + std::to_string(i) + " { color: #333; margin: " + std::to_string(i) + "px; }\n";
    escreve(raiz / "web/css/grande.css", css);
    // A picture is not compressed again, however large.
    escreve(raiz / "web/img/grande.png", std::string(4096, 'x'));
    uint16_t porta = inicia(config());

    struct Row {
        const char *alvo, *aceita, *codificacao;
    } rows[] = {
        {"/css/grande.css", "", ""},
        {"/css/grande.css", "gzip, deflate", "gzip"},
        {"/css/grande.css", "gzip, deflate, br, zstd", "br"},
        {"/css/grande.css", "br;q=0, gzip", "gzip"},
        {"/css/grande.css", "gzip;q=0.5, br;q=0.1", "gzip"},
        {"/css/grande.css", "*", "br"},
        {"/css/grande.css", "gzip;q=0, br;q=0", ""},
        {"/css/grande.css", "identity", ""},
        {"/css/ondaria.css", "gzip, br", ""},  // too small to be worth it
        {"/img/grande.png", "gzip, br", ""},
    };
    std::set<std::string> etags;
    for (const auto& row : rows) {
        const std::string contexto = std::string(row.alvo) + " [" + row.aceita + "]";
        const Cabecalhos pedido = *row.aceita ? Cabecalhos{{"Accept-Encoding", row.aceita}} : Cabecalhos{};
        const RespostaHttp r = pede(porta, "GET", row.alvo, pedido);
        EXPECT_EQ(r.status, 200) << contexto;
        EXPECT_EQ(r.cabecalho("Content-Encoding"), row.codificacao) << contexto;
        const std::string original = std::string(row.alvo) == "/css/grande.css"   ? css
                                     : std::string(row.alvo) == "/img/grande.png" ? std::string(4096, 'x')
                                                                                  : "body{color:#333}";
        const std::string corpo = std::string(row.codificacao) == "gzip" ? gunzip(r.corpo)
                                  : std::string(row.codificacao) == "br" ? unbrotli(r.corpo)
                                                                         : r.corpo;
        EXPECT_EQ(corpo, original) << contexto;
        if (*row.codificacao) {
            EXPECT_LT(r.corpo.size(), css.size() / 4) << contexto;
        }
        // Caches keep each form apart: the answer varies with what the browser accepts.
        EXPECT_EQ(r.cabecalho("Vary"), std::string(row.alvo) == "/css/grande.css" ? "Accept-Encoding" : "") << contexto;
        if (std::string(row.alvo) == "/css/grande.css") etags.insert(r.cabecalho("ETag"));
        // The same form is not sent again to a browser that has it.
        const RespostaHttp de_novo = pede(porta, "GET", row.alvo, [&] {
            Cabecalhos c = pedido;
            c.emplace_back("If-None-Match", r.cabecalho("ETag"));
            return c;
        }());
        EXPECT_EQ(de_novo.status, 304) << contexto;
    }
    EXPECT_EQ(etags.size(), 3u);  // as is, gzip, brotli

    // HEAD tells the length of the form a GET would send.
    const RespostaHttp br = pede(porta, "GET", "/css/grande.css", {{"Accept-Encoding", "br"}});
    const RespostaHttp cabeca = pede(porta, "HEAD", "/css/grande.css", {{"Accept-Encoding", "br"}});
    EXPECT_EQ(cabeca.cabecalho("Content-Length"), std::to_string(br.corpo.size()));
    EXPECT_EQ(cabeca.cabecalho("Content-Encoding"), "br");

    // The compressed forms were left in the cache folder for the next start, which serves them.
    size_t formas = 0;
    for (const auto& e : fs::directory_iterator(raiz / "temp" / "estaticos")) formas += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(formas, 2u);
    porta = inicia(config());
    EXPECT_EQ(unbrotli(pede(porta, "GET", "/css/grande.css", {{"Accept-Encoding", "br"}}).corpo), css);

    // A start after the file changed serves and keeps only the new forms.
    const std::string novo = css + "p{margin:0}";
    escreve(raiz / "web" / "css" / "grande.css", novo);
    porta = inicia(config());
    EXPECT_EQ(unbrotli(pede(porta, "GET", "/css/grande.css", {{"Accept-Encoding", "br"}}).corpo), novo);
    formas = 0;
    for (const auto& e : fs::directory_iterator(raiz / "temp" / "estaticos")) formas += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(formas, 2u);
}

TEST_F(ServidorTeste, EachPageLoadIsASessionOfItsOwnAndTheCookieNamesTheBrowser) {
    for (const bool tls : {false, true}) {
        ConfigServidor c = config();
        c.tls = tls;
        const uint16_t porta = inicia(c);
        const RespostaHttp r = pede(porta, "GET", "/?tela=%3Cscript%3Ex%3C%2Fscript%3E");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.cabecalho("Content-Type"), "text/html; charset=utf-8");
        EXPECT_TRUE(contem(r.corpo, "Serviço: &lt;script&gt;x&lt;/script&gt;")) << r.corpo;
        confere_cabecalhos_seguranca(r);
        EXPECT_EQ(r.cabecalho("Strict-Transport-Security"), tls ? "max-age=31536000" : "");
        const std::string esperado = std::string(tls ? "__Host-" : "") +
                                     "ondaria_sessao=[0-9a-f]{32}; Path=/; HttpOnly; SameSite=Lax" +
                                     (tls ? "; Secure" : "");
        EXPECT_TRUE(std::regex_match(r.cabecalho("Set-Cookie"), std::regex(esperado))) << r.cabecalho("Set-Cookie");
        // One Cache-Control and one Set-Cookie, though the handler set its own Cache-Control too.
        EXPECT_EQ(r.quantos("Cache-Control"), 1u);
        EXPECT_EQ(r.quantos("Set-Cookie"), 1u);

        // A second tab (or a reload, or a launch from another site) has its own session; the
        // first one goes on.
        const Aba a{r.cookie(), r.corpo.substr(r.corpo.find("<p id=\"chave\">") + 14, 32)};
        const RespostaHttp segunda = pede(porta, "GET", "/", {{"Cookie", "outro=1; " + a.cookie}});
        EXPECT_EQ(segunda.status, 200);
        EXPECT_EQ(segunda.cabecalho("Set-Cookie"), "");
        EXPECT_EQ(servidor->sessoes().quantidade(), 2u);
        const Aba b = abre(porta, a.cookie);
        EXPECT_NE(a.chave, b.chave);
        for (const Aba& aba : {a, b}) EXPECT_EQ(pede(porta, "POST", "/quem", aba.cabecalhos()).corpo, "127.0.0.1");
    }
}

TEST_F(ServidorTeste, HeadAnswersAsGetWithoutTheBodyAndMakesNoSession) {
    const uint16_t porta = inicia(config());
    const RespostaHttp estatico = pede(porta, "HEAD", "/css/ondaria.css");
    EXPECT_EQ(estatico.status, 200);
    EXPECT_EQ(estatico.cabecalho("Content-Length"), "16");
    EXPECT_EQ(estatico.cabecalho("Content-Type"), "text/css; charset=utf-8");
    EXPECT_EQ(estatico.corpo, "");
    const RespostaHttp pagina = pede(porta, "HEAD", "/?tela=AGENDA");
    EXPECT_EQ(pagina.status, 200);
    EXPECT_EQ(pagina.corpo, "");
    EXPECT_EQ(pagina.cabecalho("Set-Cookie"), "");
    EXPECT_EQ(servidor->sessoes().quantidade(), 0u);
    EXPECT_EQ(pede(porta, "HEAD", "/nada").status, 404);
}

TEST_F(ServidorTeste, UnknownSessionsGetTheInvalidSessionPageAndACookieIsDroppedOnlyWhenSent) {
    const uint16_t porta = inicia(config());
    const Aba viva = abre(porta);
    struct Row {
        const char* nome;
        Cabecalhos cab;
        bool htmx, apaga;
    } rows[] = {
        {"unknown browser",
         {{"Cookie", "ondaria_sessao=0123456789abcdef0123456789abcdef"}, {"X-Ondaria-Sessao", viva.chave}},
         true,
         true},
        {"unknown key",
         {{"Cookie", viva.cookie}, {"X-Ondaria-Sessao", "0123456789abcdef0123456789abcdef"}},
         true,
         false},
        {"key without cookie", {{"X-Ondaria-Sessao", viva.chave}}, false, false},
        {"nothing", {}, false, false},
    };
    for (auto& row : rows) {
        if (row.htmx) row.cab.emplace_back("HX-Request", "true");
        const RespostaHttp r = pede(porta, "POST", "/publica", row.cab);
        EXPECT_EQ(r.status, 200) << row.nome;
        EXPECT_TRUE(contem(r.corpo, "Sessão inválida... tempo da sessão expirou.")) << r.corpo;
        EXPECT_TRUE(contem(r.corpo, "href=\"/\"")) << r.corpo;
        EXPECT_EQ(contem(r.cabecalho("Set-Cookie"), "ondaria_sessao=; Path=/; Max-Age=0"), row.apaga) << row.nome;
        EXPECT_EQ(r.cabecalho("HX-Retarget"), row.htmx ? "body" : "") << row.nome;
        EXPECT_EQ(r.quantos("Cache-Control"), 1u) << row.nome;
        confere_cabecalhos_seguranca(r);
    }
    EXPECT_EQ(servidor->sessoes().quantidade(), 1u);
}

TEST_F(ServidorTeste, DownloadUrlsOpenOnlyForTheOwningSessionAndEndWithIt) {
    const uint16_t porta = inicia(config());
    const Aba a = abre(porta), b = abre(porta);
    const std::string url = pede(porta, "POST", "/publica", a.cabecalhos()).corpo;
    ASSERT_TRUE(std::regex_match(url, std::regex("/sessao/arquivo/[0-9a-f]{32}"))) << url;

    // The browser opens it by itself, with its cookie and without the page's key.
    const RespostaHttp dono = pede(porta, "GET", url, {{"Cookie", a.cookie}});
    EXPECT_EQ(dono.status, 200);
    EXPECT_EQ(dono.corpo, "%PDF-1.4 teste");
    EXPECT_EQ(dono.cabecalho("Content-Type"), "application/pdf");
    EXPECT_EQ(dono.cabecalho("Content-Disposition"),
              "attachment; filename=\"recibo 1.pdf\"; filename*=UTF-8''recibo%201.pdf");
    EXPECT_EQ(dono.cabecalho("Cache-Control"), "no-store");
    EXPECT_EQ(pede(porta, "GET", url, b.cabecalhos()).status, 404);
    EXPECT_TRUE(contem(pede(porta, "GET", url, {{"Cookie", b.cookie}}).corpo, "Sessão inválida"));
    EXPECT_TRUE(contem(pede(porta, "GET", url).corpo, "Sessão inválida"));

    const RespostaHttp fim = pede(porta, "POST", "/finalizar", a.cabecalhos());
    EXPECT_TRUE(contem(fim.corpo, "Sessão da Web encerrada.")) << fim.corpo;
    EXPECT_TRUE(contem(fim.corpo, "close2.png"));
    EXPECT_TRUE(fs::is_empty(raiz / "temp"));  // only session a had a cache folder
    EXPECT_TRUE(contem(pede(porta, "GET", url, {{"Cookie", a.cookie}}).corpo, "Sessão inválida"));
    EXPECT_EQ(servidor->sessoes().quantidade(), 1u);
}

TEST_F(ServidorTeste, AnErrorIsShownTranslatedAndTheSessionGoesOn) {
    const uint16_t porta = inicia(config());
    const Aba a = abre(porta);
    const RespostaHttp r = pede(porta, "GET", "/erro", a.cabecalhos());
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(contem(r.corpo, "Uma exceção ocorreu no aplicativo:"));
    EXPECT_TRUE(contem(r.corpo, "Este registro foi excluído por outro usuário!")) << r.corpo;
    EXPECT_EQ(pede(porta, "POST", "/quem", a.cabecalhos()).status, 200);
}

TEST_F(ServidorTeste, IdentificationRenewsTheKeyAndTheCookieAndTheOldOnesStopWorking) {
    const uint16_t porta = inicia(config());
    const Aba a = abre(porta), outra_aba = abre(porta, a.cookie);
    const RespostaHttp r = pede(porta, "POST", "/identifica", a.cabecalhos());
    ASSERT_EQ(r.status, 200);
    const Aba renovada{r.cookie(), r.cabecalho("X-Ondaria-Sessao")};
    EXPECT_TRUE(std::regex_match(renovada.chave, std::regex("[0-9a-f]{32}"))) << renovada.chave;
    EXPECT_NE(renovada.chave, a.chave);
    EXPECT_NE(renovada.cookie, a.cookie);
    EXPECT_EQ(r.quantos("Set-Cookie"), 1u);

    EXPECT_EQ(pede(porta, "POST", "/quem", renovada.cabecalhos()).corpo, "127.0.0.1");
    for (const Aba& velha : {a, Aba{renovada.cookie, a.chave}, Aba{a.cookie, renovada.chave}})
        EXPECT_TRUE(contem(pede(porta, "POST", "/quem", velha.cabecalhos()).corpo, "Sessão inválida"));
    // The browser's other tab goes on under the new cookie.
    EXPECT_EQ(pede(porta, "POST", "/quem", Aba{renovada.cookie, outra_aba.chave}.cabecalhos()).corpo, "127.0.0.1");
    EXPECT_TRUE(contem(pede(porta, "POST", "/quem", outra_aba.cabecalhos()).corpo, "Sessão inválida"));
}

TEST_F(ServidorTeste, RequestsThatChangeASessionMustComeFromThisSite) {
    const uint16_t porta = inicia(config());
    const Aba a = abre(porta);
    struct Row {
        const char* nome;
        Cabecalhos extra;
        int status;
    } rows[] = {
        {"same origin", {{"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://127.0.0.1"}}, 200},
        {"other site", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"same site, other origin", {{"Sec-Fetch-Site", "same-site"}}, 403},
        {"other origin", {{"Origin", "http://outro.exemplo"}}, 403},
        {"origin null", {{"Origin", "null"}}, 403},
        {"own origin", {{"Origin", "http://127.0.0.1"}}, 200},
        {"no browser headers", {}, 200},
    };
    for (const auto& row : rows) {
        Cabecalhos cab = a.cabecalhos();
        cab.insert(cab.end(), row.extra.begin(), row.extra.end());
        EXPECT_EQ(pede(porta, "POST", "/quem", cab).status, row.status) << row.nome;
    }
    // A launch from another site's link is a page load like any other.
    EXPECT_EQ(pede(porta, "GET", "/?tela=AGENDA", {{"Sec-Fetch-Site", "cross-site"}}).status, 200);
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

TEST_F(ServidorTeste, RequestsOverTheLimitsAreAnsweredBeforeTheirBodyIsRead) {
    ConfigServidor c = config();
    c.max_corpo = 1024;
    c.max_alvo = 100;
    c.max_cabecalhos = 2000;
    const uint16_t porta = inicia(c);
    const Aba a = abre(porta);
    const std::string sessao = "Cookie: " + a.cookie + "\r\nX-Ondaria-Sessao: " + a.chave + "\r\n";
    // Bodies are announced and never sent: an answer proves the server did not wait for them.
    struct Row {
        const char* nome;
        std::string cabeca;
        int status;
        const char* texto;
    } rows[] = {
        {"body too large", "POST /quem HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sessao + "Content-Length: 5000\r\n\r\n", 413,
         ""},
        {"target too long", "GET /" + std::string(200, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414, ""},
        {"head too large", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: " + std::string(3000, 'a') + "\r\n\r\n", 431, ""},
        {"chunked body", "POST /quem HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sessao + "Transfer-Encoding: chunked\r\n\r\n",
         411, ""},
        {"event without a session",
         "POST /quem HTTP/1.1\r\nHost: 127.0.0.1\r\nHX-Request: true\r\nContent-Length: 1000\r\n\r\n", 200,
         "Sessão inválida"},
        {"event from another site",
         "POST /quem HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sessao +
             "Sec-Fetch-Site: cross-site\r\nContent-Length: 1000\r\n\r\n",
         403, ""},
    };
    for (const auto& row : rows) {
        const std::string r = bruto(porta, row.cabeca);
        EXPECT_EQ(status_de(r), row.status) << row.nome << ": " << r.substr(0, 200);
        EXPECT_TRUE(contem(r, row.texto)) << row.nome;
        EXPECT_TRUE(contem(r, "Content-Security-Policy: ")) << row.nome;
    }
    // A head that ends with a bare line feed is one request, whatever follows in the same packet:
    // the next request's head is read, and its oversized body refused, as if it came alone.
    const std::string dois =
        bruto(porta, "GET / HTTP/1.1\nHost: 127.0.0.1\n\nPOST /quem HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sessao +
                         "Content-Length: 5000\r\n\r\n");
    EXPECT_TRUE(contem(dois, "HTTP/1.1 413 ")) << dois.substr(0, 200);
    // Within the limits, with the body sent, the request goes through.
    const std::string corpo(1000, 'x');
    EXPECT_EQ(status_de(bruto(porta, "POST /quem HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + sessao +
                                         "Content-Length: 1000\r\n\r\n" + corpo)),
              200);
}

TEST_F(ServidorTeste, AClientSendingItsHeadersSlowlyIsCut) {
    ConfigServidor c = config();
    c.tempo_cabecalhos = std::chrono::milliseconds(600);
    const uint16_t porta = inicia(c);
    const int fd = conecta(porta);
    timeval limite{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    const std::string cabeca = "GET /css/ondaria.css HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lento: abcdefghij\r\n\r\n";
    const auto inicio = std::chrono::steady_clock::now();
    for (char ch : cabeca) {
        if (::send(fd, &ch, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::chrono::steady_clock::now() - inicio > std::chrono::seconds(2)) break;
    }
    std::string r;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) r.append(buf, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_EQ(status_de(r), 408) << r;
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(3));
}

// Half a head and then nothing: no more bytes come to look at the time by, yet the connection is
// answered and cut at the head's time limit (the parser's own read limit is 30 s).
TEST_F(ServidorTeste, AClientThatStopsInTheMiddleOfItsHeadIsCutAtTheTimeLimit) {
    ConfigServidor c = config();
    c.tempo_cabecalhos = std::chrono::milliseconds(500);
    const uint16_t porta = inicia(c);
    const auto inicio = std::chrono::steady_clock::now();
    const std::string r = bruto(porta, "GET /css/ondaria.css HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Parado: ");
    const auto passou = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(status_de(r), 408) << r;
    EXPECT_GE(passou, std::chrono::milliseconds(450));
    EXPECT_LT(passou, std::chrono::seconds(3));
    // A head completed in time is served on the same kind of connection.
    EXPECT_EQ(status_de(bruto(porta, "GET /css/ondaria.css HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")),
              200);
}

/// What a client that sends a head and then its body a byte at a time saw: the status of the
/// answer (0: none) and how long after the head it came.
struct Gotejado {
    int status = 0;
    std::chrono::milliseconds depois{0};
};

/// Sends the head at once and then the first `enviar` bytes of the body, one every `passo`; stops
/// sending once an answer arrives, and waits up to 5 s for the rest of it.
Gotejado goteja(uint16_t porta, const std::string& cabeca, const std::string& corpo, size_t enviar,
                std::chrono::milliseconds passo) {
    const int fd = conecta(porta);
    timeval limite{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    ::send(fd, cabeca.data(), cabeca.size(), MSG_NOSIGNAL);
    const auto inicio = std::chrono::steady_clock::now();
    std::string r;
    char buf[4096];
    for (size_t i = 0; i < enviar && r.empty(); ++i) {
        std::this_thread::sleep_for(passo);
        // An answer already here ends the sending: writing into a closed connection would reset it.
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) r.append(buf, static_cast<size_t>(n));
        if (n == 0 || !r.empty()) break;
        if (::send(fd, &corpo[i], 1, MSG_NOSIGNAL) != 1) break;
    }
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) r.append(buf, static_cast<size_t>(n));
    ::close(fd);
    const auto depois = std::chrono::steady_clock::now() - inicio;
    return {status_de(r), std::chrono::duration_cast<std::chrono::milliseconds>(depois)};
}

// Bodies are read by the I/O threads as they come, and the handler runs only on a whole request:
// clients trickling bodies hold no worker (one here) and no I/O thread (one), while a static file
// and another session's event are answered at once. A body that stalls, or trickles on past the
// body's time limit, is answered 408 and cut then; one that completes in time is served.
TEST_F(ServidorTeste, TrickledBodiesHoldNoWorkerAndAreCutAtTheirTimeLimit) {
    ConfigServidor c = config();
    c.threads = 1;
    c.threads_io = 1;
    c.tempo_corpo = std::chrono::milliseconds(1500);
    const uint16_t porta = inicia(c);
    const Aba a = abre(porta), b = abre(porta);
    const std::string corpo(40, 'x');
    const std::string cabeca = "POST /quem HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nCookie: " + a.cookie +
                               "\r\nX-Ondaria-Sessao: " + a.chave + "\r\nContent-Length: 40\r\n\r\n";
    using std::chrono::milliseconds;
    struct Caso {
        const char* nome;
        size_t enviar;
        milliseconds passo;
        int status;
        milliseconds de, ate;  // when the answer comes, after the head
    };
    const std::vector<Caso> casos = {
        {"complete in time", 40, milliseconds(15), 200, milliseconds(550), milliseconds(1450)},
        {"trickled past the limit", 40, milliseconds(100), 408, milliseconds(1400), milliseconds(2500)},
        {"stalled", 5, milliseconds(20), 408, milliseconds(1400), milliseconds(2500)},
    };
    std::vector<std::future<Gotejado>> clientes;
    for (const Caso& caso : casos)
        for (int i = 0; i < 4; ++i)
            clientes.push_back(std::async(std::launch::async,
                                          [&, caso] { return goteja(porta, cabeca, corpo, caso.enviar, caso.passo); }));
    std::this_thread::sleep_for(milliseconds(300));
    for (int i = 0; i < 5; ++i) {
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(pede(porta, "GET", "/css/ondaria.css").status, 200);
        const RespostaHttp quem = pede(porta, "POST", "/quem", b.cabecalhos());
        EXPECT_EQ(quem.status, 200);
        EXPECT_EQ(quem.corpo, "127.0.0.1");
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, milliseconds(1000)) << i;
        std::this_thread::sleep_for(milliseconds(100));
    }
    for (size_t i = 0; i < clientes.size(); ++i) {
        const Caso& caso = casos[i / 4];
        const Gotejado g = clientes[i].get();
        EXPECT_EQ(g.status, caso.status) << caso.nome;
        EXPECT_GE(g.depois, caso.de) << caso.nome;
        EXPECT_LE(g.depois, caso.ate) << caso.nome;
    }
    // The session whose bodies were cut goes on.
    EXPECT_EQ(pede(porta, "POST", "/quem", a.cabecalhos()).status, 200);
}

TEST_F(ServidorTeste, ConnectionsAndSessionsPerClientAddressAreCapped) {
    ConfigServidor c = config();
    c.max_conexoes_endereco = 3;
    c.max_sessoes_endereco = 2;
    const uint16_t porta = inicia(c);
    // Three kept-alive connections, each answered once.
    auto abre_conexao = [porta] {
        const int fd = conecta(porta);
        timeval limite{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
        const std::string req = "GET /css/ondaria.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return std::pair{fd, n > 0 ? status_de(std::string(buf, static_cast<size_t>(n))) : 0};
    };
    std::vector<int> abertas;
    for (int i = 0; i < 3; ++i) {
        auto [fd, status] = abre_conexao();
        EXPECT_EQ(status, 200);
        abertas.push_back(fd);
    }
    auto [quarta, status] = abre_conexao();
    EXPECT_EQ(status, 0);  // closed unanswered
    ::close(quarta);
    ::close(abertas.back());
    abertas.pop_back();
    bool voltou = false;
    for (int i = 0; i < 50 && !voltou; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto [fd, st] = abre_conexao();
        ::close(fd);
        voltou = st == 200;
    }
    EXPECT_TRUE(voltou);
    for (int fd : abertas) ::close(fd);

    abre(porta);
    abre(porta);
    const RespostaHttp terceira = pede(porta, "GET", "/");
    EXPECT_EQ(terceira.status, 503);
    EXPECT_EQ(terceira.corpo, "Servidor inativo tente mais tarde.");
    EXPECT_EQ(servidor->sessoes().quantidade(), 2u);
}

// One subscriber holds a whole IPv6 /64 and may use any address of it: connections are counted
// per /64. The client addresses must be on the loopback; in a network namespace of its own:
//   unshare -n sh -c 'ip link set lo up; for a in 1:2::1 1:2::2 1:2::3 1:2::4 1:3::1; do
//     ip -6 addr add 2001:db8:$a/64 dev lo nodad; done; build/tests/ui_tests --gtest_filter=*Slash64*'
TEST_F(ServidorTeste, IPv6ConnectionsAreCappedPerSlash64) {
    // A kept-alive connection from the given address, answered once: its socket and the status
    // (0: closed unanswered); socket -1 when the address is not this machine's.
    const auto conecta_de = [](const char* origem, uint16_t porta) {
        const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 de{};
        de.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, origem, &de.sin6_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&de), sizeof de) != 0) {
            ::close(fd);
            return std::pair{-1, 0};
        }
        if (!porta) return std::pair{fd, 0};
        sockaddr_in6 para{};
        para.sin6_family = AF_INET6;
        para.sin6_port = htons(porta);
        ::inet_pton(AF_INET6, "2001:db8:1:2::1", &para.sin6_addr);
        timeval limite{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&para), sizeof para) != 0) return std::pair{fd, 0};
        const std::string req = "GET /css/ondaria.css HTTP/1.1\r\nHost: ondaria\r\n\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return std::pair{fd, n > 0 ? status_de(std::string(buf, static_cast<size_t>(n))) : 0};
    };
    const char* enderecos[] = {"2001:db8:1:2::1", "2001:db8:1:2::2", "2001:db8:1:2::3", "2001:db8:1:2::4",
                               "2001:db8:1:3::1"};
    for (const char* e : enderecos) {
        const auto [fd, st] = conecta_de(e, 0);
        if (fd < 0) GTEST_SKIP() << e << " is not on this machine (see the comment above the test)";
        ::close(fd);
    }
    ConfigServidor c = config();
    c.endereco = "::";
    c.max_conexoes_endereco = 3;
    const uint16_t porta = inicia(c);
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
        const auto [fd, status] = conecta_de(enderecos[i], porta);
        EXPECT_EQ(status, 200) << enderecos[i];
        fds.push_back(fd);
    }
    const auto [quarta, recusada] = conecta_de(enderecos[3], porta);
    EXPECT_EQ(recusada, 0);  // another address of the same /64: closed unanswered
    const auto [outra, aceita] = conecta_de(enderecos[4], porta);
    EXPECT_EQ(aceita, 200);  // another /64 is another client
    for (int fd : {quarta, outra}) ::close(fd);
    for (int fd : fds) ::close(fd);
}

// The gate and the parser behind it must read a head alike, or the gate would follow the wrong
// request boundaries (and its limits with them): what the two could read differently is answered
// 400 and the connection closed, and the server goes on answering.
TEST_F(ServidorTeste, HeadsThatTheGateAndTheParserCouldReadDifferentlyAre400) {
    ConfigServidor c = config();
    c.max_corpo = 1024;
    const uint16_t porta = inicia(c);
    const std::string get = "GET /css/ondaria.css HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Caso {
        const char* nome;
        std::string dados;
    } casos[] = {
        {"blank before the colon", get + "Content-Length : 3\r\n\r\nabc"},
        {"blank before the colon, over the body limit", get + "Content-Length : 5000\r\n\r\n"},
        {"tab before the colon", get + "Content-Length\t: 3\r\n\r\nabc"},
        {"blank inside the name", get + "X Forwarded-For: 10.0.0.1\r\n\r\n"},
        {"two equal lengths", get + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc"},
        {"two different lengths", get + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"},
        {"line folded onto the one before", get + "X-A: 1\r\n Content-Length: 3\r\n\r\nabc"},
        {"carriage return alone", get + "X-A: 1\rContent-Length: 3\r\n\r\nabc"},
    };
    for (const Caso& caso : casos) {
        const std::string r = bruto(porta, caso.dados);
        EXPECT_EQ(status_de(r), 400) << caso.nome << ": " << r.substr(0, 200);
        EXPECT_TRUE(contem(r, "Connection: close\r\n")) << caso.nome;
        EXPECT_TRUE(contem(r, "Requisição inválida.")) << caso.nome;
    }
    // A head ended by a bare empty line ends there, as the parser reads it: what follows is the
    // next request, and the gate holds it to the limits (before, it was taken as part of the first
    // head and reached the parser unchecked).
    const std::string r =
        bruto(porta, get + "\nPOST /quem HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5000\r\n\r\n");
    EXPECT_EQ(status_de(r), 200) << r.substr(0, 200);
    EXPECT_TRUE(contem(r, "HTTP/1.1 413 ")) << r;
    EXPECT_EQ(pede(porta, "GET", "/css/ondaria.css").status, 200);
}

// Connections holding no complete request may take only part of the connection cap: beyond it the
// one that has waited longest is closed, so that many clients each holding a head half-sent, a
// kept-alive connection idle or a connection silent cannot leave others only 503s. A client that
// sends a whole request is served.
TEST_F(ServidorTeste, ConnectionsWithoutACompleteRequestCannotFillTheConnectionCap) {
    enum class Tipo { CabecaPelaMetade, OciosaAposResposta, Calada };
    struct Caso {
        const char* nome;
        Tipo tipo;
        int status_fechada;  // what the ones closed to make room read: an answer, or none
    } casos[] = {
        {"head half-sent", Tipo::CabecaPelaMetade, 503},
        {"kept alive after an answer", Tipo::OciosaAposResposta, 0},
        {"silent", Tipo::Calada, 0},
    };
    for (const Caso& caso : casos) {
        ConfigServidor c = config();
        c.max_conexoes = 20;  // of which 10 for connections without a complete request
        c.threads_io = 1;     // the connections begin in the order they were opened
        const uint16_t porta = inicia(c);
        std::vector<int> fds;
        for (int i = 0; i < 30; ++i) {
            const int fd = conecta(porta);
            timeval limite{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
            fds.push_back(fd);
            std::string dados;
            if (caso.tipo == Tipo::CabecaPelaMetade)
                dados = "GET /css/ondaria.css HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Parado: ";
            else if (caso.tipo == Tipo::OciosaAposResposta)
                dados = "GET /css/ondaria.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            ::send(fd, dados.data(), dados.size(), MSG_NOSIGNAL);
            if (caso.tipo == Tipo::OciosaAposResposta) {
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                ASSERT_GT(n, 0) << caso.nome << " " << i;
                ASSERT_EQ(status_de(std::string(buf, static_cast<size_t>(n))), 200) << caso.nome << " " << i;
            }
        }
        const RespostaHttp completa = pede(porta, "GET", "/css/ondaria.css");
        EXPECT_EQ(completa.status, 200) << caso.nome;
        // The twenty that waited longest were closed, the half-sent heads with an answer.
        for (int i = 0; i < 20; ++i) {
            std::string r;
            char buf[4096];
            for (ssize_t n; (n = ::recv(fds[i], buf, sizeof buf, 0)) > 0;) r.append(buf, static_cast<size_t>(n));
            EXPECT_EQ(status_de(r), caso.status_fechada) << caso.nome << " " << i << ": " << r.substr(0, 100);
            if (caso.status_fechada) {
                EXPECT_TRUE(contem(r, "Servidor inativo tente mais tarde.")) << caso.nome;
            }
        }
        // The newest still wait, open and unanswered.
        char buf[16];
        errno = 0;
        EXPECT_EQ(::recv(fds.back(), buf, sizeof buf, MSG_DONTWAIT), -1) << caso.nome;
        EXPECT_EQ(errno, EAGAIN) << caso.nome;
        for (int fd : fds) ::close(fd);
        EXPECT_EQ(pede(porta, "GET", "/css/ondaria.css").status, 200) << caso.nome;
    }
}

// Behind a trusted proxy, the client named by X-Forwarded-For is the one whose sessions are
// counted; from anyone else the header counts for nothing. Page loads name the node.
TEST_F(ServidorTeste, BehindATrustedProxyTheForwardedClientIsCountedAndPageLoadsNameTheNode) {
    for (const bool confiavel : {false, true}) {
        ConfigServidor c = config();
        c.max_sessoes_endereco = 1;
        c.no = "n2";
        if (confiavel) c.proxies = ProxiesConfiaveis::de_texto("127.0.0.1");
        const uint16_t porta = inicia(c);
        const auto carrega = [porta](const char* cliente) {
            return pede(porta, "GET", "/", {{"X-Forwarded-For", cliente}});
        };
        const RespostaHttp a = carrega("198.51.100.1");
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.quantos("Set-Cookie"), 2u);
        bool com_no = false;
        for (const auto& [n, v] : a.cabecalhos)
            com_no = com_no || (n == "Set-Cookie" && v == "ondaria_no=n2; Path=/; HttpOnly; SameSite=Lax");
        EXPECT_TRUE(com_no);
        // A second client through the proxy has a share of its own; without trust both are the
        // proxy's address, and the second is refused.
        EXPECT_EQ(carrega("198.51.100.2").status, confiavel ? 200 : 503) << confiavel;
        EXPECT_EQ(carrega("198.51.100.1").status, 503) << confiavel;
        const Aba aba{a.cookie(), a.corpo.substr(a.corpo.find("<p id=\"chave\">") + 14, 32)};
        const RespostaHttp quem = pede(porta, "POST", "/quem", aba.cabecalhos());
        EXPECT_EQ(quem.corpo, confiavel ? "198.51.100.1" : "127.0.0.1");
        // Events carry no node cookie: only page loads.
        EXPECT_EQ(quem.quantos("Set-Cookie"), 0u);
    }
}

TEST_F(ServidorTeste, ABurstOfMalformedRequestsWritesOneLineAndACount) {
    const uint16_t porta = inicia(config());
    static std::string log;
    log.clear();
    registro::define_saida([](std::string_view linha) { log += linha; });
    for (int i = 0; i < 30; ++i) EXPECT_EQ(status_de(bruto(porta, "LIXO\r\n\r\n")), 400);
    servidor->para();
    registro::define_saida(nullptr);
    const std::string texto = log;
    EXPECT_LE(std::count(texto.begin(), texto.end(), '\n'), 2) << texto;
    EXPECT_TRUE(contem(texto, "requisições recusadas: mais ")) << texto;
}

TEST_F(ServidorTeste, RoutesAreClosedOnceServing) {
    inicia(config());
    EXPECT_THROW(servidor->rota("GET", "/tarde", UsoSessao::Nenhuma, [](Requisicao&) { return Resposta::texto(""); }),
                 InternalError);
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

// Stopping (what SIGTERM does): the request in flight finishes, a new one meanwhile gets 503, and
// the sessions' cache folders go with the server.
TEST_F(ServidorTeste, WhileStoppingNewRequestsGet503AndTheCacheFoldersAreRemoved) {
    const uint16_t porta = inicia(config());
    const Aba a = abre(porta);
    ASSERT_EQ(pede(porta, "POST", "/publica", a.cabecalhos()).status, 200);
    ASSERT_FALSE(fs::is_empty(raiz / "temp"));
    auto presa = std::async(std::launch::async, [&] { return pede(porta, "GET", "/bloqueia"); });
    entrou.get_future().wait();
    auto parada = std::async(std::launch::async, [&] { servidor->para(); });
    RespostaHttp nova;
    for (int i = 0; i < 50 && nova.status != 503; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        nova = pede(porta, "POST", "/quem", a.cabecalhos());
    }
    EXPECT_EQ(nova.status, 503);
    EXPECT_EQ(nova.cabecalho("Retry-After"), "5");
    libera.set_value();
    parada.get();
    EXPECT_EQ(presa.get().status, 200);
    servidor.reset();
    EXPECT_TRUE(!fs::exists(raiz / "temp") || fs::is_empty(raiz / "temp"));
}

}  // namespace
}  // namespace ondaria
