/*
 * Runs the two external report programs for the session. `getVUD2U` and `getSrvReports` each build
 * their parameters as JSON, encipher them (a repeating-key exclusive or for conversion, the text
 * cipher for the server) and hand the text to `roda`. `roda` chooses the working folder, sends the
 * text as one line on standard input and logs only the program's name, status and time. With
 * waiting it turns the program's result into one answer text. Without waiting it leaves the run to
 * a detached thread. The settings and keys are copied into `TclRep` when it is built, so later
 * changes to the settings do not reach an existing object.
 */
#include "reports/clSrvReports.hpp"

#include <thread>

#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/u_criptografa.hpp"
#include "reports/programa_externo.hpp"

namespace ondaria {

namespace fs = std::filesystem;

// The keys are written in insertion order, the order `ordered_json` keeps.
std::string JsonParametrosConversao(const ParametrosConversao& p) {
    nlohmann::ordered_json o;
    o["ArqOrigem"] = p.ArqOrigem;
    o["ArqDestino"] = p.ArqDestino;
    o["Tipo"] = TclRep::getTipo(p.Tipo);
    o["ArqPFX"] = p.ArqPFX;
    o["SenhaPFX"] = p.SenhaPFX;
    o["Sistema"] = "VeltoWEB";
    o["Usuario"] = p.Usuario;
    o["Protocolo"] = p.Protocolo;
    o["Nomes"] = p.Nomes;
    o["ArqBrasao"] = p.ArqBrasao;
    o["QRCODE"] = p.QRCODE;
    // JSON writes a back-slash of a path doubled, as the program expects.
    return nlohmann::ordered_json::array({o}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The key index wraps with `i % chave.size()`. With the key "AB", text bytes 0, 1 and 2 combine
// with 'A', 'B' and 'A'.
std::string CifraXorHex(std::string_view texto, std::string_view chave) {
    std::string bytes(texto.size(), '\0');
    for (size_t i = 0; i < texto.size(); ++i) bytes[i] = static_cast<char>(texto[i] ^ chave[i % chave.size()]);
    return para_hex(bytes, CaixaHex::Maiuscula);
}

std::string CifraParametrosServidor(const nlohmann::json& parametros, const std::string& chave) {
    // An object is wrapped in a one-element array, so the server always reads a list.
    const nlohmann::json lista = parametros.is_array() ? parametros : nlohmann::json::array({parametros});
    TEvCriptografa c(chave);
    c.SetText(lista.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return c.CriptoHex();
}

std::string LimpaCaminho(std::string caminho) {
    std::string r;
    r.reserve(caminho.size());
    for (char c : caminho)
        if (c != '"') r += c;
    // The prefix is stripped only at the very start of the text.
    if (r.rfind("\\\\?\\", 0) == 0) r.erase(0, 4);
    // Each match erases one back-slash, and the search goes on past the one left. A run of four
    // back-slashes therefore becomes two.
    for (size_t p = r.find("\\\\"); p != std::string::npos; p = r.find("\\\\", p + 1)) r.erase(p, 1);
    return r;
}

TclRep::TclRep(const Ajustes& ajustes) : m_relatorios(ajustes.relatorios), m_chaves(ajustes.cifra) {}

std::string TclRep::getTipo(int tipo) {
    static const char* const kTipos[] = {"DOC", "XLS", "TXT", "HTML", "PDF", "MERGE", "COMPRESS"};
    // Any value outside 0..6, negative ones included, gives the empty text.
    return tipo >= 0 && tipo < 7 ? kTipos[tipo] : "";
}

std::string TclRep::getVUD2U(const std::string& Caminho, const ParametrosConversao& Parametros, bool Esperar) {
    const std::string& programa = m_relatorios.programa_conversao;
    if (programa.empty()) return "Programa de conversão não configurado.";
    return roda(programa, Caminho, CifraXorHex(JsonParametrosConversao(Parametros), m_chaves.conversao), Esperar,
                "programa de conversão");
}

std::string TclRep::getSrvReports(const nlohmann::json& Parametros, bool Esperar) {
    const std::string& programa = m_relatorios.programa_servidor;
    if (programa.empty()) return "Servidor de relatórios não configurado.";
    // The folder is read from the first element of an array, or from the object itself. A missing
    // or non-text "caminho" leaves it empty, and `roda` then falls back to the program's own
    // folder.
    const nlohmann::json& primeiro = Parametros.is_array() && !Parametros.empty() ? Parametros[0] : Parametros;
    std::string caminho;
    if (primeiro.is_object())
        if (auto it = primeiro.find("caminho"); it != primeiro.end() && it->is_string())
            caminho = it->get<std::string>();
    return roda(programa, caminho, CifraParametrosServidor(Parametros, m_chaves.relatorios), Esperar,
                "servidor de relatórios");
}

std::string TclRep::roda(const std::string& programa, const std::string& caminho, std::string entrada, bool esperar,
                         std::string_view qual) {
    OpcoesPrograma op;
    // The parameters go on standard input, one line.
    op.entrada = std::move(entrada) + "\n";
    // The same limit applies with or without waiting.
    op.limite = std::chrono::milliseconds(m_relatorios.tempo_programa_ms);
    std::error_code ec;
    const fs::path pasta = LimpaCaminho(caminho);
    if (!pasta.empty() && fs::is_directory(pasta, ec))
        op.pasta = pasta;
    else if (fs::path(programa).has_parent_path())
        op.pasta = fs::path(programa).parent_path();

    // Only the program, its status and its time go to the log: never the parameters (they hold
    // passwords and a citizen's documents) nor what the program said.
    auto executa = [programa, op, nome = std::string(qual)]() -> ResultadoPrograma {
        const auto inicio = std::chrono::steady_clock::now();
        ResultadoPrograma r;
        try {
            r = ExecutaPrograma(programa, {}, op);
        } catch (const std::exception&) {
            registro::erro(nome + ": não foi possível executar " + programa);
            // The error is logged here and rethrown. The waiting path turns it into an answer
            // text; the detached thread swallows it.
            throw;
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
        if (r.tempo_esgotado)
            registro::aviso(nome + ": tempo esgotado após " + std::to_string(ms) + " ms; encerrado");
        else
            registro::info(nome + ": status " + std::to_string(r.status) + " em " + std::to_string(ms) + " ms");
        return r;
    };

    if (!esperar) {
        // The program goes on by itself; a thread of its own waits for it (and kills it at the
        // limit), so that no finished child is left unreaped.
        std::thread([executa] {
            try {
                executa();
            } catch (const std::exception&) {  // already logged
            }
        }).detach();
        // Without waiting the answer is empty: no status and no output reach the caller.
        return {};
    }

    ResultadoPrograma r;
    try {
        r = executa();
    } catch (const std::exception&) {
        // The answer is built only from the program's role, never from the exception's text.
        return "Não foi possível executar o " + std::string(qual) + ".";
    }
    if (r.tempo_esgotado)
        return "O " + std::string(qual) + " não terminou em " +
               std::to_string((m_relatorios.tempo_programa_ms + 999) / 1000) + " s e foi encerrado.";
    const std::string saida = apara(r.saida);
    // The timeout is checked before this, so a killed program reports the time limit, not an
    // interruption.
    if (!r.terminou) return "O " + std::string(qual) + " foi interrompido.";
    if (r.status != 0) return "O " + std::string(qual) + " terminou com o código " + std::to_string(r.status) + ".";
    // Any output that begins with "OK" in any case, such as "ok: done", becomes exactly
    // `kRespostaOk`. Other output is passed back trimmed.
    if (maiusculas(saida).rfind("OK", 0) == 0) return std::string(kRespostaOk);
    return saida;
}

}  // namespace ondaria
