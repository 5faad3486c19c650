// The program's start with the setting [banco] raiz_motor naming a folder it did not make: refused
// with a message naming the setting, the folder left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "data/fb_motor.hpp"

// The program's entry point, called in-process so that stderr and the exit code can be checked.
int ondaria_main(int argc, char** argv);

namespace ondaria {
namespace {

namespace fs = std::filesystem;

TEST(RaizMotor, PastaAlheiaRecusadaNoInicio) {
    // Skips the test when no Firebird installation is found.
    if (fb::raiz_instalada().empty()) GTEST_SKIP() << "Firebird não instalado";
    // The process id in the name keeps parallel runs apart.
    const fs::path pasta = fs::temp_directory_path() / ("ondaria-raiz-alheia-" + std::to_string(::getpid()));
    // The folder looks like an engine root, with plugins and firebird.conf, but the program did
    // not create it.
    fs::create_directories(pasta / "plugins");
    std::ofstream(pasta / "firebird.conf") << "ServerMode = Super\n";
    ::unsetenv("FIREBIRD");
    ::setenv("ONDARIA_BANCO_RAIZ_MOTOR", pasta.c_str(), 1);

    // The first argument is the program name, as in a real argv.
    std::vector<std::string> args = {"ondaria", "launch-url"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStderr();
    const int rc = ondaria_main(static_cast<int>(argv.size()), argv.data());
    const std::string erro = ::testing::internal::GetCapturedStderr();
    // The start must fail with 1, and its message must name both the setting and the folder.
    EXPECT_EQ(rc, 1);
    EXPECT_NE(erro.find("[banco] raiz_motor"), std::string::npos) << erro;
    EXPECT_NE(erro.find(pasta.string()), std::string::npos) << erro;
    // Only the two entries made here may remain, so the refused start wrote nothing into the
    // folder.
    std::set<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta)) nomes.insert(e.path().filename().string());
    EXPECT_EQ(nomes, (std::set<std::string>{"firebird.conf", "plugins"}));
    // The refused start leaves FIREBIRD unset.
    EXPECT_EQ(std::getenv("FIREBIRD"), nullptr);

    ::unsetenv("ONDARIA_BANCO_RAIZ_MOTOR");
    // Removes the temporary folder.
    fs::remove_all(pasta);
}

}  // namespace
}  // namespace ondaria
