#pragma once
// The installation settings.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// DADOSMUNICIPIOS: the installation settings, one row with CONT = 1.
///
/// Variants of Get_SQL:
///   0, 9  the settings with the names of the units, statuses and professional they point to (base)
///   1, 2  the installation row (CONT = 1)
///   3     the municipality's identity: client, key, tax number, state, crest, site
///   4     the site and which of its links are shown
class TDadosMunicipios : public TClasse_Base {
public:
    static constexpr const char* Tabela = "DADOSMUNICIPIOS";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
