// The run-time question dialog and the text prompt that handlers await.
#include "ui/pagina.hpp"
#include "ui/ui.hpp"

namespace ondaria::ui {

// The captions in legendas relabel buttons by position, and the callback receives the result when
// the dialog closes.
DialogoPergunta::DialogoPergunta(std::string titulo, std::string mensagem, int tipo, std::vector<BotaoDialogo> botoes,
                                 std::vector<std::string> legendas, std::function<void(int)> callback)
    : titulo(std::move(titulo)),
      mensagem(std::move(mensagem)),
      tipo(tipo),
      botoes(std::move(botoes)),
      legendas(std::move(legendas)),
      callback(std::move(callback)) {}

// Each button kind gets a default caption and modal result; any kind not listed becomes "Sair"
// with mrClose.
std::vector<DialogoPergunta::Botao> DialogoPergunta::Botoes() const {
    std::vector<Botao> r;
    size_t proxima = 0;
    for (const BotaoDialogo b : botoes) {
        Botao x;
        switch (b) {
            case mbYes:
                x = {"Sim", mrYes};
                break;
            case mbNo:
                x = {"Nao", mrNo};
                break;
            case mbOK:
                x = {"OK", mrOk};
                break;
            case mbRetry:
                x = {"Repetir", mrRetry};
                break;
            case mbCancel:
                x = {"Cancelar", mrCancel};
                break;
            case mbAbort:
                x = {"Abortar", mrAbort};
                break;
            case mbIgnore:
                x = {"Ignorar", mrIgnore};
                break;
            default:
                x = {"Sair", mrClose};
                break;
        }
        // Captions are taken in order, one per button. With three buttons and one caption, only
        // the first button is relabelled, and extra captions are ignored.
        if (proxima < legendas.size()) x.legenda = legendas[proxima++];
        r.push_back(std::move(x));
    }
    return r;
}

void DialogoPergunta::Fecha(int r) {
    // The result is stored before the callback runs, so the callback already sees it in resultado.
    resultado = r;
    if (callback) callback(r);
}

bool DialogoPergunta::await_ready() {
    // Without a current page nothing can be shown, so the dialog closes at once as mrCancel (its
    // callback still runs) and the handler does not suspend.
    if (Pagina::atual() != nullptr) return false;
    Fecha(mrCancel);
    return true;
}

void DialogoPergunta::await_suspend(std::coroutine_handle<> h) {
    Pagina::atual()->pede_dialogo(this, h);
}

bool PedeTexto::await_ready() {
    return Pagina::atual() == nullptr;
}

void PedeTexto::await_suspend(std::coroutine_handle<> h) {
    Pagina::atual()->pede_texto(this, h);
}

}  // namespace ondaria::ui
