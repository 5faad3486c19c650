#pragma once
// Status history of referral guides.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// ENCA_HISTORICO: the states a referral guide went through.
///
/// Variants of Get_SQL:
///   0, 9  history rows with the status caption (base)
///   1     empty set for inserting
///   2     one row by :ID_ENCA_HISTORICO
///   3     the history of a guide (:ID_GUIA_ENCA), oldest first
class TEnca_historico : public TClasse_Base {
public:
    static constexpr const char* Tabela = "ENCA_HISTORICO";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
