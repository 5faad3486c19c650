// The awaiters a handler suspends on: a question's answer, a modal form's close.
#include "ui/pagina.hpp"
#include "ui/ui.hpp"

namespace ondaria::ui {

// --- Questions -----------------------------------------------------------------------------------

bool EsperaFechar::await_ready() const {
    return !formulario.Showing() || Pagina::atual() == nullptr;
}

bool MensagemConfirma::await_ready() {
    return Pagina::atual() == nullptr;
}

void MensagemConfirma::await_suspend(std::coroutine_handle<> h) {
    Pagina::atual()->pede_confirmacao(this, h);
}

}  // namespace ondaria::ui
