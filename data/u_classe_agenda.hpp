#pragma once
// Appointments.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// AGENDA: appointments; CD_AGENDA comes from the counter "AGENDA".
///
/// Variants of Get_SQL:
///   0, 9  appointments with patient, professional, speciality and vacancy-type data (base)
///   1     empty set for a booking
///   2     one appointment by :CD_AGENDA
///   3     the receipt's appointment data (:CD_AGENDA)
///   4     booking rule: same unit, day and speciality (:CD_UNIDADE, :DATARETORNO, :NMATRICULA,
///         :CD_ESPEC)
///   5     booking rule: a later appointment in the speciality (:NMATRICULA, :CD_ESPEC)
///   6     booking rule: a recent missed appointment (:DATARETORNO, :NMATRICULA, :CD_ESPEC)
///   7     a citizen's coming appointments (:NMATRICULA as text, :DATARETORNO = today)
///   8     marks an appointment attended by a sheet (:NFICHA, :CD_AGENDA)
class TAgenda : public TClasse_Base {
public:
    static constexpr const char* Tabela = "AGENDA";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
