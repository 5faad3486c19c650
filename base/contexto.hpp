#pragma once
// The request being served on this thread: the session's log tag and the session's current
// objects (its main module, its page, its messenger), each kept under its type. A request sets
// them once, when it starts (the session runs its start hooks), and they go back to what they
// were when it ends; code below the session layer reads them without knowing the session.

#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace ondaria::contexto {

namespace detalhe {
void* procura(std::type_index tipo);
void* define(std::type_index tipo, void* objeto);
}  // namespace detalhe

/// Starts this thread's request: the session's log tag; objects defined until termina() are
/// the request's. Requests do not nest: a start inside one changes nothing but the tag.
void inicia(std::string_view rotulo_sessao);
/// Ends the request: the objects and the tag go back to what they were at its start.
void termina();
/// Whether a request is being served on this thread.
bool ativo();
/// The log tag of the session being served ("" outside a request).
const std::string& rotulo_sessao();

/// The current T of this thread (nullptr when none).
template <class T>
T* atual() {
    return static_cast<T*>(detalhe::procura(std::type_index(typeid(T))));
}

/// Makes objeto the current T of this thread; gives the previous one.
template <class T>
T* define(T* objeto) {
    return static_cast<T*>(detalhe::define(std::type_index(typeid(T)), objeto));
}

}  // namespace ondaria::contexto
