#pragma once
// The digital signature inside a stored PDF: the CMS (PKCS#7) signature of the byte ranges the
// signature dictionary names, checked against the installation's trusted certificates.

#include <filesystem>
#include <string>

namespace ondaria {

/// The trusted certificates: a PEM file or a folder of them (setting [consultas]
/// certificados_confiaveis). Empty: no certificate is trusted.
void define_certificados_confiaveis(std::filesystem::path caminho);

struct VerificacaoAssinatura {
    enum class Estado {
        NaoAssinado,  // the PDF carries no digital signature
        Integra,      // the signed bytes are unchanged and the signer's chain is trusted
        Invalida,     // altered, or signed by a certificate that is not trusted
    };
    Estado estado = Estado::NaoAssinado;
    std::string titular;                // the signer certificate's subject
    std::string valido_de, valido_ate;  // its validity, dd/mm/yyyy
    /// The sentence shown to the citizen.
    std::string texto() const;
};

/// Checks the last signature of a PDF.
VerificacaoAssinatura VerificaAssinaturaPDF(const std::string& pdf);

}  // namespace ondaria
