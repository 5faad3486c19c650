#pragma once
// The keyed, reversible text cipher behind the launch parameters and the web keys. It scrambles;
// it is not meant to resist analysis. Texts are bytes (characters below 256).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondaria {

/// Holds a key and keeps a plain text, its enciphered form and that form's hexadecimal writing
/// in step: setting any of the three recomputes the other two.
class TEvCriptografa {
public:
    /// A new component carries the installation's general key until its owner sets another.
    TEvCriptografa();
    explicit TEvCriptografa(std::string key);

    const std::string& Key() const { return m_key; }
    const std::string& Text() const { return m_text; }
    const std::string& CriptoBin() const { return m_bin; }
    const std::string& CriptoHex() const { return m_hex; }

    /// A different key clears the three texts.
    void SetKey(std::string key);
    /// The setters below throw std::domain_error when the key is empty and the text is not.
    void SetText(std::string text);
    void SetCriptoBin(std::string bin);
    /// Pairs of hexadecimal digits in either case; an odd last digit is ignored.
    void SetCriptoHex(std::string hex);

private:
    std::string m_key;
    std::string m_text;
    std::string m_bin;
    std::string m_hex;
};

/// Web key of a laboratory request: characters 3 to 11 of NR_REQUI enciphered, 18 hex digits.
std::string GeraChaveWebRequisicao(TEvCriptografa& crip, std::string_view nr_requi);
/// The request number of a typed web key ("20" + the deciphered text); nullopt unless it has 11
/// characters and the key is written as the printer writes it (hex digits in either case).
std::optional<std::string> LeChaveWebRequisicao(TEvCriptografa& crip, std::string_view chave);
/// Web key of a referral guide: the guide number plus the offset, in decimal, enciphered.
std::string GeraChaveWebGuia(TEvCriptografa& crip, int64_t id_guia, int64_t offset);
/// The guide number of a typed web key; nullopt when it does not decipher to a whole number or
/// is not written as the printer writes it (hex digits in either case).
std::optional<int64_t> LeChaveWebGuia(TEvCriptografa& crip, std::string_view chave, int64_t offset);

/// Cipher of the web keys (the installation's web-key key).
TEvCriptografa criptoWeb();
/// Cipher of the launch parameter "user".
TEvCriptografa criptoMarvento();
/// Cipher with the general key.
TEvCriptografa criptoGeral();
/// Cipher of the external report programs' parameters.
TEvCriptografa criptoRelatorios();

}  // namespace ondaria
