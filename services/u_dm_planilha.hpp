#pragma once
// The laboratory report of a request: the request header, its results (reference values and
// previous results already chosen), the responsible professional's signature, the report
// design (built in, or the installation's stored "EXRESUL") and the handlers that decide, row by
// row, what prints and how.

#include <string>

#include "data/u_UniClientDataSet.hpp"
#include "data/u_criptografa.hpp"
#include "data/u_dm.hpp"
#include "reports/ReportClass.hpp"
#include "reports/relatorio.hpp"

namespace ondaria {

class Sessao;

class TdmPlanilha {
public:
    TdmPlanilha(Tdm& dm, TReportClass& rel);
    /// The session's instance, over its principal data module and report object.
    explicit TdmPlanilha(Sessao& sessao);
    TdmPlanilha(const TdmPlanilha&) = delete;
    TdmPlanilha& operator=(const TdmPlanilha&) = delete;

    /// The request header (one row, with the calculated columns CHAVE_WEB, IDADE, IDADE_DESCR,
    /// TIPO_IDADE, USUARIO_IMPRIMIU), the results, and the signature images (DOCUMENTO_ANEXO rows
    /// with the picture in ASSINATURA).
    TUniClientDataSet cdsReq{"cdsReq"}, cdsItens{"cdsItens"}, cdsAssinatura{"cdsAssinatura"};
    /// Pipelines as stored designs name them: "Requisicao" and "Exames" (the main one).
    TppDBPipeline ppDBReq, ppDBItens;
    TppReport ppRequisicao{"ppRequisicao"};
    /// Enciphers the request's web key.
    TEvCriptografa Crip;

    /// Origin key of the stored layouts and the document name's prefix.
    static constexpr const char* kOrigem = "EXRESUL";
    static constexpr const char* kDocumento = "Laudo_requisicao_";

    /// The built-in design (template text), for restoring when the installation has none.
    static std::string DesenhoPadrao();

    /// Replaces the three datasets; false (and nothing loaded) when there is no result row.
    bool CarregaDados(DataPacket itens, DataPacket cabecalho, DataPacket assinaturas);
    /// The elements of the citizen's print: the responsible professional's region, the result,
    /// its unit and the reference values shown; the pick-up receipt and the line under the result
    /// hidden. Elements a stored design lacks are passed over. Marks the print as the citizen
    /// module's (Tag 1).
    void PreparaImpressaoCidadao();
    /// Renders through the session's report object under "Laudo_requisicao_" + nr, then closes the
    /// header and the results.
    void Imprime(const std::string& nr_requi);

private:
    void cdsReqCalcFields(TUniClientDataSet& ds);
    void ppDetailBand1BeforePrint(TppBand& b);
    void ppGroupHeaderBand3BeforePrint(TppBand& b);
    void ppGroupHeaderBand4BeforePrint(TppBand& b);
    void ppGroupFooterBand5BeforePrint(TppBand& b);
    void ppResultadoCalc(TppComponent& c, Value& v);
    void ppValorNormalCalc(TppComponent& c, Value& v);
    void ppResultAntCalc(TppComponent& c, Value& v);
    void ppVariable3Calc(TppComponent& c, Value& v);
    void ppImage1Print(TppComponent& c);
    void LigaEventos();
    /// The current results row's value of a column (null when absent).
    Value Item(const char* campo) const;
    std::string ItemTexto(const char* campo) const;
    void Mostra(const char* componente, bool visivel);

    Tdm& m_dm;
    TReportClass& m_rel;
    /// The signature of the request's responsible professional, read once per print.
    std::string m_assinatura;
};

}  // namespace ondaria
