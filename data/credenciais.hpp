#pragma once
// Database user, password and connection character set: a plain value, apart from the Firebird
// layer so that settings and callers need not see the client library.

#include <string>

namespace ondaria::fb {

/// Database user, password and connection character set; settings, never literals in code.
struct Credenciais {
    std::string usuario = "SYSDBA";
    std::string senha = "masterkey";
    std::string charset = "UTF8";
};

}  // namespace ondaria::fb
