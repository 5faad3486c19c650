#pragma once
// Permissions of a profile per screen.

#include <functional>
#include <optional>
#include <string>

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// What a profile may do in an option: the INC, ALT and EXC columns of its PERMISSAO row ("S").
struct PermissaoOpcao {
    bool inc = false, alt = false, exc = false;
};
/// A user's row of PERMISSAO for an option (given in upper case); nullopt when there is none.
using ConsultaPermissao = std::function<std::optional<PermissaoOpcao>(const std::string& opcao)>;

/// PERMISSAO: what a profile (CODIGO) may do on each screen option (OPCAO).
///
/// Variants of Get_SQL:
///   0, 9  every permission (base)
///   1     empty set for inserting
///   2     one permission by :CODIGO and :OPCAO
///   3     the include/alter/delete switches of a profile (:CODIGO) for an option (:OPCAO, upper case)
class TPermissao : public TClasse_Base {
public:
    static constexpr const char* Tabela = "PERMISSAO";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
