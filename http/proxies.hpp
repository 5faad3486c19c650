#pragma once
// The proxies in front of the server whose word on the client's address is taken: from them, the
// client is the last address of X-Forwarded-For that is not one of them. From anyone else the
// header is ignored, so a client cannot pick the address its limits are counted under.

#include <string>
#include <string_view>
#include <vector>

namespace ondaria {

class ProxiesConfiaveis {
public:
    ProxiesConfiaveis() = default;
    /// Addresses and networks separated by ";", "," or blanks ("127.0.0.1; 10.0.0.0/8; ::1").
    /// Throws InternalError naming the entry that is neither.
    static ProxiesConfiaveis de_texto(std::string_view lista);

    bool vazio() const { return m_redes.empty(); }
    /// Whether the address (as the connection shows it) is one of the proxies.
    bool contem(std::string_view endereco) const;
    /// The client's address: the peer's, unless the peer is a proxy; then, walking the
    /// X-Forwarded-For values (every header of that name, in order) from the right, the first
    /// address that is not a proxy (or the last one the proxies vouched for, when a value is
    /// not an address).
    std::string cliente(const std::string& par, const std::vector<std::string_view>& encaminhado) const;

private:
    struct Rede {
        std::string base;  // the network's address in its binary form, 4 or 16 bytes
        unsigned prefixo = 0;
    };
    std::vector<Rede> m_redes;
};

}  // namespace ondaria
