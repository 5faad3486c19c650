#include "data/u_criptografa.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/texto.hpp"
#include "data/u_configuracao.hpp"

namespace ondaria {

namespace {

// Each byte of the reversed text is combined with the key byte after its position (wrapping to
// the first at multiples of the key length) plus the position. The operation is its own inverse.
std::string mascara(std::string s, const std::string& key) {
    if (!s.empty() && key.empty()) throw std::domain_error("Division by zero");
    for (size_t i = 0; i < s.size(); ++i) {
        const size_t n = i + 1;
        const auto k = static_cast<unsigned char>(key[n % key.size()]);
        s[i] = static_cast<char>(static_cast<unsigned char>(s[i]) ^ static_cast<unsigned char>((k + n) & 0xFF));
    }
    return s;
}

std::string cifra(std::string text, const std::string& key) {
    std::reverse(text.begin(), text.end());
    return mascara(std::move(text), key);
}

std::string decifra(std::string bin, const std::string& key) {
    std::string s = mascara(std::move(bin), key);
    std::reverse(s.begin(), s.end());
    return s;
}

// Hex digits two by two; a digit that is not hex counts as -1, and a last odd digit is ignored,
// as the main system reads them (a mistyped key then deciphers to a text that no check accepts).
std::string de_hex_tolerante(std::string_view hex) {
    std::string bin;
    bin.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bin += static_cast<char>((16 * valor_hex(hex[i]) + valor_hex(hex[i + 1])) & 0xFF);
    return bin;
}

std::optional<int64_t> inteiro(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 18) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return neg ? -v : v;
}

}  // namespace

TEvCriptografa::TEvCriptografa() : m_key(chaves_cifra().geral) {}

TEvCriptografa::TEvCriptografa(std::string key) : m_key(std::move(key)) {}

void TEvCriptografa::SetKey(std::string key) {
    if (key == m_key) return;
    m_key = std::move(key);
    m_text.clear();
    m_bin.clear();
    m_hex.clear();
}

void TEvCriptografa::SetText(std::string text) {
    if (text == m_text) return;
    std::string bin = cifra(text, m_key);
    m_hex = para_hex(bin, CaixaHex::Maiuscula);
    m_bin = std::move(bin);
    m_text = std::move(text);
}

void TEvCriptografa::SetCriptoBin(std::string bin) {
    if (bin == m_bin) return;
    m_text = decifra(bin, m_key);
    m_hex = para_hex(bin, CaixaHex::Maiuscula);
    m_bin = std::move(bin);
}

void TEvCriptografa::SetCriptoHex(std::string hex) {
    if (hex == m_hex) return;
    std::string bin = de_hex_tolerante(hex);
    m_text = decifra(bin, m_key);
    m_bin = std::move(bin);
    m_hex = std::move(hex);
}

std::string GeraChaveWebRequisicao(TEvCriptografa& crip, std::string_view nr_requi) {
    crip.SetText(std::string(nr_requi.substr(std::min<size_t>(2, nr_requi.size()), 9)));
    return crip.CriptoHex();
}

// A typed web key is read only in the writing its printer gives it: the digits of what it
// deciphers to, enciphered again, must be the key as typed (upper or lower case alike). The cipher
// itself reads any text (an odd last digit ignored, a character that is not a digit counting as
// -1), so without this one key would have many spellings, each with a count of its own in the
// guessing limit.
std::optional<std::string> LeChaveWebRequisicao(TEvCriptografa& crip, std::string_view chave) {
    const std::string digitada = maiusculas(chave);
    crip.SetCriptoHex(digitada);
    std::string nr = "20" + crip.Text();
    if (nr.size() != 11) return std::nullopt;
    // A fresh component: setting the text crip already holds would leave the typed key in it.
    TEvCriptografa nova(crip.Key());
    if (GeraChaveWebRequisicao(nova, nr) != digitada) return std::nullopt;
    return nr;
}

std::string GeraChaveWebGuia(TEvCriptografa& crip, int64_t id_guia, int64_t offset) {
    crip.SetText(std::to_string(id_guia + offset));
    return crip.CriptoHex();
}

std::optional<int64_t> LeChaveWebGuia(TEvCriptografa& crip, std::string_view chave, int64_t offset) {
    const std::string digitada = maiusculas(chave);
    crip.SetCriptoHex(digitada);
    const auto n = inteiro(crip.Text());
    if (!n) return std::nullopt;
    // Blanks, a sign or leading zeros are not how a number is written: enciphered again, the
    // number gives another key.
    TEvCriptografa nova(crip.Key());
    if (GeraChaveWebGuia(nova, *n - offset, offset) != digitada) return std::nullopt;
    return *n - offset;
}

TEvCriptografa criptoWeb() {
    return TEvCriptografa(chaves_cifra().web);
}
TEvCriptografa criptoMarvento() {
    return TEvCriptografa(chaves_cifra().marvento);
}
TEvCriptografa criptoGeral() {
    return TEvCriptografa(chaves_cifra().geral);
}
TEvCriptografa criptoRelatorios() {
    return TEvCriptografa(chaves_cifra().relatorios);
}

}  // namespace ondaria
