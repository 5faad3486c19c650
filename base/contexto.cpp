/*
 * Keeps, for each thread, a small list of type and pointer pairs plus a log tag. define and
 * procura scan that list; inicia snapshots it and termina restores the snapshot, so objects set
 * during a request vanish at its end and those set before any request stay. The pointers are not
 * owned here.
 */
#include "base/contexto.hpp"

#include <utility>
#include <vector>

namespace ondaria::contexto {

namespace {

struct Objeto {
    std::type_index tipo;
    void* ponteiro;
};

// A handful of types at most: a vector beats a map here.
struct Estado {
    bool ativo = false;
    std::string rotulo;
    std::vector<Objeto> objetos;
    std::vector<Objeto> antes;  // the objects when the request started
};

thread_local Estado t_estado;

}  // namespace

void* detalhe::procura(std::type_index tipo) {
    for (const Objeto& o : t_estado.objetos)
        if (o.tipo == tipo) return o.ponteiro;
    return nullptr;
}

// An existing type has its pointer replaced in place and the old one returned; a new type is
// appended and nullptr returned.
void* detalhe::define(std::type_index tipo, void* objeto) {
    for (Objeto& o : t_estado.objetos)
        if (o.tipo == tipo) return std::exchange(o.ponteiro, objeto);
    t_estado.objetos.push_back({tipo, objeto});
    return nullptr;
}

void inicia(std::string_view rotulo) {
    t_estado.rotulo = rotulo;
    // A nested start only updates the tag, so termina still restores the snapshot from the first
    // start.
    if (t_estado.ativo) return;
    t_estado.ativo = true;
    t_estado.antes = t_estado.objetos;
}

void termina() {
    if (!t_estado.ativo) return;
    t_estado.ativo = false;
    t_estado.rotulo.clear();
    t_estado.objetos = std::move(t_estado.antes);
    t_estado.antes.clear();
}

bool ativo() {
    return t_estado.ativo;
}

const std::string& rotulo_sessao() {
    return t_estado.rotulo;
}

}  // namespace ondaria::contexto
