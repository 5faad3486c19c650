// GET /metrics: who may read it, and what it counts.
#include "app/metricas.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/erros.hpp"
#include "base/metricas.hpp"
#include "http/sessoes.hpp"

namespace fs = std::filesystem;

namespace ondaria {
namespace {

// Status and body of a GET through curl, with an optional extra header.
std::pair<int, std::string> get(uint16_t porta, const std::string& caminho, const std::string& cabecalho = {}) {
    std::string cmd = "curl -s -w '\\n%{http_code}' ";
    if (!cabecalho.empty()) cmd += "-H '" + cabecalho + "' ";
    cmd += "http://127.0.0.1:" + std::to_string(porta) + caminho;
    std::string saida;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) saida.append(buf, n);
    ::pclose(p);
    const size_t nl = saida.rfind('\n');
    return {std::stoi(saida.substr(nl + 1)), saida.substr(0, nl)};
}

struct ServidorMetricas {
    explicit ServidorMetricas(const std::string& modo) {
        pasta = fs::temp_directory_path() / ("ondaria-metricas-" + hex_aleatorio(6));
        fs::create_directories(pasta / "web");
        ConfigServidor c;
        c.porta = 0;
        c.pasta_temp = pasta / "temp";
        c.pasta_web = pasta / "web";
        servidor = std::make_unique<Servidor>(c);
        servidor->rota("GET", "/eco/*", UsoSessao::Nenhuma, [](Requisicao&) { return Resposta::texto("ok"); });
        registra_metricas(
            *servidor,
            Ajustes::de(Configuracao(ArquivoIni::de_texto("[operacao]\nmetricas = " + modo + "\n"))).operacao);
        servidor->inicia();
    }
    ~ServidorMetricas() {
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
    EXPECT_THROW(Ajustes::de(Configuracao(ArquivoIni::de_texto("[operacao]\nmetricas = talvez\n"))), InternalError);
    for (const char* e : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(endereco_local(e)) << e;
    for (const char* e : {"10.0.0.1", "::ffff:10.0.0.1", "2001:db8::1", ""}) EXPECT_FALSE(endereco_local(e)) << e;
}

TEST(Metricas, ContaAsRespostasPorClasseDeRotaSemOCaminhoEscrito) {
    ServidorMetricas s("local");
    metricas::contador("ondaria_teste_total", "Um contador de teste.").soma(3);
    for (const char* alvo : {"/eco/a?segredo=1", "/eco/b", "/nada/segredo"}) get(s.porta(), alvo);
    const std::string texto = get(s.porta(), "/metrics").second;
    for (const char* linha :
         {"ondaria_requisicoes_total{rota=\"/eco/\",status=\"2xx\"} 2\n",
          "ondaria_requisicoes_total{rota=\"-\",status=\"4xx\"} 1\n", "ondaria_requisicao_segundos_count 3\n",
          "ondaria_requisicao_segundos_bucket{le=\"+Inf\"} 3\n", "ondaria_sessoes_abertas 0\n",
          "ondaria_fila_trabalho 0\n", "# TYPE ondaria_anexos_em_uso gauge\n", "ondaria_teste_total 3\n"})
        EXPECT_NE(texto.find(linha), std::string::npos) << linha << texto;
    EXPECT_EQ(texto.find("segredo"), std::string::npos);
}

}  // namespace
}  // namespace ondaria
