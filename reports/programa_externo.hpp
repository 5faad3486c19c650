#pragma once
// Running an outside program (the archiver, the report converters): an argument list handed
// straight to the program (no command interpreter), what it must read given on its standard
// input (passwords, parameters: never on the command line, where any user of the machine can
// read them), its output captured, and a time limit after which it is killed.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ondaria {

struct ResultadoPrograma {
    /// The program ran to its end by itself (not killed, not failed to start).
    bool terminou = false;
    /// Its exit status when it terminated; -1 otherwise.
    int status = -1;
    /// Killed because it ran past the time limit.
    bool tempo_esgotado = false;
    /// Its standard output and error, together (at most the limit given; the rest is dropped).
    std::string saida;
    /// Exit status 0.
    bool ok() const { return terminou && status == 0; }
};

struct OpcoesPrograma {
    /// Written to the program's standard input, which is then closed.
    std::string entrada;
    /// Working folder (empty: the server's).
    std::filesystem::path pasta;
    std::chrono::milliseconds limite{60000};
    size_t max_saida = 1 << 20;
};

/// Runs programa (a path, or a name looked up on the standard program folders) with the
/// arguments. The program gets a small environment of its own (PATH and a UTF-8 locale), so
/// nothing of the server's environment reaches it. Throws std::runtime_error when it cannot be
/// started at all.
ResultadoPrograma ExecutaPrograma(const std::string& programa, const std::vector<std::string>& argumentos,
                                  const OpcoesPrograma& opcoes = {});

}  // namespace ondaria
