#pragma once
// Reference values of laboratory exams.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// EX_VAL_NORMAIS: current reference values of an exam, by sex and age range.
///
/// Variants of Get_SQL:
///   0, 9  every reference value (base)
///   1     empty set for inserting
///   2     one row by :ID_VAL_NORMAL
///   5     the values in force on a date: current ones not replaced after :DATA plus the versions
///         replaced after it (:CD_EXAME, :DATA)
class TEx_val_normais : public TClasse_Base {
public:
    static constexpr const char* Tabela = "EX_VAL_NORMAIS";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
