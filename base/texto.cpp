/*
 * Byte-level text helpers: ASCII case folding and comparison, trimming, hex encoding, whole-file
 * reading, and escaping for JSON strings, XML or HTML, JavaScript string literals and SQL
 * identifiers. sequencia_utf8 is the shared UTF-8 check. acrescenta_xml in markup mode and
 * escape_js_string walk their input with it and replace each byte it refuses with U+FFFD, so
 * malformed input is never passed through as raw bytes.
 */
#include "base/texto.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/erros.hpp"

namespace ondaria {

namespace {

constexpr char kHexMaiusculo[] = "0123456789ABCDEF";
constexpr char kHexMinusculo[] = "0123456789abcdef";

bool continuacao(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

std::string maiusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = maiuscula(c);
    return r;
}

std::string minusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = minuscula(c);
    return r;
}

bool iguais_sem_caixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (maiuscula(a[i]) != maiuscula(b[i])) return false;
    return true;
}

// An empty prefix always matches; a prefix longer than s never does.
bool comeca_sem_caixa(std::string_view s, std::string_view prefixo) {
    return s.size() >= prefixo.size() && iguais_sem_caixa(s.substr(0, prefixo.size()), prefixo);
}

// Every byte at or below the space counts as blank, so tabs, newlines and other control bytes are
// trimmed too; bytes from 0x80 up are kept because of the unsigned cast.
std::string_view aparado(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string apara(std::string_view s) {
    return std::string(aparado(s));
}

// Unlike aparado, only trailing spaces are removed; a trailing tab or newline stays.
std::string apara_direita(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

std::string para_hex(std::string_view bytes, CaixaHex caixa) {
    const char* digitos = caixa == CaixaHex::Maiuscula ? kHexMaiusculo : kHexMinusculo;
    std::string r;
    r.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // High nibble first: the byte 0xAB gives "AB" or "ab".
        r += digitos[b >> 4];
        r += digitos[b & 0x0F];
    }
    return r;
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> de_hex(std::string_view hex) {
    // An odd length, or a character that is not a hex digit as in "0g", gives nullopt rather than
    // a partial result; "4a" gives the single byte 0x4A.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string r;
    r.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int a = valor_hex(hex[i]), b = valor_hex(hex[i + 1]);
        if (a < 0 || b < 0) return std::nullopt;
        r += static_cast<char>(a * 16 + b);
    }
    return r;
}

std::string le_arquivo(const std::filesystem::path& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    if (!in) throw InternalError("não foi possível ler " + caminho.string() + ": " + std::strerror(errno));
    std::string r{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw InternalError("falha ao ler " + caminho.string());
    return r;
}

std::optional<std::string> le_arquivo_se_existe(const std::filesystem::path& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    // Any open failure, not only a missing file, gives nullopt, and so does a read error.
    if (!in) return std::nullopt;
    std::string r{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return r;
}

void acrescenta_texto_json(std::string& r, std::string_view s) {
    r += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            r += '\\';
            r += ch;
        } else if (c < 0x20) {
            r += "\\u00";
            r += kHexMinusculo[c >> 4];
            r += kHexMinusculo[c & 15];
        } else {
            r += ch;
        }
    }
    r += '"';
}

std::string texto_json(std::string_view s) {
    std::string r;
    r.reserve(s.size() + 2);
    acrescenta_texto_json(r, s);
    return r;
}

// Returns the length, 1 to 4, of the well-formed sequence that starts at byte i, or 0 when it is
// broken or truncated; i must be below s.size(). For example, C3 A9 gives 2, while C3 followed by
// a plain letter gives 0.
size_t sequencia_utf8(std::string_view s, size_t i) {
    // Overlong forms and surrogates are refused, so that no byte pattern can be read by a
    // browser as a hidden '<' or quote.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const size_t resta = s.size() - i;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return resta >= 2 && continuacao(b(i + 1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (resta < 3 || !continuacao(b(i + 1)) || !continuacao(b(i + 2))) return 0;
        // After E0 the second byte must be A0 or more, or the code point would fit in two bytes.
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0;
        // ED followed by a byte above 9F would encode a surrogate half.
        if (c == 0xED && b(i + 1) > 0x9F) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (resta < 4 || !continuacao(b(i + 1)) || !continuacao(b(i + 2)) || !continuacao(b(i + 3))) return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;
        // F4 followed by a byte above 8F would go past U+10FFFF.
        if (c == 0xF4 && b(i + 1) > 0x8F) return 0;
        return 4;
    }
    return 0;
}

void acrescenta_xml(std::string& r, std::string_view texto, EscapaXml modo) {
    constexpr std::string_view kSubstituto = "\xEF\xBF\xBD";  // U+FFFD
    const bool marcacao = modo == EscapaXml::Marcacao;
    // Whether a byte goes in as it is (runs of them are appended at once).
    const auto simples = [marcacao](unsigned char c) {
        if (c == '&' || c == '<' || c == '>' || c == '"') return false;
        // In markup every ASCII byte but these five and NUL is copied as is, line breaks included.
        // In an attribute every byte from 0x20 up is copied, including the apostrophe and bytes
        // above 0x7F, which are not checked as UTF-8.
        return marcacao ? c < 0x80 && c != '\'' && c != '\0' : c >= 0x20;
    };
    size_t i = 0;
    const size_t n = texto.size();
    while (i < n) {
        size_t j = i;
        while (j < n && simples(static_cast<unsigned char>(texto[j]))) ++j;
        if (j > i) r.append(texto.data() + i, j - i);
        i = j;
        if (i >= n) break;
        // Only markup mode checks UTF-8 here: a broken byte becomes U+FFFD and one byte is
        // skipped, a multi-byte sequence is copied whole, and a single ASCII byte falls through to
        // the switch.
        if (marcacao) {
            const size_t k = sequencia_utf8(texto, i);
            if (k == 0) {
                r += kSubstituto;
                ++i;
                continue;
            }
            if (k > 1) {
                r.append(texto.data() + i, k);
                i += k;
                continue;
            }
        }
        // Tracing "a<b" in markup: "a" is copied as a run, '<' arrives here and becomes "&lt;",
        // then "b" is copied. The line-break and tab cases are reached only in attribute mode.
        switch (texto[i++]) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += "&#39;";
                break;
            case '\n':
                r += "&#10;";
                break;
            case '\r':
                r += "&#13;";
                break;
            case '\t':
                r += "&#9;";
                break;
            default:
                // NUL in markup; the other control characters are left out of an attribute.
                if (marcacao) r += kSubstituto;
                break;
        }
    }
}

std::string escape_js_string(std::string_view texto) {
    std::string r;
    r.reserve(texto.size() + 8);
    char buf[8];
    for (size_t i = 0; i < texto.size();) {
        const size_t n = sequencia_utf8(texto, i);
        if (n == 0) {
            r += "\\uFFFD";
            ++i;
            continue;
        }
        if (n > 1) {
            const std::string_view seq = texto.substr(i, n);
            // Line and paragraph separators end a string literal in older engines.
            if (seq == "\xE2\x80\xA8")
                r += "\\u2028";
            else if (seq == "\xE2\x80\xA9")
                r += "\\u2029";
            else
                r.append(seq);
            i += n;
            continue;
        }
        const char c = texto[i++];
        switch (c) {
            case '\\':
                r += "\\\\";
                break;
            case '\'':
                r += "\\'";
                break;
            case '"':
                r += "\\\"";
                break;
            case '\n':
                r += "\\n";
                break;
            case '\r':
                r += "\\r";
                break;
            case '\t':
                r += "\\t";
                break;
            // Written as hex escapes so the literal cannot close a script element, open markup or
            // end a template literal: "</script>" becomes "\x3C/script\x3E".
            case '<':
            case '>':
            case '&':
            case '`':
                std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
                r += buf;
                break;
            default:
                // The remaining control bytes and DEL also become \xNN escapes; all other ASCII is
                // copied.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
                    r += buf;
                } else {
                    r += c;
                }
        }
    }
    return r;
}

std::string identificador_sql(std::string_view nome) {
    std::string r;
    r.reserve(nome.size() + 2);
    r += '"';
    for (const char c : nome) {
        r += c;
        // Inner quotes are doubled, so a"b becomes "a""b" and the name cannot end the quoted
        // identifier early.
        if (c == '"') r += '"';
    }
    r += '"';
    return r;
}

}  // namespace ondaria
