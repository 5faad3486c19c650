#pragma once
// Absences of professionals.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// AUSENCIA_PROF: a professional's absence at a unit, between two dates and, on each day,
/// between two times.
///
/// Variants of Get_SQL:
///   0, 9  absences with professional and unit names (base)
///   1     empty set for inserting
///   2     one absence by :ID_AUSENCIA
///   3     an absence covering a moment (:CD_UNIDADE, :CD_MEDICO, :DATA, :HORA)
class TAusencia_prof : public TClasse_Base {
public:
    static constexpr const char* Tabela = "AUSENCIA_PROF";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
