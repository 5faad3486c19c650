// GET /metrics: who may read it, and what it counts.
#include "app/metricas.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/erros.hpp"
#include "base/metricas.hpp"
#include "http/sessoes.hpp"

namespace fs = std::filesystem;

namespace ondaria {
namespace {

// Status and body of a GET through curl, with an optional extra header.
std::pair<int, std::string> get(uint16_t porta, const std::string& caminho, const std::string& cabecalho = {}) {
    // curl's -s hides progress output, and -w puts a newline and the status code after the body,
    // so the last line of the output is the status and everything before the last newline is the
    // body.
    std::string cmd = "curl -s -w '\\n%{http_code}' ";
    // The header is placed inside single quotes in a shell command, so it has to be free of single
    // quotes.
    if (!cabecalho.empty()) cmd += "-H '" + cabecalho + "' ";
    cmd += "http://127.0.0.1:" + std::to_string(porta) + caminho;
    std::string saida;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) saida.append(buf, n);
    ::pclose(p);
    // rfind takes the newline that -w added, even when the body has its own newlines; for example,
    // "abc\n200" gives nl = 3, status 200 and body "abc".
    const size_t nl = saida.rfind('\n');
    return {std::stoi(saida.substr(nl + 1)), saida.substr(0, nl)};
}

// Builds operations settings from INI text that holds only an [operacao] section, for example
// "metricas = local\nendereco = \n".
AjustesOperacao operacao(const std::string& ini) {
    return AjustesOperacao::de(Configuracao(ArquivoIni::de_texto("[operacao]\n" + ini)));
}

// A live server in its own temporary folder with one static file and one wildcard route; the
// destructor stops it and then deletes the folder.
struct ServidorMetricas {
    explicit ServidorMetricas(const std::string& modo, const std::string& endereco = {}) {
        pasta = fs::temp_directory_path() / ("ondaria-metricas-" + hex_aleatorio(6));
        fs::create_directories(pasta / "web");
        std::ofstream(pasta / "web" / "a.css") << "p{}";
        // An empty endereco is passed as it is, so the settings decide whether there is a separate
        // operations listener.
        const AjustesOperacao op = operacao("metricas = " + modo + "\nendereco = " + endereco + "\n");
        ConfigServidor c;
        // Port 0 lets the system choose a free port, which porta() reads back after inicia.
        c.porta = 0;
        c.pasta_temp = pasta / "temp";
        c.pasta_web = pasta / "web";
        c.escuta_operacao = op.escuta_propria;
        c.endereco_operacao = op.endereco;
        c.porta_operacao = op.porta;
        servidor = std::make_unique<Servidor>(c);
        // The wildcard route lets the metrics count requests by route class, such as "/eco/",
        // rather than by the path that was requested.
        servidor->rota("GET", "/eco/*", UsoSessao::Nenhuma, [](Requisicao&) { return Resposta::texto("ok"); });
        // The metrics are registered after the portal's routes and before inicia.
        registra_metricas(*servidor, op);
        servidor->inicia();
    }
    ~ServidorMetricas() {
        // The server is stopped before the folder it serves is removed.
        servidor->para();
        fs::remove_all(pasta);
    }
    uint16_t porta() const { return servidor->porta(); }
    fs::path pasta;
    std::unique_ptr<Servidor> servidor;
};

TEST(Metricas, SoDestaMaquinaDiretoPorPadraoEDesligavel) {
    struct Caso {
        const char* modo;
        const char* cabecalho;
        int status;
    };
    for (const Caso& c : {Caso{"local", "", 200}, Caso{"local", "X-Forwarded-For: 127.0.0.1", 404},
                          Caso{"S", "X-Forwarded-For: 198.51.100.1", 200}, Caso{"N", "", 404}}) {
        ServidorMetricas s(c.modo);
        EXPECT_EQ(get(s.porta(), "/metrics", c.cabecalho).first, c.status) << c.modo << " " << c.cabecalho;
    }
    for (const char* e : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(endereco_local(e)) << e;
    // A mapped private address, a public IPv6 address and the empty string are not local.
    for (const char* e : {"10.0.0.1", "::ffff:10.0.0.1", "2001:db8::1", ""}) EXPECT_FALSE(endereco_local(e)) << e;
}

TEST(Metricas, ContaAsRespostasPorClasseDeRotaSemOCaminhoEscrito) {
    ServidorMetricas s("local");
    // A counter made anywhere in the process shows up in the same /metrics output.
    metricas::contador("ondaria_teste_total", "Um contador de teste.").soma(3);
    for (const char* alvo : {"/eco/a?segredo=1", "/eco/b", "/nada/segredo"}) get(s.porta(), alvo);
    const std::string texto = get(s.porta(), "/metrics").second;
    for (const char* linha :
         {"ondaria_requisicoes_total{rota=\"/eco/\",status=\"2xx\"} 2\n",
          "ondaria_requisicoes_total{rota=\"-\",status=\"4xx\"} 1\n", "ondaria_requisicao_segundos_count 3\n",
          "ondaria_requisicao_segundos_bucket{le=\"+Inf\"} 3\n", "ondaria_sessoes_abertas 0\n",
          "ondaria_fila_trabalho 0\n", "# TYPE ondaria_anexos_em_uso gauge\n", "ondaria_teste_total 3\n"})
        EXPECT_NE(texto.find(linha), std::string::npos) << linha << texto;
    // No "segredo" anywhere in the output proves that neither paths nor query strings reach the
    // labels.
    EXPECT_EQ(texto.find("segredo"), std::string::npos);
}

TEST(Metricas, NumEnderecoProprioSoLaEONadaMaisLa) {
    // Port 0 in the operations address gives that listener its own port, which the asserts check
    // is set and differs from the portal's.
    ServidorMetricas s("S", "127.0.0.1:0");
    const uint16_t operacao = s.servidor->porta_operacao();
    ASSERT_NE(operacao, 0);
    ASSERT_NE(operacao, s.porta());
    struct Caso {
        bool na_operacao;
        const char* alvo;
        int status;
    };
    // Each listener serves only its own routes: /metrics only on the operations port, and the
    // portal's route and static file only on the portal.
    for (const Caso& c : {Caso{true, "/metrics", 200}, Caso{false, "/metrics", 404}, Caso{true, "/eco/a", 404},
                          Caso{true, "/a.css", 404}, Caso{false, "/eco/a", 200}, Caso{false, "/a.css", 200}})
        EXPECT_EQ(get(c.na_operacao ? operacao : s.porta(), c.alvo).first, c.status)
            << (c.na_operacao ? "operação " : "portal ") << c.alvo;
    // The portal's answers are counted, and the metrics' own answers too.
    const std::string texto = get(operacao, "/metrics").second;
    // Only one /eco/ request in this test was answered 2xx, and one earlier /metrics on the
    // operations port was too, so each count is 1.
    EXPECT_NE(texto.find("ondaria_requisicoes_total{rota=\"/eco/\",status=\"2xx\"} 1\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("ondaria_requisicoes_total{rota=\"/metrics\",status=\"2xx\"} 1\n"), std::string::npos)
        << texto;
}

}  // namespace
}  // namespace ondaria
