#pragma once
// The program's log: one line per event on the standard error, with the time, the level, the
// short tag of the session being served on the thread (never its id; see contexto.hpp) and the
// text. Texts never carry a secret or a citizen's data; line breaks inside a text are written as
// "\n", so that one event is always one line.

#include <string>
#include <string_view>

#include "base/contexto.hpp"

namespace ondaria::registro {

enum class Nivel { Depuracao = 0, Info = 1, Aviso = 2, Erro = 3 };

/// Events below this level are not written (default Info). Set once at start.
void define_nivel(Nivel n);
Nivel nivel();
/// Reads "depuracao", "info", "aviso" or "erro" (also "debug", "warn", "error"), any case.
bool nivel_de_texto(std::string_view texto, Nivel& nivel);

/// Where lines go (the standard error by default); tests read them back. Set once at start.
using Saida = void (*)(std::string_view linha);
void define_saida(Saida s);

/// Writes one event.
void escreve(Nivel n, std::string_view texto);

inline void depuracao(std::string_view t) {
    if (nivel() <= Nivel::Depuracao) escreve(Nivel::Depuracao, t);
}
inline void info(std::string_view t) {
    escreve(Nivel::Info, t);
}
inline void aviso(std::string_view t) {
    escreve(Nivel::Aviso, t);
}
inline void erro(std::string_view t) {
    escreve(Nivel::Erro, t);
}

/// Eight hex digits of a hash of the session id: enough to tell sessions apart in the log, of
/// no use for reaching one.
std::string rotulo_sessao(std::string_view id_sessao);

}  // namespace ondaria::registro
