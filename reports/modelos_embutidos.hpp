#pragma once
// The built-in report designs compiled into the program (reports/modelos/*.json).

#include <string_view>

namespace ondaria {

/// The template text of a built-in design by file name without extension
/// ("comprovante_agendamento"); throws std::out_of_range for an unknown name.
std::string_view modelo_embutido(std::string_view nome);

}  // namespace ondaria
