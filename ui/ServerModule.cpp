/*
 * Builds and serves the one process-wide server module. Creation picks the AJAX time-out by mode,
 * fills the number and date formats, stamps the program's own style sheet and script, and records
 * the framework version. An error that escapes a request is translated and shown by
 * UniGUIServerModuleException. One private builder makes the session pages. paginas_sistema wraps
 * those pages as callbacks for the server, and config_servidor reads the range-checked [servidor]
 * settings, taking some defaults from the module, so creation has to run first.
 */
#include "ui/ServerModule.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <restinio/version.hpp>

#include "base/erros.hpp"
#include "data/u_trata_erros.hpp"

namespace ondaria {

namespace {

// Opens the desktop's browser when there is one; a server without a desktop just goes on.
void abre_navegador(const std::string& url) {
    // Only these three fixed folders are searched for xdg-open; when none has it, nothing runs and
    // no error is raised.
    for (const char* pasta : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (std::filesystem::exists(std::string(pasta) + "xdg-open")) {
            // The trailing & puts the command in the background so std::system returns without
            // waiting for the browser, and both output streams are discarded.
            const std::string cmd = "xdg-open '" + url + "' >/dev/null 2>&1 &";
            // The return code is dropped on purpose: a browser that fails to open must not stop
            // the server.
            const int rc = std::system(cmd.c_str());
            (void)rc;
            return;
        }
    }
}

}  // namespace

// A function-local static, so the module is built on the first call and every later call returns
// that same object.
TUniServerModule& UniServerModule() {
    static TUniServerModule modulo;
    return modulo;
}

void TUniServerModule::ConfiguraFormatos() {
    if (modo_design()) {
        // Design mode waits 1800000 ms (30 minutes) for an AJAX answer, against 30000 ms (30 s)
        // otherwise, and it also opens the local address on port 8077.
        AjaxTimeout = std::chrono::milliseconds(1800000);
        abre_navegador("http://localhost:8077/");
    } else {
        AjaxTimeout = std::chrono::milliseconds(30000);
    }

    // The formats are filled in a local and moved in at the end, so FormatSettings changes in a
    // single assignment.
    FormatosProcesso f;
    f.ThousandSeparator = '.';
    f.DecimalSeparator = ',';
    f.CurrencyDecimals = 2;
    f.CurrencyString = "R$ ";
    f.DateSeparator = '/';
    f.ShortDateFormat = "dd/mm/yyyy";
    f.LongDateFormat = "dd/mm/yyyy";
    f.TimeSeparator = ':';
    f.TimeAMString = "AM";
    f.TimePMString = "PM";
    f.ShortTimeFormat = "hh:mm";
    f.LongTimeFormat = "hh:mm:ss";
    // The data layer's month names are the ones the formats prescribe; taking them from there
    // keeps a single source for every conversion of the program.
    for (int m = 1; m <= 12; ++m) {
        // Month m goes to index m - 1, so January (m = 1) lands at index 0 of both arrays.
        f.ShortMonthNames[m - 1] = std::string(mes_abreviado(m));
        f.LongMonthNames[m - 1] = std::string(mes_extenso(m));
    }
    FormatSettings = std::move(f);
}

void TUniServerModule::UniGUIServerModuleCreate(const DateTime& agora) {
    ConfiguraFormatos();
    // The stamp is appended as ?v= only to marvento.css and marvento.js, so just those two URLs
    // change from one start to the next.
    VersaoStamp = format_datetime(agora, "DDMMHHNNSS");
    // Appended after the design-time entries, which stay ahead of these.
    for (std::string arquivo :
         {"css/marvento.css?v=" + VersaoStamp, std::string("css/humane.css"), std::string("css/tooltipster.bundle.css"),
          std::string("js/jquery.js"), std::string("js/jquery.min.js"), std::string("js/jquery.maskedinput.js"),
          std::string("js/humane.min.js"), std::string("js/jquery.inputmask.min.js"),
          std::string("js/autoNumeric-1.9.35.js"), std::string("js/tooltipster.bundle.min.js"),
          "js/marvento.js?v=" + VersaoStamp})
        CustomFiles.push_back(std::move(arquivo));
    // Built from the RESTinio header macros as "RESTinio major.minor.patch", so it names the
    // library this binary was compiled against.
    VersaoFramework = "RESTinio " + std::to_string(RESTINIO_VERSION_MAJOR) + "." +
                      std::to_string(RESTINIO_VERSION_MINOR) + "." + std::to_string(RESTINIO_VERSION_PATCH);
}

std::optional<MensagemTraduzida> TUniServerModule::UniGUIServerModuleException(const std::exception& e) {
    std::optional<MensagemTraduzida> m;
    try {
        // TraduzErro may itself throw; the catch below falls back to the raw e.what() shown as an
        // error.
        m = TraduzErro(e);
    } catch (...) {
        // The translation must never be what brings the request down.
        m = MensagemTraduzida{e.what(), mtErro};
    }
    // A nullopt translation shows no message, and paginas_sistema then answers no error page
    // either.
    if (m) Mensagem(m->texto, m->tipo);
    return m;
}

Html TUniServerModule::pagina(Figura figura, std::string_view cabeca, std::string_view mensagem,
                              std::string_view url) const {
    // Presentational attributes instead of style attributes: the security policy forbids
    // inline styles, and these pages must render even when no style sheet loads.
    const auto paragrafo = [](HtmlWriter& w, std::string_view texto) {
        // Each open is matched by a close: the text closes font, then p.
        w.open("p").attr("align", "center").open("font").attr("face", "Segoe UI").attr("color", "white");
        w.text(texto).close().close();
    };
    const auto imagem = [&](HtmlWriter& w, std::string_view arquivo) {
        // The figura class is what the style rule hides under 600 px, so both pictures drop out on
        // a phone.
        w.open("td").attr("width", "126").attr("class", "figura");
        w.open("img").attr("src", EnderecoImagens + std::string(arquivo)).attr("width", "126");
        w.attr("height", "126").attr("align", "left").attr("alt", "").close();
        w.close();
    };

    // The writer nests: every open() must be balanced by a close() in the right order, or later
    // elements land inside the wrong parent.
    HtmlWriter w;
    w.doctype().open("html").attr("lang", "pt-BR");
    w.open("head").open("meta").attr("charset", "utf-8").close();
    w.open("meta").attr("name", "viewport").attr("content", "width=device-width, initial-scale=1").close();
    // The 800 px frame narrows to a phone's width (its pictures give way first).
    w.element("style", "table{max-width:100%}@media (max-width:600px){td.figura{display:none}}h1{margin:0}");
    w.element("title", Title);
    // The portal's icon, so that the browser does not ask for a /favicon.ico that is not there.
    w.open("link").attr("rel", "icon").attr("href", EnderecoImagens + "logo2.png").close();
    w.close();  // head
    w.open("body").attr("bgcolor", "white").open("main");
    w.open("table").attr("align", "center").attr("width", "800").attr("border", "0").attr("cellspacing", "0");
    w.attr("cellpadding", "0").attr("bgcolor", "#006060").open("tr");
    // Aviso shows about2.png and Fechar shows close2.png; the logo on the right is the same for
    // every page.
    imagem(w, figura == Figura::Aviso ? "about2.png" : "close2.png");
    w.open("td");
    paragrafo(w, cabeca);
    paragrafo(w, mensagem);
    w.open("p").attr("align", "center").open("font").attr("face", "Segoe UI").attr("color", "white");
    // The restart link points at url and carries its own white font, because links do not take the
    // color of the font around them.
    w.open("a").attr("href", url).open("font").attr("color", "white").text("Reiniciar Aplicação").close().close();
    w.close().close();
    w.open("h1").attr("align", "center").open("font").attr("face", "Segoe UI").attr("color", "white").attr("size", "4");
    // The four closes end i, b, font and h1, in that order.
    w.open("b").open("i").text("Módulo Ondaria").close().close().close().close();
    paragrafo(w, "");
    // Closes the text cell, so the logo below becomes the third cell of the same row.
    w.close();
    imagem(w, "logo2.png");
    return w.fragment();
}

Html TUniServerModule::pagina_excecao(std::string_view mensagem, std::string_view url) const {
    // Only the heading is fixed; mensagem is the translated error text.
    return pagina(Figura::Aviso, "Uma exceção ocorreu no aplicativo:", mensagem, url);
}

Html TUniServerModule::pagina_sessao_invalida(std::string_view url) const {
    // No heading; the text is the module's InvalidSessionMessage.
    return pagina(Figura::Aviso, "", ServerMessages.InvalidSessionMessage, url);
}

Html TUniServerModule::pagina_encerramento(std::string_view mensagem, std::string_view url) const {
    // The only page that uses the Fechar picture.
    return pagina(Figura::Fechar, "", mensagem, url);
}

namespace {
// Accepts exactly S, s, 1, true and TRUE; anything else, such as "True", "yes" or an empty value,
// counts as off.
bool liga(const std::string& v) {
    return v == "S" || v == "s" || v == "1" || v == "true" || v == "TRUE";
}
}  // namespace

ConfigServidor config_servidor(const Configuracao& cfg) {
    const TUniServerModule& mod = UniServerModule();
    ConfigServidor c;
    // The bounds are inclusive and a default that is outside them throws too. For example, porta =
    // 70000 throws InternalError, while 65535 passes.
    const auto inteiro = [&](const char* chave, long long padrao, long long minimo, long long maximo) {
        const long long v = cfg.le_inteiro("servidor", chave, padrao);
        if (v < minimo || v > maximo)
            throw InternalError(std::string("configuração [servidor] ") + chave +
                                " fora do intervalo: " + std::to_string(v));
        return v;
    };
    c.endereco = cfg.le("servidor", "endereco", c.endereco);
    c.porta = static_cast<uint16_t>(inteiro("porta", c.porta, 0, 65535));
    c.threads = static_cast<unsigned>(inteiro("threads", 0, 0, 1024));
    c.pasta_web = cfg.le("servidor", "web", c.pasta_web.string());
    c.pasta_temp = cfg.le("servidor", "temp", c.pasta_temp.string());
    c.tls = liga(cfg.le("servidor", "tls", "N"));
    // An empty value passes. Non-ASCII letters fail because their bytes are not in the set, so
    // "nó" throws.
    c.no = cfg.le("servidor", "no", "");
    if (c.no.size() > 32 ||
        c.no.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") != std::string::npos)
        throw InternalError("configuração [servidor] no: só letras, dígitos, \"-\" e \"_\", até 32: " + c.no);
    c.proxies = ProxiesConfiaveis::de_texto(cfg.le("servidor", "proxies_confiaveis", ""));
    // Defaults to the module's SessionTimeout (1800000 ms) and accepts no less than 1000 ms.
    c.tempo_sessao = std::chrono::milliseconds(inteiro("tempo_sessao_ms", mod.SessionTimeout.count(), 1000, 1LL << 40));
    c.intervalo_varredura = std::chrono::milliseconds(inteiro("varredura_ms", 60000, 100, 1LL << 40));
    // Defaults to the AjaxTimeout that ConfiguraFormatos chose for the mode, which is why this
    // must run after creation.
    c.tempo_requisicao =
        std::chrono::milliseconds(inteiro("tempo_requisicao_ms", mod.AjaxTimeout.count(), 100, 1LL << 40));
    // With no setting, the module's limits apply: 1500 connections and 500 requests.
    c.max_conexoes = static_cast<size_t>(inteiro("max_conexoes", mod.ServerLimits.MaxConnections, 1, 1LL << 30));
    c.max_requisicoes = static_cast<size_t>(inteiro("max_requisicoes", mod.ServerLimits.MaxRequests, 1, 1LL << 30));
    c.threads_io = static_cast<unsigned>(inteiro("threads_io", 0, 0, 1024));
    c.max_corpo = static_cast<size_t>(inteiro("max_corpo", c.max_corpo, 1024, 1LL << 34));
    c.max_alvo = static_cast<size_t>(inteiro("max_alvo", c.max_alvo, 256, 1 << 20));
    c.max_cabecalhos = static_cast<size_t>(inteiro("max_cabecalhos", c.max_cabecalhos, 1024, 1 << 24));
    c.tempo_cabecalhos =
        std::chrono::milliseconds(inteiro("tempo_cabecalhos_ms", c.tempo_cabecalhos.count(), 100, 1LL << 40));
    c.tempo_corpo = std::chrono::milliseconds(inteiro("tempo_corpo_ms", c.tempo_corpo.count(), 100, 1LL << 40));
    c.max_conexoes_endereco =
        static_cast<size_t>(inteiro("max_conexoes_endereco", c.max_conexoes_endereco, 0, 1LL << 30));
    c.max_sessoes = static_cast<size_t>(inteiro("max_sessoes", c.max_sessoes, 0, 1LL << 30));
    c.max_sessoes_endereco = static_cast<size_t>(inteiro("max_sessoes_endereco", c.max_sessoes_endereco, 0, 1LL << 30));
    c.paginas = paginas_sistema();
    return c;
}

PaginasSistema paginas_sistema() {
    PaginasSistema p;
    // Each callback looks up UniServerModule() when it is called, so it sees the module as it is
    // at that moment rather than when the settings were built.
    p.sessao_invalida = [](std::string_view url) { return UniServerModule().pagina_sessao_invalida(url); };
    p.encerramento = [](std::string_view mensagem, std::string_view url) {
        return UniServerModule().pagina_encerramento(mensagem, url);
    };
    p.erro = [](const std::exception& e) -> std::optional<Html> {
        const auto traducao = UniServerModule().UniGUIServerModuleException(e);
        if (!traducao) return std::nullopt;
        // The translated text goes on an exception page whose restart link always opens "/".
        return UniServerModule().pagina_excecao(traducao->texto, "/");
    };
    p.indisponivel = UniServerModule().ServerMessages.UnavailableErrMsg;
    p.encerrada = UniServerModule().ServerMessages.TerminateMessage;
    return p;
}

Resposta termina_sessao(Requisicao& req, std::string_view mensagem, std::string_view url) {
    // The session is ended before the page is built, so the answer never depends on that session
    // still being alive.
    req.sessao().encerra();
    return pagina_inteira(req, UniServerModule().pagina_encerramento(mensagem, url));
}

std::string endereco_lancamento(const Parametros& parametros) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Keeps the unreserved characters (letters, digits, - _ . ~ in the C locale) and turns every
    // other byte into %XX with uppercase hex. For example, a space becomes %20 and the UTF-8 "é"
    // becomes %C3%A9.
    const auto codifica = [](std::string& r, std::string_view s) {
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                r += static_cast<char>(c);
            } else {
                r += '%';
                r += kHex[c >> 4];
                r += kHex[c & 0x0F];
            }
        }
    };
    std::string r = "/";
    for (const auto& [nome, valor] : parametros.todos()) {
        // r starts as "/", so its size is 1 only before the first parameter: that one gets '?' and
        // the rest get '&'. With no parameters the result is just "/".
        r += r.size() == 1 ? '?' : '&';
        codifica(r, nome);
        r += '=';
        codifica(r, valor);
    }
    return r;
}

}  // namespace ondaria
