#pragma once
// Attachments of documents and signatures.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// DOCUMENTO_ANEXO: attachments of guides and the laboratory professionals' signatures; the files
/// themselves are rows of ANEXOS in the attachment database.
///
/// Variants of Get_SQL:
///   0, 9  every attachment (base)
///   1     empty set for inserting
///   2     one attachment by :ID_ANEXO
///   3     the attachments of a guide (:ID_GUIA_ENCA)
///   8     the professionals' signatures, with an empty ASSINATURA column to receive the image
class TDocumento_anexo : public TClasse_Base {
public:
    static constexpr const char* Tabela = "DOCUMENTO_ANEXO";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
