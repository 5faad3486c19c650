#pragma once
// The digital signature inside a stored PDF: the CMS (PKCS#7) signature of the byte ranges the
// signature dictionary names. Two questions are answered apart: whether the signed bytes are the
// ones the signer's key signed (integrity), and whether the signer's certificate chains to one of
// the installation's trusted authorities at the time of signing (who signed).

#include <filesystem>
#include <string>

namespace ondaria {

/// The trusted authorities: a PEM file or a folder of them (setting [consultas]
/// certificados_confiaveis). Empty: no signer can be confirmed, though integrity still can.
void define_certificados_confiaveis(std::filesystem::path caminho);

struct VerificacaoAssinatura {
    enum class Estado {
        NaoAssinado,             // the PDF carries no digital signature
        Confirmada,              // intact, and the signer's certificate chains to a trusted authority
        AssinanteNaoConfirmado,  // intact, but the signer's certificate cannot be vouched for here
        Alterada,                // the signed bytes changed, or the signature is broken
    };
    Estado estado = Estado::NaoAssinado;
    /// The signer's name as the certificate gives it (its common name), without the tax number
    /// some authorities append to it.
    std::string titular;
    std::string valido_de, valido_ate;  // the certificate's validity, dd/mm/yyyy
    std::string assinado_em;            // the time of signing the signature records, dd/mm/yyyy (may be empty)
    /// The sentence shown to the citizen.
    std::string texto() const;
};

/// Checks the last signature of a PDF.
VerificacaoAssinatura VerificaAssinaturaPDF(const std::string& pdf);

}  // namespace ondaria
