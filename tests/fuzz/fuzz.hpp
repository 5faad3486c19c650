#pragma once
// What the fuzz targets share: the input as text, and a failed property that stops the run with
// the input saved (libFuzzer writes it out when the program aborts).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ondaria::fuzz {

inline std::string texto(const uint8_t* dados, size_t n) {
    return std::string(reinterpret_cast<const char*>(dados), n);
}

/// A property that does not hold: says which and aborts.
[[noreturn]] inline void falha(std::string_view o_que) {
    std::fprintf(stderr, "propriedade violada: %.*s\n", static_cast<int>(o_que.size()), o_que.data());
    std::abort();
}

inline void exige(bool condicao, std::string_view o_que) {
    if (!condicao) falha(o_que);
}

}  // namespace ondaria::fuzz
