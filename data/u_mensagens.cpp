/*
 * Routes user messages and notifications to the Mensageiro set in the current context, and builds
 * the script text for humane toast notifications. Mensagem and Notifica do nothing when no
 * Mensageiro is set, so define_mensageiro must run before them for a message to reach a screen.
 * texto_js escapes the text so that it can sit inside a double-quoted script string.
 */
#include "data/u_mensagens.hpp"

#include "base/contexto.hpp"

namespace ondaria {

namespace {

std::string texto_js(const std::string& texto) {
    std::string out;
    out.reserve(texto.size() + 8);
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        switch (c) {
            case '"':
                // A double quote becomes the &quot; entity instead of a backslash escape; either
                // way, it cannot end the quoted string the text is placed in.
                out += "&quot;";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '<':
                // Only '<' followed by '/' gains a backslash, so "</script>" becomes "<\/script>"
                // and cannot close the surrounding script element.
                out += texto.compare(i, 2, "</") == 0 ? "<\\" : "<";
                break;
            default:
                // U+2028 and U+2029 end a line inside a script string in older engines.
                if (c == '\xE2' && i + 2 < texto.size() && texto[i + 1] == '\x80' &&
                    (texto[i + 2] == '\xA8' || texto[i + 2] == '\xA9')) {
                    out += texto[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                    // Skips the two continuation bytes, which the escape already stands for.
                    i += 2;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace

Mensageiro* mensageiro_atual() {
    return contexto::atual<Mensageiro>();
}

Mensageiro* define_mensageiro(Mensageiro* m) {
    return contexto::define<Mensageiro>(m);
}

void Mensagem(const std::string& texto, int tipo) {
    if (Mensageiro* m = mensageiro_atual()) m->mensagem(texto, tipo);
}

void Notifica(const std::string& texto, int tipo, int tempo_ms, bool espera_movimento, bool fecha_clique) {
    if (Mensageiro* m = mensageiro_atual()) m->notifica(texto, tipo, tempo_ms, espera_movimento, fecha_clique);
}

std::string_view icone_mensagem(int tipo) {
    switch (tipo) {
        case mtAlerta:
            return "ialert.png";
        case mtErro:
            return "ierro.png";
        case mtInfo:
            return "iinfo.png";
        case mtAjuda:
            return "ihelp.png";
        default:
            return {};
    }
}

std::string script_notifica(const std::string& texto, int tipo, int tempo_ms, bool espera_movimento,
                            bool fecha_clique) {
    // The settings are emitted before the call so that they apply to this notification; for
    // example, ntErro with 3000 ms, false and true gives
    // humane.timeout=3000;humane.waitForMove=false;humane.clickToClose=true;humane.error("...");
    std::string s = "humane.timeout=" + std::to_string(tempo_ms) + ";";
    s += std::string("humane.waitForMove=") + (espera_movimento ? "true" : "false") + ";";
    s += std::string("humane.clickToClose=") + (fecha_clique ? "true" : "false") + ";";
    const char* chamada = nullptr;
    switch (tipo) {
        case ntSucesso:
            chamada = "humane.success";
            break;
        case ntErro:
            chamada = "humane.error";
            break;
        case ntInfo:
            chamada = "humane.info";
            break;
        case ntLog:
            chamada = "humane.log";
            break;
        default:
            return s;  // an unknown kind only changes the settings
    }
    s += std::string(chamada) + "(\"" + texto_js(texto) + "\");";
    return s;
}

}  // namespace ondaria
