/*
 * Counts answered requests by route class and status class under a mutex, and times them in a
 * histogram of atomic buckets that conta updates without the lock. texto renders both in
 * Prometheus text form and turns the per-bucket counts into the cumulative counts the format
 * expects.
 */
#include "http/medidas.hpp"

#include <cstdio>

namespace ondaria {

void MedidasHttp::conta(std::string_view classe, int status, std::chrono::steady_clock::duration duracao) {
    {
        std::lock_guard lk(m_mutex);
        auto it = m_por_classe.find(classe);
        if (it == m_por_classe.end()) it = m_por_classe.emplace(std::string(classe), std::array<uint64_t, 6>{}).first;
        // A status of 404 goes to slot 4. Anything outside 100–599 goes to slot 0, which texto
        // never prints because its loop starts at 1.
        ++it->second[status >= 100 && status < 600 ? status / 100 : 0];
    }
    const double s = std::chrono::duration<double>(duracao).count();
    size_t i = 0;
    while (i < kLimites.size() && s > kLimites[i]) ++i;
    m_baldes[i].fetch_add(1, std::memory_order_relaxed);
    m_soma_us.fetch_add(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(duracao).count()),
                        std::memory_order_relaxed);
}

std::string MedidasHttp::texto() const {
    std::string s =
        "# HELP ondaria_requisicoes_total Requisições respondidas, por classe de rota e de status.\n"
        "# TYPE ondaria_requisicoes_total counter\n";
    {
        std::lock_guard lk(m_mutex);
        for (const auto& [classe, n] : m_por_classe)
            for (size_t i = 1; i < n.size(); ++i)
                if (n[i])
                    s += "ondaria_requisicoes_total{rota=\"" + classe + "\",status=\"" + std::to_string(i) + "xx\"} " +
                         std::to_string(n[i]) + "\n";
    }
    s += "# HELP ondaria_requisicao_segundos Duração das requisições, da chegada à resposta.\n"
         "# TYPE ondaria_requisicao_segundos histogram\n";
    uint64_t acumulado = 0;
    char limite[32];
    for (size_t i = 0; i <= kLimites.size(); ++i) {
        // Each line adds the buckets before it, so the "+Inf" line holds the total of all of them,
        // which is reused as _count.
        acumulado += m_baldes[i].load(std::memory_order_relaxed);
        if (i < kLimites.size())
            std::snprintf(limite, sizeof limite, "%g", kLimites[i]);
        else
            std::snprintf(limite, sizeof limite, "+Inf");
        s += std::string("ondaria_requisicao_segundos_bucket{le=\"") + limite + "\"} " + std::to_string(acumulado) +
             "\n";
    }
    char soma[48];
    // The sum is kept in whole microseconds and shown in seconds.
    std::snprintf(soma, sizeof soma, "%.6f", static_cast<double>(m_soma_us.load(std::memory_order_relaxed)) / 1e6);
    s += std::string("ondaria_requisicao_segundos_sum ") + soma + "\n";
    s += "ondaria_requisicao_segundos_count " + std::to_string(acumulado) + "\n";
    return s;
}

}  // namespace ondaria
