#pragma once
// The health address for operations: whether the installation's databases answer.

#include <string>
#include <vector>

#include "data/u_configuracao.hpp"
#include "http/servidor.hpp"

namespace ondaria {

/// Registers GET /health (unless [operacao] saude is off): 200 {"estado":"ok"} when the
/// databases answer (connection texts: the ones launches may name), 503
/// {"estado":"falha","banco":"<file>"} naming the first that does not. With [operacao] endereco it
/// is served only there.
void registra_saude(Servidor& servidor, std::vector<std::string> bancos, const AjustesOperacao& operacao);

}  // namespace ondaria
