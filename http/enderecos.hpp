#pragma once
// The client addresses that limits are counted under. One subscriber holds a whole IPv6 /64 and
// can pick a new address of it for every connection, so sessions, connections and failed checks
// are counted per /64 network there, and per address for IPv4.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ondaria {

/// The address under which a client's limits are counted: an IPv6 address by its /64 network
/// ("2001:db8:1:2::/64"), an IPv4 address written as IPv6 as its IPv4 form, anything else as it
/// is.
std::string endereco_contado(const std::string& endereco);

/// How many of something each client holds, counted per endereco_contado; safe from any thread.
class ContagemEnderecos {
public:
    /// Counts one more (passo 1) or one less (passo -1) for the client of the address. The
    /// notices of one connection may arrive out of order, so a count may dip below zero for a
    /// moment.
    void soma(const std::string& endereco, int passo);
    /// Whether one more for the client of the address stays within the maximum.
    bool cabe(const std::string& endereco, size_t maximo) const;
    /// What the client of the address holds now (0 when below zero).
    size_t de(const std::string& endereco) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, long long> m_contagem;
};

}  // namespace ondaria
