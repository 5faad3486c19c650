#pragma once
// Users of the health system.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// USUARIOS: the users of the health system and their profile.
///
/// Variants of Get_SQL:
///   0, 9  every user (base)
///   1     empty set for inserting
///   2     one user by :CODIGO
///   3     the installation's own user, code 1 (direct launches)
class TUsuarios : public TClasse_Base {
public:
    static constexpr const char* Tabela = "USUARIOS";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
