#pragma once
// Health units.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// CADUNI: the health units, with the municipality they are in.
///
/// Variants of Get_SQL:
///   0, 9  the units with municipality name and state (base)
///   1     empty set for inserting
///   2     one unit by :CD_UNIDADE (the receipt's unit data)
class TCaduni : public TClasse_Base {
public:
    static constexpr const char* Tabela = "CADUNI";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
