#pragma once
// Stored report layouts.

#include <string>
#include <string_view>

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// RELATORIO: report layouts stored per installation, grouped by origin key; one of an origin may
/// be its default (FLG_PADRAO = "S"). FLG_IMP is computed, never written.
///
/// Variants of Get_SQL:
///   0, 9  every layout (base)
///   1     empty set for inserting
///   2     one layout by :NOME
///   3     the layouts of an origin (:ORIGEM)
///   4     one layout by :ID_RELATORIO
///   5     the default layout of an origin (:ORIGEM)
///   6     names of the layouts of an origin (:ORIGEM)
///   7     the layouts of an origin as a unit sees them (:ORIGEM, :CD_UNIDADE)
/// Any other number leaves the caller's text as it was.
class TRelatorio : public TClasse_Base {
public:
    static constexpr const char* Tabela = "RELATORIO";
    /// The SQL text of a variant; for a variant the class does not have, textoAtual (the text
    /// the caller's dataset already holds) unchanged.
    static std::string Get_SQL(int TipoSQL, const std::string& textoAtual);
    /// The same with no current text: empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL) { return Get_SQL(TipoSQL, {}); }
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
    /// The origin key as the ORIGEM column holds it: upper case, at most its 25 characters. A
    /// printing screen's longer key ("ONDARIA_CART_VACINA_NACIONAL") is stored, looked for and
    /// listed by these first 25, the same everywhere, so the manager and the print find one set.
    static std::string OrigemGravada(std::string_view origem);
};

}  // namespace ondaria
