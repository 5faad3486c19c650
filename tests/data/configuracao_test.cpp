// The settings file: the README's settings block read as ondaria.ini, comments and the
// byte-order mark some Windows editors write.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/fonte.hpp"
#include "data/u_configuracao.hpp"

namespace ondaria {
namespace {

std::string bloco_ini_do_readme() {
    std::ifstream in(std::string(ONDARIA_SOURCE_DIR) + "/README.md");
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string t = ss.str();
    const size_t ini = t.find("```ini\n");
    if (ini == std::string::npos) return {};
    const size_t fim = t.find("```", ini + 7);
    return t.substr(ini + 7, fim - ini - 7);
}

TEST(Configuracao, BlocoDoReadmeCopiadoParaOndariaIni) {
    const std::string bloco = bloco_ini_do_readme();
    ASSERT_FALSE(bloco.empty());
    const ArquivoIni ini = ArquivoIni::de_texto(bloco, ComentarioNaLinha::Sim);
    const struct {
        const char *secao, *chave, *valor;
    } casos[] = {
        {"banco", "usuario", "SYSDBA"},
        {"banco", "senha", "masterkey"},
        {"banco", "local_embutido", "S"},
        {"cifra", "chave_geral", "#$%&"},  // a value may begin with "#"
        {"cifra", "chave_relatorios", "VELTOREPORT"},
        {"cifra", "deslocamento_guia", "1000000"},
        {"caminhos", "dados", "var/VELTO/DADOS"},
        {"caminhos", "arquivos", "var/files/"},
        {"servidor", "endereco", "127.0.0.1"},
        {"servidor", "porta", "8077"},
        {"servidor", "max_requisicoes", "500"},
        {"lancamento", "bancos", ""},       // only a comment after the "="
        {"tentativas", "por_sessao", "5"},  // a section line with a comment
    };
    for (const auto& c : casos) EXPECT_EQ(ini.le(c.secao, c.chave, "?"), c.valor) << c.secao << "." << c.chave;
}

TEST(Configuracao, ComentariosNaLinhaEMarcaDeOrdem) {
    const std::string texto =
        "\xEF\xBB\xBF[banco]\r\n"
        "senha = s3;nha#1\t; the ';' and '#' inside a word stay\r\n"
        "usuario=APP # a comment after a blank\r\n"
        "# a comment line\r\n"
        "; another\r\n";
    const ArquivoIni nosso = ArquivoIni::de_texto(texto, ComentarioNaLinha::Sim);
    EXPECT_EQ(nosso.le("banco", "senha", "?"), "s3;nha#1");
    EXPECT_EQ(nosso.le("banco", "usuario", "?"), "APP");
    // Config.ini belongs to the main system, which keeps everything after the "=".
    const ArquivoIni config = ArquivoIni::de_texto(
        "\xEF\xBB\xBF[Conexao]\r\nDataBase=srv/3050:C:\\Velto #2\\DADOS\\ORVO.FDB\r\n", ComentarioNaLinha::Nao);
    EXPECT_EQ(config.le("Conexao", "DataBase", "?"), "srv/3050:C:\\Velto #2\\DADOS\\ORVO.FDB");
}

}  // namespace
}  // namespace ondaria
