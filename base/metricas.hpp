#pragma once
// The process's counters for operations (GET /metrics): PDFs rendered, bookings saved, and so on.
// Each layer counts its own events here; the server writes them in the Prometheus text format.
// Counts only: never a value of a citizen, a session or a request.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ondaria::metricas {

/// A count that only grows.
class Contador {
public:
    void soma(uint64_t n = 1) noexcept { m_valor.fetch_add(n, std::memory_order_relaxed); }
    uint64_t valor() const noexcept { return m_valor.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_valor{0};
};

namespace detalhe {
struct Registro {
    std::mutex mutex;
    std::map<std::string, std::pair<std::string, std::unique_ptr<Contador>>, std::less<>> contadores;
};
inline Registro& registro() {
    static Registro r;
    return r;
}
}  // namespace detalhe

/// The process's counter of that name (a Prometheus metric name ending in "_total"), made on
/// first use with its help text; it lives as long as the process. Keep the reference:
///   static metricas::Contador& pdfs = metricas::contador("ondaria_pdfs_total", "PDFs desenhados");
inline Contador& contador(std::string_view nome, std::string_view ajuda) {
    auto& r = detalhe::registro();
    std::lock_guard lk(r.mutex);
    auto it = r.contadores.find(nome);
    if (it == r.contadores.end())
        it = r.contadores.emplace(std::string(nome), std::pair{std::string(ajuda), std::make_unique<Contador>()}).first;
    return *it->second.second;
}

/// Every counter, in the Prometheus text format.
inline std::string texto() {
    auto& r = detalhe::registro();
    std::lock_guard lk(r.mutex);
    std::string s;
    for (const auto& [nome, par] : r.contadores) {
        s += "# HELP " + nome + " " + par.first + "\n# TYPE " + nome + " counter\n";
        s += nome + " " + std::to_string(par.second->valor()) + "\n";
    }
    return s;
}

}  // namespace ondaria::metricas
