#pragma once
// The server module: the one process-wide object of the web application. It holds the settings
// every session shares, sets the process-wide formats at creation, knows the pages shown when a
// session cannot go on, and hands every error that escapes a request to the error translation.

#include <array>
#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/u_configuracao.hpp"
#include "data/u_mensagens.hpp"
#include "data/valor.hpp"
#include "http/html.hpp"
#include "http/servidor.hpp"

namespace ondaria {

/// How much the server takes at once; beyond it a request is answered with status 503.
struct LimitesServidor {
    size_t MaxRequests = 500;      // requests in progress
    size_t MaxConnections = 1500;  // open connections
};

/// The texts the browser is shown by the frame itself.
struct MensagensServidor {
    std::string UnavailableErrMsg = "Servidor inativo tente mais tarde.";
    std::string LoadingMessage = "Carregando...";
    std::string InvalidSessionMessage = "Sessão inválida... tempo da sessão expirou.";
    std::string TerminateMessage = "Sessão da Web encerrada.";
};

/// What the page says while the connection to the server is lost.
struct RecuperacaoConexao {
    std::string ErrorMessage = "Erro de conexão";
    std::string RetryMessage = "Tentando conectar...";
};

/// The process-wide number and date formats (the data layer's conversions follow them; the
/// client-side masks and numeric inputs read them from here).
struct FormatosProcesso {
    char ThousandSeparator = 0;
    char DecimalSeparator = 0;
    int CurrencyDecimals = 0;
    std::string CurrencyString;
    char DateSeparator = 0;
    std::string ShortDateFormat, LongDateFormat;
    char TimeSeparator = 0;
    std::string TimeAMString, TimePMString;
    std::string ShortTimeFormat, LongTimeFormat;
    std::array<std::string, 12> ShortMonthNames, LongMonthNames;
};

class TUniServerModule {
public:
    std::string Title = "Velto Módulo Ondaria";
    std::chrono::milliseconds SessionTimeout{1800000};
    std::chrono::milliseconds AjaxTimeout{1800000};
    std::string TempFolder = "temp/";
    std::string BGColor = "#F6F6F6";
    std::string Favicon = "favicon.ico";
    std::string ExtLocale = "pt_PT";
    LimitesServidor ServerLimits;
    MensagensServidor ServerMessages;
    RecuperacaoConexao ConnectionFailureRecovery;
    /// The style sheets and scripts every page loads, in order (paths under the files folder).
    std::vector<std::string> CustomFiles = {"css/marvento.css",           "css/humane.css",
                                            "css/tooltipster.bundle.css", "js/jquery.js",
                                            "js/jquery.min.js",           "js/jquery.maskedinput.js",
                                            "js/humane.min.js",           "js/jquery.inputmask.min.js",
                                            "js/autoNumeric-1.9.35.js",   "js/tooltipster.bundle.min.js",
                                            "js/markerclusterer.js",      "js/markerwithlabel_packed.js"};
    /// Where the pictures of the session pages are served from (about2.png, close2.png, logo2.png).
    std::string EnderecoImagens = "/files/imgs/";

    FormatosProcesso FormatSettings;
    /// "DDMMHHNNSS" of the start, appended to the program's own style sheet and script so that
    /// browsers fetch them anew after every start.
    std::string VersaoStamp;
    /// The web framework's version text, for the main form's version label.
    std::string VersaoFramework;

    /// Creation, in order: formats, version stamp, the program's files appended to CustomFiles,
    /// the framework version. Runs once, before any session exists.
    void UniGUIServerModuleCreate(const DateTime& agora);
    /// The AJAX time-out of the mode and the process-wide formats; in design mode the browser is
    /// opened at the local address.
    void ConfiguraFormatos();

    /// An error that escaped a request: its translation is shown in the session that raised it
    /// (through the messenger installed for the request); the session goes on. Gives the
    /// translation, nullopt when there is nothing to show.
    std::optional<MensagemTraduzida> UniGUIServerModuleException(const std::exception& e);

    /// The page shown when an error ends what the browser was doing.
    Html pagina_excecao(std::string_view mensagem, std::string_view url) const;
    /// The page of an unknown or expired session.
    Html pagina_sessao_invalida(std::string_view url) const;
    /// The page of an ended session, with the reason (TerminateMessage or a refusal text).
    Html pagina_encerramento(std::string_view mensagem, std::string_view url) const;

private:
    enum class Figura { Aviso, Fechar };
    Html pagina(Figura figura, std::string_view cabeca, std::string_view mensagem, std::string_view url) const;
};

/// The process's server module.
TUniServerModule& UniServerModule();

/// The server's settings from the [servidor] ones, with the server module's limits, time-outs and
/// session pages where those leave a number out (call it after UniGUIServerModuleCreate).
ConfigServidor config_servidor(const AjustesServidor& s);
/// The session pages of the server module, for a server's settings.
PaginasSistema paginas_sistema();

/// Ends the request's session and answers the terminate page with the reason
/// (the server module's TerminateMessage for "Finalizar", or a refusal text); its "Reiniciar
/// Aplicação" opens url (the launch the session came from).
Resposta termina_sessao(Requisicao& req, std::string_view mensagem, std::string_view url = "/");

/// The address of a launch with these parameters ("/?tela=AGENDA"), to open it again.
std::string endereco_lancamento(const Parametros& parametros);

}  // namespace ondaria
