#pragma once
// Small HTTP text helpers shared by the files of the web server (not for other layers).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondaria::detalhe {

/// Decodes %XX escapes (and "+" as a space when asked).
std::string decodifica(std::string_view s, bool mais_e_espaco);
/// The reason phrase of a status.
std::string_view razao(int status);
/// A cookie's value from the Cookie headers.
std::optional<std::string> le_cookie(const std::vector<std::pair<std::string, std::string>>& cabecalhos,
                                     std::string_view nome);

}  // namespace ondaria::detalhe
