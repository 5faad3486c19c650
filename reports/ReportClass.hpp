#pragma once
// The session's report object: loads the installation's stored layouts into reports, renders
// reports as PDF files in the session cache folder and hands them to whoever shows them.

#include <filesystem>
#include <functional>
#include <string>

#include "data/u_dm.hpp"
#include "reports/relatorio.hpp"

namespace ondaria {

/// Author written into every PDF the module renders.
inline constexpr const char* kAutorPDF = "Ondaria - Saúde Municipal";

class TReportClass {
public:
    /// Caminho: the session cache folder (a trailing delimiter is added when missing).
    TReportClass(std::string Caminho, Tdm& dm);
    TReportClass(const TReportClass&) = delete;
    TReportClass& operator=(const TReportClass&) = delete;

    /// The session cache folder, with a trailing path delimiter.
    std::string Path;
    /// Not used by the module.
    std::string FormDefault;

    // The program's handlers of report components are not captured here: each report keeps
    // them in its own registry (TppReport::Events) by component and event name, and templates
    // hold no handlers, so loading a layout leaves them bound. That registry takes the place of
    // the captured-handler lists and their index tables.

    /// Called after the PDF is written, to show it (the web layer fills it in); errors it throws
    /// are reported like rendering errors.
    std::function<void(const std::filesystem::path& pdf, TppReport& rel)> EntregaDocumento;

    /// Loads the default stored layout of an origin; false (and the report untouched) when there
    /// is none or anything fails.
    bool Rel_CarregarLayoutPadrao(TppReport& RELATORIO, const std::string& ORIGEM);
    /// Loads the stored layout named NOME, when there is one; errors propagate.
    void Rel_CarregarLayoutNome(TppReport& RELATORIO, const std::string& NOME);
    /// Renders the report to Path + ARQUIVONOME + "-hhmmss.zzz.pdf" and delivers it; rendering
    /// errors are shown to the citizen. TituloRelatorio and Parametros are not used.
    void Rel_GerarRelatorioImpressao(const std::string& ARQUIVONOME, TppReport& RELATORIO,
                                     const std::string& TituloRelatorio = {}, const std::string& Parametros = {});

    /// The PDF written by the last Rel_GerarRelatorioImpressao (empty before the first).
    const std::filesystem::path& ultimo_pdf() const { return m_ultimo_pdf; }
    Tdm& dm() { return m_dm; }

    /// Opens TRelatorio's variant into cdsLayout with one bound parameter; true when a row came.
    bool abre_layout(int variante, const std::string& parametro, const std::string& valor);

private:
    Tdm& m_dm;
    std::filesystem::path m_ultimo_pdf;
};

/// The default stored layout of an origin into the report (false: keep the built-in design).
bool CarregaLayoutPadrao(TReportClass& rel, TppReport& relatorio, const std::string& origem);
/// Renders and delivers a report; anything that escapes is shown as
/// "Erro, Não foi possível gerar a impressão do documento".
void GeraImpressao(TReportClass& rel, const std::string& arquivoNome, TppReport& relatorio);
/// A stored layout by name, cached for the session in the cache folder (ArquivoCacheLayout);
/// false, with the design untouched and no file written, when there is no layout of that name.
bool CarregaLayoutPorNome(TReportClass& rel, TppReport& relatorio, const std::string& nome);
/// The session cache file of a stored layout: the name with every character outside letters,
/// digits, "_" and "-" written as "%XX", so that whatever a name holds the file stays in the
/// folder and two names never share a file.
std::filesystem::path ArquivoCacheLayout(const std::string& pasta, const std::string& nome);

}  // namespace ondaria
