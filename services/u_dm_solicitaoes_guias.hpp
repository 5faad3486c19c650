#pragma once
// The referral-guide document: a guide with its citizen, requesting unit and procedures, printed
// once per layout that the guide's kind of referral lists, each delivered as its own PDF.

#include <cstdint>
#include <string>

#include "data/u_configuracao.hpp"
#include "data/u_dm.hpp"
#include "reports/ReportClass.hpp"
#include "reports/relatorio.hpp"
#include "ui/ui.hpp"

namespace ondaria {

class Sessao;

/// The two lines of the built-in guide's header that name the regional health directorate and
/// give its address and phone (settings [guia] diretoria and diretoria_endereco).
const TextosGuia& textos_guia();
void define_textos_guia(TextosGuia t);

class TdmiSolicitacoesGuias {
public:
    /// The module over the session's principal data module and report object. With a session,
    /// each document waits in the preview until the citizen leaves it before the next one opens.
    TdmiSolicitacoesGuias(Tdm& dm, TReportClass& rel, Sessao* sessao = nullptr);
    explicit TdmiSolicitacoesGuias(Sessao& sessao);
    TdmiSolicitacoesGuias(const TdmiSolicitacoesGuias&) = delete;
    TdmiSolicitacoesGuias& operator=(const TdmiSolicitacoesGuias&) = delete;

    /// Number (ID_GUIA_ENCA) of the guide to print.
    int64_t Guia = 0;

    /// The guide row with its details and calculated fields; its procedures; its history and
    /// attendance sheet (not filled by the printing, there for stored layouts).
    TUniClientDataSet cdsEnc{"cdsEnc"}, cdsProEnc{"cdsProEnc"}, cdsEncHis{"cdsEncHis"}, cdsFicAte{"cdsFicAte"};
    /// Pipelines by component name, with the user names layout designers show.
    TppDBPipeline ppGuia, ppSADT, ppProc, ppHist, ppFA, ppCab;
    /// The guide report; built with the built-in guide design.
    TppReport repGuia{"repGuia"};
    /// The built-in design as the module was created with it (template text).
    std::string GUIA_PADRAO;

    /// Prints Guia once per layout of its kind; padrao is the built-in design to fall back on
    /// (the caller's saved copy). Each document reaches the citizen before the next is made.
    ui::Tarefa Imprimir(std::string padrao);

    /// Origins of the guide's stored layouts.
    static constexpr const char* kOrigem = "SITUACAOGUIA";
    static constexpr const char* kOrigemComplementar = "GUIAS_COMP";
    /// Name of every guide document.
    static constexpr const char* kDocumento = "rpt_guia_encaminhamento";

private:
    /// Fills cdsEnc and cdsProEnc for Guia; false when the guide does not exist.
    bool CarregaGuia();
    void CalculaCampos();
    /// Loads the layout of one listed row into repGuia; false (with the error shown) when the
    /// named layout does not exist.
    bool CarregaLayout(const std::string& layout, const std::string& padrao);
    /// Goes on once the citizen has left the preview of the last document.
    ui::Tarefa EsperaPrevia();

    Tdm& m_dm;
    TReportClass& m_rel;
    Sessao* m_sessao;
};

}  // namespace ondaria
