#pragma once
// Settings: a small ini reader, and the program's own settings file with environment overrides
// (ONDARIA_<SECTION>_<KEY>, upper case). Secrets live here, never in code.

#include <map>
#include <optional>
#include <string>

namespace ondaria {

/// Whether a ";" or "#" after a blank ends a value (our own settings file), or belongs to it
/// (Config.ini, which the main system reads and writes without such comments).
enum class ComentarioNaLinha { Nao, Sim };

/// An ini file: sections and keys compared in any case; values trimmed; a leading UTF-8
/// byte-order mark skipped.
class ArquivoIni {
public:
    static ArquivoIni de_texto(const std::string& texto, ComentarioNaLinha comentarios = ComentarioNaLinha::Nao);
    /// Reads a file; a missing file gives an empty ini.
    static ArquivoIni de_arquivo(const std::string& caminho, ComentarioNaLinha comentarios = ComentarioNaLinha::Nao);
    std::optional<std::string> le(const std::string& secao, const std::string& chave) const;
    std::string le(const std::string& secao, const std::string& chave, const std::string& padrao) const;

private:
    std::map<std::string, std::string> m_valores;  // "SECAO\x01CHAVE" in upper case
};

/// True when the process runs in design mode (first argument "design").
bool modo_design();
void define_modo_design(bool d);

/// [relatorios] The layout manager's settings.
struct AjustesRelatorios {
    /// gerenciador_layout: operators launched by the main system may open the layout manager.
    bool gerenciador_layout = false;
    /// endereco_designer: where the desktop layout designer's installer is downloaded (empty:
    /// the manager offers no download link).
    std::string endereco_designer;
};
const AjustesRelatorios& ajustes_relatorios();
void define_ajustes_relatorios(AjustesRelatorios a);

/// The program's settings: the file named by ONDARIA_CONFIG (default "ondaria.ini" in the working
/// folder), each key overridable by the environment.
class Configuracao {
public:
    explicit Configuracao(ArquivoIni ini = {}) : m_ini(std::move(ini)) {}
    static Configuracao carrega();
    std::string le(const std::string& secao, const std::string& chave, const std::string& padrao) const;
    long long le_inteiro(const std::string& secao, const std::string& chave, long long padrao) const;
    /// Applies the database credentials and the cipher keys to the process.
    void aplica() const;

private:
    ArquivoIni m_ini;
};

}  // namespace ondaria
