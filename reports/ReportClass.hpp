#pragma once
// The session's report object: loads the installation's stored layouts into reports, renders
// reports as PDF files in the session cache folder and hands them to whoever shows them.

#include <filesystem>
#include <functional>
#include <string>

#include "data/u_dm.hpp"
#include "reports/arquivo_layout.hpp"
#include "reports/relatorio.hpp"

namespace ondaria {

/// Author written into every PDF the module renders.
inline constexpr const char* kAutorPDF = "Ondaria - Saúde Municipal";

class TReportClass {
public:
    /// Caminho: the session cache folder (a trailing delimiter is added when missing).
    TReportClass(std::string Caminho, Tdm& dm);
    /// The same over a data module made when first asked for (the session's).
    TReportClass(std::string Caminho, std::function<Tdm&()> dm);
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

    /// Packs the report's template with its pipelines and their datasets into a new layout
    /// archive "Report-hhmmss.zzz.7z" in the cache folder (see reports/arquivo_layout.hpp) and
    /// answers its path. FORMULARIONOME goes into the header as the archive's owner (the origin
    /// key, or the screen's name when the origin has no stored layouts). Throws on failure.
    std::filesystem::path Rel_SalvarLayoutArquivo(TppReport& RELATORIO, const std::string& TITULO,
                                                  const std::string& FORMULARIONOME);
    /// Reads the template file ARQUIVO as the report ORIGINAL's design (its name kept, the
    /// program's handlers bound by name as always) and saves it as Path + NAME + "_NEW.RTM",
    /// whose path it answers. Throws TemplateError when the file is no template of this engine;
    /// ORIGINAL itself is never touched.
    std::filesystem::path Rel_AtribuiMetodosLayout(const TppReport& ORIGINAL, const std::filesystem::path& ARQUIVO);
    /// An edited layout archive read back for the report ORIGINAL of an origin: checked (7z
    /// signature, size, members listed first: only top-level names of ours), unpacked into a
    /// fresh folder, the header matched to ORIGEM or FORMULARIO and to the report's name, and the
    /// template loaded into a scratch report. Nothing is stored here; the answer carries the
    /// template to store when it is Ok.
    ImportacaoLayout Rel_ImportarArquivoLayout(const std::filesystem::path& ARQUIVO, const std::string& ORIGEM,
                                               const std::string& FORMULARIO, const TppReport& ORIGINAL);
    /// Unpacks a layout archive (TIPO "N"; any other value: use what the folder holds) into
    /// Path + "TEMPREL/", with the same checks as the import, and answers the path of its
    /// template, or an empty path when there is none or the archive is refused.
    std::filesystem::path Rel_CarregarLayoutArquivo(const std::filesystem::path& ARQUIVO, const std::string& TIPO);

    /// The PDF written by the last Rel_GerarRelatorioImpressao (empty before the first).
    const std::filesystem::path& ultimo_pdf() const { return m_ultimo_pdf; }
    Tdm& dm() { return m_dm(); }

    /// Opens TRelatorio's variant into cdsLayout with one bound parameter; true when a row came.
    bool abre_layout(int variante, const std::string& parametro, const std::string& valor);

private:
    std::function<Tdm&()> m_dm;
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
