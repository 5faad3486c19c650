// The awaiters a handler suspends on: a question's answer, a modal form's close.
#include "base/registro.hpp"
#include "ui/pagina.hpp"
#include "ui/ui.hpp"

namespace ondaria::ui {

void retoma(std::coroutine_handle<> h) {
    // A finished coroutine has no resume point: resuming it would jump through a null frame.
    if (!h || h.done()) {
        registro::erro("ui: um manipulador em espera não pôde ser retomado");
        return;
    }
    h.resume();
}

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
