#pragma once
// Attendance sheets.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// FICHAATENDIMENTO: attendance sheets (unit + sheet number from the counter "FA-" + unit in
/// seven digits). AGENDA and AGENDAEX are transient columns: the appointment a new sheet belongs to.
///
/// Variants of Get_SQL:
///   0, 9  sheets with unit, patient, professional and speciality data (base)
///   1     empty set for inserting
///   2     one sheet by :CD_UNIDADE and :NFICHA
class TFichaatendimento : public TClasse_Base {
public:
    static constexpr const char* Tabela = "FICHAATENDIMENTO";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
