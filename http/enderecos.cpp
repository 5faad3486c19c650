/*
 * Maps client addresses to the key their limits are counted under, and keeps thread-safe counts
 * per key. Both soma and de pass the address through endereco_contado first, so every address of
 * one /64 shares a single entry. A key whose count returns to zero is erased.
 */
#include "http/enderecos.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace ondaria {

std::string endereco_contado(const std::string& endereco) {
    in6_addr a{};
    // Text that is not IPv6, plain IPv4 included, is returned unchanged.
    if (inet_pton(AF_INET6, endereco.c_str(), &a) != 1) return endereco;
    // An IPv4 address written as IPv6 stays one address.
    if (IN6_IS_ADDR_V4MAPPED(&a)) return endereco.substr(endereco.rfind(':') + 1);
    // Clears the low 64 bits. For example, 2001:db8:1:2:a:b:c:d becomes 2001:db8:1:2:: and gets
    // "/64".
    std::memset(a.s6_addr + 8, 0, 8);
    char texto[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &a, texto, sizeof texto);
    return std::string(texto) + "/64";
}

void ContagemEnderecos::soma(const std::string& endereco, int passo) {
    const std::string chave = endereco_contado(endereco);
    std::lock_guard lk(m_mutex);
    auto it = m_contagem.try_emplace(chave, 0).first;
    // A negative count stays in the map until it comes back to zero.
    if ((it->second += passo) == 0) m_contagem.erase(it);
}

bool ContagemEnderecos::cabe(const std::string& endereco, size_t maximo) const {
    return de(endereco) < maximo;
}

size_t ContagemEnderecos::de(const std::string& endereco) const {
    const std::string chave = endereco_contado(endereco);
    std::lock_guard lk(m_mutex);
    const auto it = m_contagem.find(chave);
    return it == m_contagem.end() || it->second < 0 ? 0 : static_cast<size_t>(it->second);
}

}  // namespace ondaria
