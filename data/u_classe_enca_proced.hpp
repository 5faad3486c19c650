#pragma once
// Procedures requested by a referral guide.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// ENCA_PROCED: the procedures a referral guide asks for.
///
/// Variants of Get_SQL:
///   0, 9  procedures with service data and destination place (base)
///   1     empty set for inserting
///   2     the procedures of a guide (:ID_GUIA_ENCA), by destination and service
class TEnca_proced : public TClasse_Base {
public:
    static constexpr const char* Tabela = "ENCA_PROCED";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
