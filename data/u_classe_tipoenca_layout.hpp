#pragma once
// Print layouts of each kind of referral.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// TIPOENCA_LAYOUT: the stored layouts (RELATORIO.NOME) a kind of referral is printed with;
/// a blank LAYOUT stands for the standard guide layout.
///
/// Variants of Get_SQL:
///   0, 9  every listed layout (base)
///   1     empty set for inserting
///   2     the layouts of a kind of referral (:CD_ENCAM)
///   3     one row by :CD_ENCAM and :LAYOUT
class TTipoenca_layout : public TClasse_Base {
public:
    static constexpr const char* Tabela = "TIPOENCA_LAYOUT";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
