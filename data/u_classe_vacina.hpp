#pragma once
// The vaccination register.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// VACINA: the municipality's vaccination register (CONTROLE); FLG_OK = "S" marks a valid record.
///
/// Variants of Get_SQL:
///   0, 9  vaccinations with patient, vaccine, dose and campaign data (base)
///   1     empty set for inserting
///   2     one vaccination by :CONTROLE
///   3     a citizen's valid vaccinations, newest first (:NMATRICULA)
///   4     a citizen's valid vaccinations in national vaccine and dose codes, oldest first (:NMATRICULA)
///   5     a citizen's vaccinations outside the national calendar, register and sheets (:NMATRICULA)
///   6     vaccines recorded on a citizen's attendance sheets, oldest first (:NMATRICULA)
class TVacina : public TClasse_Base {
public:
    static constexpr const char* Tabela = "VACINA";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
