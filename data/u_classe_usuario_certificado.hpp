#pragma once
// Digital certificates registered for the system's users.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// USUARIO_CERTIFICADO: the certificates with which users sign clinical documents. Held by the
/// principal data module; no screen of this module writes it, and the web side never selects a
/// certificate's file (CR_ARQUIVO).
///
/// Variants of Get_SQL:
///   0, 9  every certificate (base)
///   1     empty set for inserting
///   2     the certificates of a user (:CD_USUARIO)
///   3     only the identifiers of a user's certificates (:CD_USUARIO)
class TUsuario_certificado : public TClasse_Base {
public:
    static constexpr const char* Tabela = "USUARIO_CERTIFICADO";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
