// create-databases anywhere: the Config.ini it writes brings the direct launches (?tela=) to the
// databases it made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "sessao/lancamento.hpp"
#include "sessao/u_dm_conexao.hpp"
#include "tests/support/banco_teste.hpp"

int ondaria_main(int argc, char** argv);

namespace ondaria {
namespace {

namespace fs = std::filesystem;

int ondaria(std::vector<std::string> args) {
    args.insert(args.begin(), "ondaria");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return ondaria_main(static_cast<int>(argv.size()), argv.data());
}

std::string le(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What a direct launch finds: the databases of Config.ini and the user row CODIGO = 1 in them.
std::string lancamento_direto(const fs::path& cache) {
    TuMM mm(cache.string());
    EXPECT_FALSE(AplicaLancamento(mm, {{"tela", "AGENDA"}}, {}).recusado);
    return mm.CAM_BANCO + " " + mm.dmConexao.getCODIGO();
}

struct Pasta {
    fs::path caminho = fs::temp_directory_path() / ("ondaria-instalacao-" + std::to_string(::getpid()));
    Pasta() { fs::create_directories(caminho); }
    ~Pasta() {
        std::error_code ec;
        fs::remove_all(caminho, ec);
    }
};

TEST(Instalacao, CreateDatabasesEmQualquerPastaServeAoLancamentoDireto) {
    Pasta raiz;
    const fs::path arquivos = raiz.caminho / "files";
    setenv("ONDARIA_CAMINHOS_ARQUIVOS", arquivos.c_str(), 1);
    // No "VELTO" in the path: the folder the main system's rule would never reach.
    const fs::path a = raiz.caminho / "var" / "dados";
    ASSERT_EQ(ondaria({"create-databases", "--dir", a.string()}), 0);
    EXPECT_EQ(lancamento_direto(raiz.caminho), "localhost/3050:" + a.string() + "/ORVO.FDB 1");

    // Made again elsewhere, our own Config.ini follows the databases.
    const fs::path b = raiz.caminho / "outra" / "bases";
    ASSERT_EQ(ondaria({"create-databases", "--dir", b.string()}), 0);
    EXPECT_EQ(lancamento_direto(raiz.caminho), "localhost/3050:" + b.string() + "/ORVO.FDB 1");

    // A Config.ini of the main system is never rewritten.
    const std::string do_sistema = "[Conexao]\r\nDataBase=localhost/3050:" + b.string() + "/ORVO.FDB\r\n";
    std::ofstream(arquivos / "Config.ini", std::ios::binary | std::ios::trunc) << do_sistema;
    ASSERT_EQ(ondaria({"create-databases", "--dir", a.string()}), 0);
    EXPECT_EQ(le(arquivos / "Config.ini"), do_sistema);
    unsetenv("ONDARIA_CAMINHOS_ARQUIVOS");
}

}  // namespace
}  // namespace ondaria
