#pragma once
// The health address for operations: whether the installation's databases answer.

#include <string>

#include "data/u_configuracao.hpp"
#include "http/servidor.hpp"

namespace ondaria {

/// Registers GET /health (unless [operacao] saude is off): 200 {"estado":"ok"} when the three
/// databases under `pasta` answer, 503 {"estado":"falha","banco":"<file>"} otherwise.
void registra_saude(Servidor& servidor, const std::string& pasta, const Configuracao& cfg);

}  // namespace ondaria
