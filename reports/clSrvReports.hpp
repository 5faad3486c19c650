#pragma once
// The external report programs: the conversion program, which turns a server report's PDF into
// a .doc, .xls, .txt or .html file, and the report server. Both are executables named by the
// installation's settings, run with an argument list (no command interpreter), their parameters
// on standard input (never on the command line, where any user of the machine can read them),
// under a time limit. An answer counts only when the program ends by itself with status 0 and
// says "OK".

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "data/u_configuracao.hpp"

namespace ondaria {

/// The parameters of one conversion.
struct ParametrosConversao {
    std::string ArqOrigem, ArqDestino;
    /// Export kind 0 to 6 (TclRep::getTipo names it).
    int Tipo = 0;
    std::string ArqPFX, SenhaPFX;
    /// The session's US_CODIGO.
    std::string Usuario;
    std::string Protocolo, Nomes, ArqBrasao, QRCODE;
};

/// The conversion program's parameters: a JSON array holding one object, its members in the
/// order the program reads them (Sistema is always "VeltoWEB").
std::string JsonParametrosConversao(const ParametrosConversao& p);
/// Each byte of the text combined by exclusive or with the key's byte at the same position
/// (the key repeats), written as upper-case hexadecimal, two digits per byte. The key must not
/// be empty.
std::string CifraXorHex(std::string_view texto, std::string_view chave);
/// The report server's parameters: the JSON array (an object is put in one) enciphered with the
/// text cipher under the key and written as hexadecimal.
std::string CifraParametrosServidor(const nlohmann::json& parametros, const std::string& chave);
/// A folder as the main system writes it: double quotes and a leading long-path prefix ("\\?\")
/// removed, doubled back-slashes made single.
std::string LimpaCaminho(std::string caminho);

/// What the answer of a program that ran was: "OK", or what went wrong.
inline constexpr std::string_view kRespostaOk = "OK";

/// The calls to the external report programs, with the installation's programs, keys and time
/// limit.
class TclRep {
public:
    explicit TclRep(const Ajustes& ajustes = ondaria::ajustes());

    /// The export kind's name: 0 "DOC", 1 "XLS", 2 "TXT", 3 "HTML", 4 "PDF", 5 "MERGE",
    /// 6 "COMPRESS"; empty outside them.
    static std::string getTipo(int tipo);

    /// Whether the conversion program is configured.
    bool TemConversao() const { return !m_relatorios.programa_conversao.empty(); }
    bool TemServidor() const { return !m_relatorios.programa_servidor.empty(); }

    /// Runs the conversion program in the folder Caminho (cleaned; when it is no folder, the
    /// program's own), its parameters enciphered on standard input. With Esperar the call waits
    /// for the program and answers "OK" when it ended with status 0 and its trimmed output, in
    /// upper case, begins with "OK"; otherwise a text saying what happened (the program's trimmed
    /// output, its status, the time limit). Without Esperar the program goes on by itself
    /// (still killed at the time limit) and the answer is empty.
    std::string getVUD2U(const std::string& Caminho, const ParametrosConversao& Parametros, bool Esperar);
    /// Runs the report server the same way with the parameters enciphered by the text cipher; its
    /// folder is the parameters' "caminho".
    std::string getSrvReports(const nlohmann::json& Parametros, bool Esperar);

private:
    std::string roda(const std::string& programa, const std::string& caminho, std::string entrada, bool esperar,
                     std::string_view qual);
    // Copies: a call may outlive the settings object it was made with.
    AjustesRelatorios m_relatorios;
    ChavesCifra m_chaves;
};

}  // namespace ondaria
