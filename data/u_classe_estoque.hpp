#pragma once
// Stock balance per unit and product.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// ESTOQUE: the balance (QUAN3) and its value (VATO3) of each product in each unit.
///
/// Variants of Get_SQL:
///   0, 9  balances with unit and product names (base)
///   1     empty set for inserting
///   2     one balance by :CD_UNIDADE and :CADPRO
///   10    units offered to citizens holding a product (:CADPRO)
///   11    the product's batches with a positive balance, in any unit (:CADPRO)
class TEstoque : public TClasse_Base {
public:
    static constexpr const char* Tabela = "ESTOQUE";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
