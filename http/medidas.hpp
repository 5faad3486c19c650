#pragma once
// What the server counts of its requests for GET /metrics: answers by route class and status
// class, and a histogram of how long they took. Route classes are the routes' own patterns
// ("/ev", "/sessao/arquivo/*"), "estatico" for the files folder and "-" for anything else, so
// nothing a client wrote becomes a label.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace ondaria {

class MedidasHttp {
public:
    void conta(std::string_view classe, int status, std::chrono::steady_clock::duration duracao);
    /// In the Prometheus text format.
    std::string texto() const;

    /// The histogram's upper bounds, in seconds.
    static constexpr std::array<double, 12> kLimites = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

private:
    mutable std::mutex m_mutex;
    /// Per route class, the answers by status / 100 (1 to 5).
    std::map<std::string, std::array<uint64_t, 6>, std::less<>> m_por_classe;
    std::array<std::atomic<uint64_t>, kLimites.size() + 1> m_baldes{};
    std::atomic<uint64_t> m_soma_us{0};
};

}  // namespace ondaria
