#pragma once
// Holidays.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// FERIADO: holidays, one row per date.
///
/// Variants of Get_SQL:
///   0, 9  every holiday (base)
///   1     empty set for inserting
///   2     the holiday of a date (:DT_FERIADO)
class TFeriado : public TClasse_Base {
public:
    static constexpr const char* Tabela = "FERIADO";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
