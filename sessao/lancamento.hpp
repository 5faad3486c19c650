#pragma once
// The launch rules of the main page: which service the address names, whose user record it
// carries, and where the session's databases are.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sessao/MainModule.hpp"

namespace ondaria {

/// The refusal shown when the address does not come from the main system.
inline constexpr const char* kRecusaLancamento = "O módulo Ondaria só poderá ser executado pelo módulo principal.";

struct ResultadoLancamento {
    bool recusado = false;
};

/// The databases that a launch may name (settings); compared after opening local server texts
/// in-process, so "localhost/3050:/x/ORVO.FDB" and "/x/ORVO.FDB" are the same database.
bool banco_permitido(const std::string& texto, const std::vector<std::string>& permitidos);

/// Reads "tela", "protocolo" and "user" (names in any case) into the session: a launch with
/// "tela" takes the databases from Config.ini and the user row CODIGO = 1; otherwise "user" must
/// decipher to a user record whose databases are among the permitted ones, or the launch is
/// refused. A record whose first object lacks a path column raises the missing-field error.
ResultadoLancamento AplicaLancamento(TuMM& mm, const std::map<std::string, std::string>& parametros,
                                     const std::vector<std::string>& permitidos);

/// The address at which citizens reach the portal ("https://saude.example.gov.br/"), printed in
/// the links of paper documents; set at start from the settings (a trailing "/" is added; an
/// empty text means there is none, and documents print no link).
void define_endereco_publico(std::string endereco);
std::string endereco_publico();

/// Whether a listening address is one no phone can open: loopback ("127.0.0.1", "::1",
/// "localhost") or every interface with no name of its own ("0.0.0.0", "::", empty).
bool endereco_sem_alcance(std::string_view endereco);

/// A link that opens one service directly, as a launch with "tela" (and "protocolo", the key the
/// service starts from) does: "<public address>?tela=GUIA&protocolo=777477796E6D7D". Empty when
/// the installation has no public address.
std::string link_tela(const std::string& tela, const std::string& protocolo = {});

}  // namespace ondaria
