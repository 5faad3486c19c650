#include "base/contexto.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "base/erros.hpp"

namespace ondaria::contexto {

namespace {

struct Objeto {
    const std::type_info* tipo;
    void* ponteiro;
};

constexpr size_t kMaxObjetos = 16;  // a handful of types at most: an array beats a map here
constexpr size_t kMaxRotulo = 32;

// Trivially destructible on purpose: a static destroyed after this thread's thread-locals (a
// session ended at exit) still finds a valid, empty state instead of freed memory.
struct Estado {
    bool ativo = false;
    char rotulo[kMaxRotulo + 1] = {};
    size_t n = 0, n_antes = 0;
    Objeto objetos[kMaxObjetos];
    Objeto antes[kMaxObjetos];  // the objects when the request started
};
static_assert(std::is_trivially_destructible_v<Estado>);

thread_local Estado t_estado;

}  // namespace

void* detalhe::procura(std::type_index tipo) {
    for (size_t i = 0; i < t_estado.n; ++i)
        if (std::type_index(*t_estado.objetos[i].tipo) == tipo) return t_estado.objetos[i].ponteiro;
    return nullptr;
}

void* detalhe::define(const std::type_info& tipo, void* objeto) {
    for (size_t i = 0; i < t_estado.n; ++i)
        if (*t_estado.objetos[i].tipo == tipo) return std::exchange(t_estado.objetos[i].ponteiro, objeto);
    if (t_estado.n == kMaxObjetos) throw InternalError("contexto da requisição: tipos demais");
    t_estado.objetos[t_estado.n++] = {&tipo, objeto};
    return nullptr;
}

void inicia(std::string_view rotulo) {
    const size_t n = std::min(rotulo.size(), kMaxRotulo);
    std::copy_n(rotulo.data(), n, t_estado.rotulo);
    t_estado.rotulo[n] = '\0';
    if (t_estado.ativo) return;
    t_estado.ativo = true;
    std::copy_n(t_estado.objetos, t_estado.n, t_estado.antes);
    t_estado.n_antes = t_estado.n;
}

void termina() {
    if (!t_estado.ativo) return;
    t_estado.ativo = false;
    t_estado.rotulo[0] = '\0';
    std::copy_n(t_estado.antes, t_estado.n_antes, t_estado.objetos);
    t_estado.n = std::exchange(t_estado.n_antes, 0);
}

bool ativo() {
    return t_estado.ativo;
}

std::string_view rotulo_sessao() {
    return t_estado.rotulo;
}

}  // namespace ondaria::contexto
