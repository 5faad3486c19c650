#pragma once
// The one place for small text helpers: trimming, ASCII case folding, hex, whole-file reading,
// JSON and script string escaping, SQL identifier quoting. ASCII case only: these work on names,
// identifiers and protocol texts, never on a citizen's words.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ondaria {

inline char maiuscula(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
inline char minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

/// The text with ASCII letters in upper case.
std::string maiusculas(std::string_view s);
/// The text with ASCII letters in lower case.
std::string minusculas(std::string_view s);
/// Equal when ASCII case is ignored.
bool iguais_sem_caixa(std::string_view a, std::string_view b);
/// Whether s begins with prefixo, ASCII case ignored.
bool comeca_sem_caixa(std::string_view s, std::string_view prefixo);

/// Without blanks and control characters (anything up to U+0020) at either end.
std::string apara(std::string_view s);
/// The same, as a view into s.
std::string_view aparado(std::string_view s);
/// Without blanks at the end (a CHAR column's padding).
std::string apara_direita(std::string_view s);

/// Whether hex digits are written in upper or lower case.
enum class CaixaHex { Maiuscula, Minuscula };
/// Two hex digits per byte.
std::string para_hex(std::string_view bytes, CaixaHex caixa = CaixaHex::Minuscula);
/// The bytes of a hex text (either case); nullopt when its length is odd or a digit is not hex.
std::optional<std::string> de_hex(std::string_view hex);
/// The value of one hex digit (either case), or -1.
int valor_hex(char c);

/// The whole file. Throws InternalError naming the file when it cannot be read.
std::string le_arquivo(const std::filesystem::path& caminho);
/// The whole file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> le_arquivo_se_existe(const std::filesystem::path& caminho);

/// A JSON string literal with its quotes (RFC 8259: '"', '\' and control characters escaped).
std::string texto_json(std::string_view s);
/// Appends a JSON string literal with its quotes.
void acrescenta_texto_json(std::string& destino, std::string_view s);
/// The body of a JavaScript string literal (either quote) that is also safe inside an HTML
/// script element or attribute: quotes, backslash, control characters, "<", ">", "&" and "`"
/// escaped; an invalid UTF-8 byte becomes U+FFFD; U+2028 and U+2029 escaped.
std::string escape_js_string(std::string_view texto);

/// How acrescenta_xml writes what is not plain text.
enum class EscapaXml {
    /// Text and attribute values of HTML pages: '&', '<', '>', '"' and '\'' as entities; NUL and
    /// broken UTF-8 become U+FFFD; every other byte as it is.
    Marcacao,
    /// An attribute value of an XML 1.0 document: '&', '<', '>' and '"' as entities; tab, line
    /// feed and carriage return as character references (attribute normalisation would turn
    /// them into blanks); the other control characters, which XML 1.0 forbids, left out.
    Atributo,
};
/// Appends the text escaped for markup.
void acrescenta_xml(std::string& destino, std::string_view texto, EscapaXml modo);

/// A quoted SQL identifier: "NAME", with any '"' doubled.
std::string identificador_sql(std::string_view nome);

/// Length of the valid UTF-8 sequence that starts at texto[i] (1 to 4), or 0 when the byte
/// there does not start one.
size_t sequencia_utf8(std::string_view texto, size_t i);

}  // namespace ondaria
