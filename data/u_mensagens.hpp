#pragma once
// What a session shows the citizen: message boxes, confirmations and notifications.
// The data layer only describes them; the web layer renders them in the browser.

#include <string>
#include <string_view>

namespace ondaria {

/// Message kinds: 0 alert, 1 error, 2 information, 3 help / question.
enum TipoMensagem : int { mtAlerta = 0, mtErro = 1, mtInfo = 2, mtAjuda = 3 };

/// Notification kinds: 0 success, 1 error, 2 information, 3 plain.
enum TipoNotificacao : int { ntSucesso = 0, ntErro = 1, ntInfo = 2, ntLog = 3 };

/// Modal results of a confirmation.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8
};

struct MensagemTraduzida {
    std::string texto;
    int tipo = mtErro;
    bool operator==(const MensagemTraduzida&) const = default;
};

/// The session side of the messages. The web frame installs one per request; without one
/// (no active session) the calls do nothing.
class Mensageiro {
public:
    virtual ~Mensageiro() = default;
    virtual void mensagem(const std::string& texto, int tipo) = 0;
    virtual void notifica(const std::string& texto, int tipo, int tempo_ms, bool espera_movimento,
                          bool fecha_clique) = 0;
};

/// The messenger of the request running on this thread, or nullptr (kept in the thread's
/// request context, base/contexto.hpp).
Mensageiro* mensageiro_atual();
/// Installs the messenger for this thread (nullptr removes it); returns the previous one. The
/// end of the current request puts the previous one back.
Mensageiro* define_mensageiro(Mensageiro* m);

/// Shows a message box in the current session; nothing outside a session.
void Mensagem(const std::string& texto, int tipo);
/// Shows a transient notification in the current session; nothing outside a session.
void Notifica(const std::string& texto, int tipo, int tempo_ms, bool espera_movimento = false,
              bool fecha_clique = false);

/// Icon file of a message kind ("ialert.png", "ierro.png", "iinfo.png", "ihelp.png"); empty for others.
std::string_view icone_mensagem(int tipo);
/// The client scripts of a notification: the humane settings and the call for its kind, the text
/// written as a JavaScript string.
std::string script_notifica(const std::string& texto, int tipo, int tempo_ms, bool espera_movimento, bool fecha_clique);

}  // namespace ondaria
