#pragma once
// Stored PDF of a medical certificate.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// ATESTADO_PDF: the stored, normally signed, PDF of a medical certificate.
///
/// Variants of Get_SQL:
///   0, 9  every stored document (base)
///   1     empty set for inserting
///   2     one document by its key
///   3     one document by its key, once released: signed, or from
///         the day after it was produced
///   4     the document of a protocol (:CD_PROTOCOLO)
class TAtestado_pdf : public TClasse_Base {
public:
    static constexpr const char* Tabela = "ATESTADO_PDF";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
