#pragma once
// The appointment receipt: a narrow ticket with the unit, the citizen, the professional and the
// date and time of a booked appointment, rendered as PDF through the session's report object.

#include <string>

#include "data/u_dm.hpp"
#include "reports/ReportClass.hpp"
#include "reports/relatorio.hpp"

namespace ondaria {

class Sessao;

class TdmiComprovante {
public:
    /// Creates the module and keeps a copy of the receipt's built-in design (DataModuleCreate).
    TdmiComprovante(Tdm& dm, TReportClass& rel);
    /// The session's instance, over its principal data module and report object.
    explicit TdmiComprovante(Sessao& sessao);
    TdmiComprovante(const TdmiComprovante&) = delete;
    TdmiComprovante& operator=(const TdmiComprovante&) = delete;

    /// Key of the appointment to print; set by the caller before ImprimirConsulta.
    std::string CD_AGENDA;
    /// The built-in receipt design as saved when the module was created (template text).
    std::string CONSULTA_PADRAO;
    /// The appointment row with its details.
    TUniClientDataSet cdsAgeCon;
    /// Pipelines: the appointment ("Comprovante") and the unit of the principal data module
    /// ("Cab", "CabUni") for stored layouts.
    TppDBPipeline ppDBPipeline2, ppCab, ppCabUni;
    TppReport ppReport2;

    /// Saves the report's built-in design into CONSULTA_PADRAO.
    void DataModuleCreate();
    /// Prints the receipt of CD_AGENDA; the caller has loaded the appointment's unit into cdsUA.
    void ImprimirConsulta();

    /// Origin key of the receipt's stored layouts.
    static constexpr const char* kOrigem = "AGECONS";

private:
    Tdm& m_dm;
    TReportClass& m_rel;
};

}  // namespace ondaria
