#include "data/fb_motor.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/erros.hpp"

namespace fs = std::filesystem;

namespace ondaria::fb {

fs::path raiz_instalada() {
    std::error_code ec;
    for (const char* base : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                             "/usr/lib/firebird/3.0", "/opt/firebird"}) {
        if (fs::exists(fs::path(base) / "plugins", ec)) return base;
    }
    // Other multiarch triplets.
    for (const auto& e : fs::directory_iterator("/usr/lib", ec)) {
        const fs::path candidata = e.path() / "firebird" / "3.0";
        if (fs::exists(candidata / "plugins", ec)) return candidata;
    }
    return {};
}

fs::path prepara_motor_embutido(const fs::path& pasta, const std::string& modo) {
    if (const char* atual = std::getenv("FIREBIRD"); atual && *atual) return {};
    if (modo != "Super" && modo != "SuperClassic" && modo != "Classic")
        throw InternalError("configuração [banco] modo_motor inválida: " + modo +
                            " (use Super, SuperClassic ou Classic)");
    const fs::path instalada = raiz_instalada();
    if (instalada.empty()) return {};
    const fs::path raiz = fs::absolute(pasta);
    fs::create_directories(raiz);
    std::error_code ec;
    for (const char* nome : {"plugins", "intl", "UDF", "lib", "firebird.msg", "plugins.conf", "fbintl.conf"}) {
        fs::path origem = instalada / nome;
        if (!fs::exists(origem, ec)) {
            // Debian keeps the character-set configuration with the engine's settings.
            origem = fs::path("/etc/firebird/3.0") / nome;
            if (!fs::exists(origem, ec)) continue;
        }
        const fs::path link = raiz / nome;
        if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == origem) continue;
        fs::remove(link, ec);
        fs::create_symlink(origem, link);
    }
    std::ostringstream conf;
    conf << "# Written by ondaria at each start: the embedded engine's settings.\n"
         << "# Other programs opening the same database files must use a compatible mode\n"
         << "# (for example FIREBIRD=" << raiz.string() << " isql-fb ...).\n"
         << "ServerMode = " << modo << "\n"
         << "UdfAccess = None\n"
         << "RemoteBindAddress = localhost\n";
    const fs::path arquivo = raiz / "firebird.conf";
    std::string antigo;
    {
        std::ifstream in(arquivo);
        std::ostringstream ss;
        ss << in.rdbuf();
        antigo = ss.str();
    }
    if (antigo != conf.str()) {
        const fs::path temp = raiz / "firebird.conf.novo";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << conf.str();
            if (!out) throw InternalError("não foi possível escrever " + temp.string());
        }
        fs::rename(temp, arquivo);
    }
    ::setenv("FIREBIRD", raiz.c_str(), 1);
    return raiz;
}

}  // namespace ondaria::fb
