/*
 * Looks up a built-in report design's text by name. It scans a table defined elsewhere, compares
 * names exactly and throws std::out_of_range when no entry matches.
 */
#include "reports/modelos_embutidos.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace ondaria {

namespace detail {
extern const std::pair<std::string_view, std::string_view> kModelosEmbutidos[];
extern const int kNumModelosEmbutidos;
}  // namespace detail

std::string_view modelo_embutido(std::string_view nome) {
    for (int i = 0; i < detail::kNumModelosEmbutidos; ++i)
        if (detail::kModelosEmbutidos[i].first == nome) return detail::kModelosEmbutidos[i].second;
    throw std::out_of_range("no built-in report design \"" + std::string(nome) + "\"");
}

}  // namespace ondaria
