#pragma once
// Layout archives for the desktop layout designer: a report's template with its pipelines and
// sample data packed into a password-protected 7z, and an edited template read back from one.
//
// An archive holds, at its top level and nothing else:
//   CABREL.XML            header: FORMNAME (origin key or form name), REPORTNAME, REPORTTITLE
//   <REPORT>PIPE.XML      one row per pipeline: NAMEPIPELINE, USERPIPELINE, DATASET, NAMEFORM, TYPEFORM
//   <DATASET>.XML         one per dataset behind a pipeline (structure, or the rows too)
//   <REPORT>.RTM          the report's template (reports/TEMPLATE.md)
// The XML members are data packets (data/u_pacote_xml.hpp).

#include <cstdint>
#include <filesystem>
#include <string>

#include "reports/relatorio.hpp"

namespace ondaria {

/// Largest archive accepted for import (bytes), and the most its members may unpack to. A real
/// layout is far smaller: the largest built-in template is 14 KB and an archive of a built-in
/// report with its sample data a few tens of KB. The bound stays above the upload limit, so that
/// an archive of pictures that do not compress still fits.
inline constexpr uint64_t kMaxArquivoLayout = 5120000;
inline constexpr uint64_t kMaxConteudoLayout = 8ull * 1024 * 1024;
/// Most members an imported archive may hold.
inline constexpr size_t kMaxMembrosLayout = 64;

/// Whether a text may be a name inside an archive: 1 to 60 of [A-Za-z0-9_].
bool NomeDeArquivoValido(std::string_view nome);

/// What an import came to.
struct ImportacaoLayout {
    enum class Resultado {
        Ok,
        /// Not a 7z, too large, members that are not ours, a wrong password, 7zz failed.
        ArquivoInvalido,
        /// No readable CABREL.XML.
        SemCabecalho,
        /// The archive is of another origin or report.
        OutroRelatorio,
        /// No template of the report in the archive.
        SemModelo,
        /// The template does not load.
        ModeloInvalido,
    };
    Resultado resultado = Resultado::ArquivoInvalido;
    /// The template to store (Ok only): the archive's template as this engine saves it.
    std::string layout;
    /// Why it failed, for the log (never shown to the operator as is).
    std::string motivo;
    bool ok() const { return resultado == Resultado::Ok; }
};

}  // namespace ondaria
