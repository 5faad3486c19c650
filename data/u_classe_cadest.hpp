#pragma once
// Product register (medicines and materials).

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// CADEST: medicines and materials; CADPRO is the code "999.999.999".
///
/// Variants of Get_SQL:
///   0, 9  every product (base)
///   1     empty set for inserting
///   2     one product by :CADPRO
///   21    active products offered to citizens with a positive balance somewhere
class TCadest : public TClasse_Base {
public:
    static constexpr const char* Tabela = "CADEST";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
