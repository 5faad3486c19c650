#pragma once
// GET /metrics for operations, in the Prometheus text format: the server's answers, durations,
// sessions, connections and worker queue; the database attachments open and in use; PDFs drawn
// and appointments booked. Counts only, nothing of a citizen.

#include "data/u_configuracao.hpp"
#include "http/servidor.hpp"

namespace ondaria {

/// Registers GET /metrics by [operacao] metricas: "local" (the default) answers only requests
/// made on this machine straight to the node (not through a proxy), "S" answers anyone, "N" leaves
/// the route out. Elsewhere the answer is 404. With [operacao] endereco it is served only there.
void registra_metricas(Servidor& servidor, const AjustesOperacao& operacao);

/// Whether a client address is this machine's loopback (127.0.0.0/8, ::1, or IPv4-mapped).
bool endereco_local(std::string_view endereco);

}  // namespace ondaria
