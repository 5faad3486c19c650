/*
 * Parses a list of trusted proxy addresses and networks into binary address and prefix pairs, then
 * uses them to choose the client's address from the peer and X-Forwarded-For. Every address goes
 * through binario, so bracketed IPv6 and IPv4-mapped forms compare as plain bytes. dentro matches
 * the prefix's whole bytes, then masks the leftover bits. de_texto fills the networks; contem and
 * cliente only read them.
 */
#include "http/proxies.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>

#include "base/erros.hpp"
#include "base/texto.hpp"

namespace ondaria {

namespace {

/// An address in its binary form (4 bytes for IPv4, 16 for IPv6; an IPv4-mapped IPv6 address
/// as its IPv4 form); nullopt when the text is no address.
std::optional<std::string> binario(std::string_view texto) {
    std::string t(apara(texto));
    // Brackets as in "[::1]" are removed so an IPv6 address written as a URL host still parses.
    if (t.size() > 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
    unsigned char buf[16];
    if (::inet_pton(AF_INET, t.c_str(), buf) == 1) return std::string(reinterpret_cast<char*>(buf), 4);
    if (::inet_pton(AF_INET6, t.c_str(), buf) == 1) {
        static constexpr unsigned char kMapeado[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        // An IPv4-mapped address becomes its 4 IPv4 bytes, so it falls inside the list's IPv4
        // networks and never inside IPv6 ones.
        if (std::equal(buf, buf + 12, kMapeado)) return std::string(reinterpret_cast<char*>(buf) + 12, 4);
        return std::string(reinterpret_cast<char*>(buf), 16);
    }
    return std::nullopt;
}

bool dentro(const std::string& endereco, const std::string& base, unsigned prefixo) {
    // Different families never match, even with prefix 0.
    if (endereco.size() != base.size()) return false;
    // For /20: the first 2 bytes are compared whole, then the top 4 bits of the third under mask
    // 0xF0.
    const unsigned inteiros = prefixo / 8, resto = prefixo % 8;
    if (endereco.compare(0, inteiros, base, 0, inteiros) != 0) return false;
    if (!resto) return true;
    const auto mascara = static_cast<unsigned char>(0xFF << (8 - resto));
    return (static_cast<unsigned char>(endereco[inteiros]) & mascara) ==
           (static_cast<unsigned char>(base[inteiros]) & mascara);
}

}  // namespace

ProxiesConfiaveis ProxiesConfiaveis::de_texto(std::string_view lista) {
    ProxiesConfiaveis r;
    size_t i = 0;
    while (i < lista.size()) {
        const size_t fim = lista.find_first_of(";, \t", i);
        const std::string_view item = lista.substr(i, fim == std::string_view::npos ? std::string_view::npos : fim - i);
        i = fim == std::string_view::npos ? lista.size() : fim + 1;
        if (item.empty()) continue;
        const size_t barra = item.find('/');
        const auto base = binario(item.substr(0, barra));
        unsigned prefixo = base ? static_cast<unsigned>(base->size() * 8) : 0;
        bool ok = base.has_value();
        if (ok && barra != std::string_view::npos) {
            const std::string_view n = item.substr(barra + 1);
            unsigned v = 0;
            ok = !n.empty() && n.size() <= 3;
            for (const char c : n) {
                if (c < '0' || c > '9') ok = false;
                v = v * 10 + static_cast<unsigned>(c - '0');
            }
            ok = ok && v <= prefixo;
            prefixo = v;
        }
        if (!ok)
            throw InternalError("configuração [servidor] proxies_confiaveis: não é endereço nem rede: " +
                                std::string(item));
        r.m_redes.push_back({*base, prefixo});
    }
    return r;
}

bool ProxiesConfiaveis::contem(std::string_view endereco) const {
    if (m_redes.empty()) return false;
    const auto b = binario(endereco);
    if (!b) return false;
    for (const Rede& r : m_redes)
        if (dentro(*b, r.base, r.prefixo)) return true;
    return false;
}

std::string ProxiesConfiaveis::cliente(const std::string& par, const std::vector<std::string_view>& encaminhado) const {
    // A peer that is not a proxy is the client, and its headers are never read.
    if (!contem(par)) return par;
    std::vector<std::string_view> saltos;
    for (std::string_view valor : encaminhado) {
        size_t i = 0;
        while (i <= valor.size()) {
            const size_t fim = std::min(valor.find(',', i), valor.size());
            saltos.push_back(valor.substr(i, fim - i));
            i = fim + 1;
        }
    }
    std::string atual = par;
    for (auto it = saltos.rbegin(); it != saltos.rend() && contem(atual); ++it) {
        std::string t = apara(*it);
        if (t.size() > 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
        // A hop that is not an address, empty ones included, ends the walk; the last trusted
        // address stands.
        if (!binario(t)) break;
        atual = std::move(t);
    }
    return atual;
}

}  // namespace ondaria
