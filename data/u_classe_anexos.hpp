#pragma once
// Attached files (attachment database).

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// ANEXOS: the attached files themselves; lives in the attachment (photo) database.
///
/// Variants of Get_SQL:
///   0, 9  every file (base)
///   1     empty set for inserting
///   2     one file by :ID_ANEXO (a signature image)
class TAnexos : public TClasse_Base {
public:
    static constexpr const char* Tabela = "ANEXOS";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
