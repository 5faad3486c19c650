// The embedded engine's root folder: it carries the installed engine's character sets, and the
// program writes only in a root folder it made.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "base/erros.hpp"
#include "data/fb_motor.hpp"

namespace fs = std::filesystem;

namespace ondaria {
namespace {

struct Pasta {
    fs::path caminho = fs::path(::testing::TempDir()) / ("raiz-motor-" + std::to_string(::getpid()));
    Pasta() { fs::create_directories(caminho); }
    ~Pasta() {
        std::error_code ec;
        fs::remove_all(caminho, ec);
    }
};

// isql-fb with a script, in the engine root given; its output (errors included).
std::string isql(const fs::path& raiz, const fs::path& script) {
    const std::string cmd = "FIREBIRD='" + raiz.string() + "' isql-fb -q -ch UTF8 -i '" + script.string() + "' 2>&1";
    std::string saida;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "popen falhou";
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) saida.append(buf, n);
    ::pclose(p);
    return saida;
}

std::set<std::string> nomes(const fs::path& pasta) {
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(pasta)) r.insert(e.path().filename().string());
    return r;
}

// A WIN1252 database (as older installations have) created and read by another program through
// the root: the engine finds the character set's module there. Through a root whose intl folder
// was a link to the installed one, the engine answered "CHARACTER SET WIN1252 is not installed".
TEST(RaizMotor, CarregaOsConjuntosDeCaracteresDoMotorInstalado) {
    const fs::path instalada = fb::raiz_instalada();
    if (instalada.empty()) GTEST_SKIP() << "Firebird não instalado";
    Pasta p;
    // Reached through a link itself: the engine is given the root's real path.
    fs::create_directories(p.caminho / "real");
    fs::create_directory_symlink(p.caminho / "real", p.caminho / "ligada");
    const fs::path raiz = fb::constroi_raiz(p.caminho / "ligada" / "firebird", "SuperClassic", instalada);
    EXPECT_EQ(raiz, fs::canonical(p.caminho / "real" / "firebird"));
    for (const auto& e : fs::directory_iterator(instalada / "intl"))
        EXPECT_TRUE(fs::exists(raiz / "intl" / e.path().filename())) << e.path();

    for (int vez = 0; vez < 2; ++vez) {  // built afresh over itself, it works the same
        if (vez) fb::constroi_raiz(raiz, "SuperClassic", instalada);
        const fs::path banco = p.caminho / ("w" + std::to_string(vez) + ".fdb");
        const fs::path script = p.caminho / "w.sql";
        std::ofstream(script, std::ios::trunc)
            << "CREATE DATABASE '" << banco.string()
            << "' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET WIN1252;\n"
               "CREATE TABLE P (NOME CHAR(30), CPF CHAR(14));\n"
               "INSERT INTO P VALUES ('JOÃO DA CONCEIÇÃO', '286.154.937-82');\n"
               "COMMIT;\n"
               "SELECT NOME FROM P WHERE CPF = '286.154.937-82';\n";
        const std::string saida = isql(raiz, script);
        EXPECT_EQ(saida.find("not installed"), std::string::npos) << saida;
        EXPECT_NE(saida.find("JOÃO DA CONCEIÇÃO"), std::string::npos) << saida;
    }
}

// Where the root may be: a folder the program made (or an empty one, or one an earlier version
// made) is built; anything else is refused, naming the setting, and left as it was.
TEST(RaizMotor, SoEscreveNumaPastaQueOProgramaCriou) {
    const fs::path instalada = fb::raiz_instalada();
    if (instalada.empty()) GTEST_SKIP() << "Firebird não instalado";
    struct Caso {
        const char* nome;
        std::function<void(const fs::path&)> prepara;
        bool aceita;
    };
    const Caso casos[] = {
        {"nova", [](const fs::path&) {}, true},
        {"vazia", [](const fs::path& r) { fs::create_directories(r); }, true},
        {"com dados de outro programa",
         [](const fs::path& r) {
             fs::create_directories(r);
             std::ofstream(r / "dados.txt") << "x";
         },
         false},
        // The installed engine's own folder named as the root.
        {"pasta de um Firebird",
         [](const fs::path& r) {
             fs::create_directories(r / "plugins");
             fs::create_directories(r / "intl");
             std::ofstream(r / "firebird.conf") << "ServerMode = Super\n";
         },
         false},
        {"arquivo", [](const fs::path& r) { std::ofstream(r) << "x"; }, false},
        // What an earlier version left: its firebird.conf and links, the intl folder among them.
        {"de uma versão anterior",
         [&instalada](const fs::path& r) {
             fs::create_directories(r);
             std::ofstream(r / "firebird.conf") << "# Written by ondaria at each start: the embedded engine's "
                                                   "settings.\nServerMode = SuperClassic\n";
             fs::create_directory_symlink(instalada / "intl", r / "intl");
             fs::create_directory_symlink(instalada / "plugins", r / "plugins");
             std::ofstream(r / "firebird.log") << "engine log\n";
         },
         true},
    };
    Pasta p;
    int i = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const fs::path raiz = p.caminho / ("r" + std::to_string(i++));
        c.prepara(raiz);
        const bool era_pasta = fs::is_directory(raiz);
        const std::set<std::string> antes = era_pasta ? nomes(raiz) : std::set<std::string>{};
        if (c.aceita) {
            EXPECT_NO_THROW(fb::constroi_raiz(raiz, "Super", instalada));
            EXPECT_TRUE(fs::exists(raiz / fb::kMarcaRaiz));
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(raiz / "intl")));
            // A second start finds its own folder.
            EXPECT_NO_THROW(fb::constroi_raiz(raiz, "SuperClassic", instalada));
        } else {
            try {
                fb::constroi_raiz(raiz, "Super", instalada);
                ADD_FAILURE() << "aceita";
            } catch (const InternalError& e) {
                EXPECT_NE(std::string(e.what()).find("[banco] raiz_motor"), std::string::npos) << e.what();
            }
            if (era_pasta) {
                EXPECT_EQ(nomes(raiz), antes);
            }
            EXPECT_EQ(fs::is_directory(raiz), era_pasta);
        }
    }
}

}  // namespace
}  // namespace ondaria
