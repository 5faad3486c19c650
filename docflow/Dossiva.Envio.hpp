#pragma once
// Sending a rendered document to the document-flow service: a record, a dated folder under the
// record's root folder, the file in it; then the operator continues on the service's send page.

#include <cstdint>
#include <string>

#include "docflow/Dossiva.hpp"

namespace ondaria {

struct ResultadoEnvio {
    bool ok = false;
    int64_t cadastro = 0;
    int64_t pasta = 0;
    /// The message for the operator when a step failed.
    std::string erro;
    /// The service refused the session's login (401/403 after the refresh): log in again.
    bool login_recusado = false;
};

/// The record's origin code: the 2nd, 4th, ... 32nd of the GUID's 32 hexadecimal digits.
std::string origem_de_guid(const std::string& guid);
/// A new GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string novo_guid();

/// Sends the file; every step must succeed before the next one runs. Errors of the connection
/// raise ExternalServiceError.
ResultadoEnvio EnviaDocumento(TDossiva& dossiva, const std::string& arquivo);

/// The service's send page for the folder, reached through its login page. The operator's
/// password is never part of it: the service asks for it.
std::string url_pagina_envio(const std::string& url_web, const std::string& login, const std::string& sistema,
                             int64_t pasta);

}  // namespace ondaria
