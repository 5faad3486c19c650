#include "data/fb_motor.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "base/erros.hpp"
#include "base/registro.hpp"
#include "data/fb_detalhe.hpp"

namespace fs = std::filesystem;

namespace ondaria::fb {

namespace {

constexpr std::string_view kCabecalhoConf = "# Written by ondaria at each start";

// The engine's files the root reaches through links: plugins, libraries, messages, settings.
constexpr std::array<const char*, 6> kLigados = {"plugins",      "UDF",          "lib",
                                                 "firebird.msg", "plugins.conf", "fbintl.conf"};

[[noreturn]] void recusa(const fs::path& raiz, const std::string& motivo) {
    throw InternalError("configuração [banco] raiz_motor: " + raiz.string() + " " + motivo);
}

std::string le(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A name beside `destino` for what replaces it: the process's own, so that two processes
// refreshing the same root never write the same file.
fs::path provisorio(const fs::path& destino) {
    return destino.parent_path() / (destino.filename().string() + ".novo-" + std::to_string(::getpid()));
}

// Puts `novo` in the place of `destino` in one step (a rename): whoever opens `destino` meanwhile
// finds the old one or the new one, never none.
void substitui(const fs::path& novo, const fs::path& destino, const fs::path& raiz) {
    std::error_code ec;
    fs::rename(novo, destino, ec);
    if (ec) {
        std::error_code ignorado;
        fs::remove(novo, ignorado);
        recusa(raiz, "— não foi possível substituir " + destino.string() + ": " + ec.message());
    }
}

// `destino` becomes a link to `origem`, unless it is that link already.
void liga(const fs::path& origem, const fs::path& destino, const fs::path& raiz) {
    std::error_code ec;
    if (fs::is_symlink(destino, ec) && fs::read_symlink(destino, ec) == origem) return;
    const fs::path temp = provisorio(destino);
    fs::remove(temp, ec);
    fs::create_symlink(origem, temp, ec);
    if (ec) recusa(raiz, "— não foi possível criar " + temp.string() + ": " + ec.message());
    substitui(temp, destino, raiz);
}

// `destino` becomes a file of its own with the contents of `origem` (a hard link when the two
// share a file system, a copy otherwise), unless it already is one.
void copia(const fs::path& origem, const fs::path& destino, const fs::path& raiz) {
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(destino, ec)) &&
        (fs::equivalent(origem, destino, ec) ||
         (fs::file_size(origem, ec) == fs::file_size(destino, ec) && le(origem) == le(destino))))
        return;
    const fs::path temp = provisorio(destino);
    fs::remove(temp, ec);
    fs::create_hard_link(origem, temp, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(origem, temp, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) recusa(raiz, "— não foi possível copiar " + origem.string() + ": " + ec.message());
    substitui(temp, destino, raiz);
}

// A root an earlier version of the program made, before roots were marked: its firebird.conf
// and links to the engine's files, nothing else but the log an engine built to write beside its
// root may have left.
bool eh_raiz_antiga(const fs::path& raiz) {
    std::error_code ec;
    bool tem_conf = false;
    for (const auto& e : fs::directory_iterator(raiz, ec)) {
        const std::string nome = e.path().filename().string();
        if (nome == "firebird.log" && fs::is_regular_file(e.symlink_status(ec))) continue;
        if (nome == "firebird.conf" || nome == "firebird.conf.novo") {
            if (!fs::is_regular_file(e.symlink_status(ec)) || le(e.path()).rfind(kCabecalhoConf, 0) != 0) return false;
            tem_conf = tem_conf || nome == "firebird.conf";
            continue;
        }
        bool conhecido = nome == "intl";
        for (const char* n : kLigados) conhecido = conhecido || nome == n;
        if (!conhecido || !e.is_symlink(ec)) return false;
    }
    return !ec && tem_conf;
}

// Makes sure the program may write in the root: it made it (the mark is there), or the folder is
// empty or new, or an earlier version made it. The mark goes in before anything else.
void toma_posse(const fs::path& raiz) {
    std::error_code ec;
    const fs::file_status st = fs::status(raiz, ec);
    if (st.type() == fs::file_type::not_found) {
        fs::create_directories(raiz, ec);
        if (ec) recusa(raiz, "não pôde ser criada: " + ec.message());
    } else if (!fs::is_directory(st)) {
        recusa(raiz, "não é uma pasta");
    }
    if (fs::exists(raiz / kMarcaRaiz, ec)) return;
    const bool vazia = fs::is_empty(raiz, ec);
    if (ec) recusa(raiz, "não pôde ser lida: " + ec.message());
    if (!vazia && !eh_raiz_antiga(raiz))
        recusa(raiz, std::string("já existe e não foi criada por este programa (não tem o arquivo ") + kMarcaRaiz +
                         "); indique uma pasta nova ou vazia, que o programa cria e mantém");
    std::ofstream marca(raiz / kMarcaRaiz, std::ios::binary | std::ios::trunc);
    marca << "Pasta raiz do motor Firebird embutido do ondaria: o programa a refaz a cada início.\n";
    if (!marca) recusa(raiz, std::string("— não foi possível escrever ") + kMarcaRaiz);
}

// The root's own intl folder: the engine loads a character-set module only when the path it was
// given is the module's real path (it compares the loaded file's name with the path resolved
// through links), so the modules are files of the folder, not links to the installed ones.
void prepara_intl(const fs::path& instalada, const fs::path& raiz) {
    const fs::path origem = instalada / "intl";
    const fs::path intl = raiz / "intl";
    std::error_code ec;
    if (!fs::is_directory(origem, ec)) return;
    // An earlier version linked the whole folder: the link gives way to a folder of its own.
    if (fs::is_symlink(intl, ec)) fs::remove(intl, ec);
    fs::create_directories(intl, ec);
    if (ec) recusa(raiz, "— não foi possível criar " + intl.string() + ": " + ec.message());
    for (const auto& e : fs::directory_iterator(origem, ec)) {
        const std::string nome = e.path().filename().string();
        std::error_code ec_arquivo;
        if (nome.find(".so") != std::string::npos && fs::is_regular_file(e.path(), ec_arquivo))
            copia(fs::canonical(e.path()), intl / nome, raiz);
        else
            liga(e.path(), intl / nome, raiz);
    }
    if (ec) recusa(raiz, "— não foi possível ler " + origem.string() + ": " + ec.message());
}

}  // namespace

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

fs::path constroi_raiz(const fs::path& pasta, const std::string& modo, const fs::path& instalada) {
    if (modo != "Super" && modo != "SuperClassic" && modo != "Classic")
        throw InternalError("configuração [banco] modo_motor inválida: " + modo +
                            " (use Super, SuperClassic ou Classic)");
    toma_posse(fs::absolute(pasta));
    // The engine compares module paths resolved through links: the root is named by its real path.
    const fs::path raiz = fs::canonical(fs::absolute(pasta));
    std::error_code ec;
    for (const char* nome : kLigados) {
        fs::path origem = instalada / nome;
        if (!fs::exists(origem, ec)) {
            // Debian keeps the character-set configuration with the engine's settings.
            origem = fs::path("/etc/firebird/3.0") / nome;
            if (!fs::exists(origem, ec)) continue;
        }
        liga(origem, raiz / nome, raiz);
    }
    prepara_intl(instalada, raiz);
    std::ostringstream conf;
    conf << kCabecalhoConf << ": the embedded engine's settings.\n"
         << "# Other programs opening the same database files must use a compatible mode\n"
         << "# (for example FIREBIRD=" << raiz.string() << " isql-fb ...).\n"
         << "ServerMode = " << modo << "\n"
         << "UdfAccess = None\n"
         << "RemoteBindAddress = localhost\n";
    const fs::path arquivo = raiz / "firebird.conf";
    if (le(arquivo) != conf.str()) {
        const fs::path temp = provisorio(arquivo);
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << conf.str();
            if (!out) recusa(raiz, "— não foi possível escrever " + temp.string());
        }
        substitui(temp, arquivo, raiz);
    }
    return raiz;
}

fs::path prepara_motor_embutido(const fs::path& pasta, const std::string& modo) {
    if (const char* atual = std::getenv("FIREBIRD"); atual && *atual) return {};
    const fs::path instalada = raiz_instalada();
    if (instalada.empty()) {
        if (modo != "Super" && modo != "SuperClassic" && modo != "Classic")
            throw InternalError("configuração [banco] modo_motor inválida: " + modo +
                                " (use Super, SuperClassic ou Classic)");
        return {};
    }
    const fs::path raiz = constroi_raiz(pasta, modo, instalada);
    ::setenv("FIREBIRD", raiz.c_str(), 1);
    return raiz;
}

void encerra_motor() {
    // Up to ten seconds for the engine's own threads (garbage collector, cache writer) to stop.
    if (fb_shutdown(10000, fb_shutrsn_app_stopped) != 0) registro::aviso("o motor Firebird não encerrou a tempo");
}

}  // namespace ondaria::fb
