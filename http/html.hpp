#pragma once
// The one way HTML is written: every text and attribute value that reaches a page goes through
// these escapes, and trusted markup exists only as fragments the writer itself produced.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/texto.hpp"  // escape_js_string

namespace ondaria {

/// Text for an element's content: & < > " ' escaped, invalid UTF-8 and NUL replaced by U+FFFD.
std::string escape_html(std::string_view texto);
/// Text for a quoted attribute value (the same rules as escape_html).
std::string escape_attr(std::string_view texto);

/// Markup produced by an HtmlWriter; the only kind of text HtmlWriter::raw accepts.
class Html {
public:
    Html() = default;
    const std::string& str() const { return m_texto; }
    bool empty() const { return m_texto.empty(); }

private:
    friend class HtmlWriter;
    explicit Html(std::string texto) : m_texto(std::move(texto)) {}
    std::string m_texto;
};

/// Builds HTML text. Tag and attribute names come from code and are checked; values are escaped.
class HtmlWriter {
public:
    HtmlWriter() = default;
    /// A writer that only keeps a digest of what it is given (to tell whether a rendering
    /// changed without writing it out).
    struct SoResumo {};
    explicit HtmlWriter(SoResumo) : m_so_resumo(true) {}
    /// The digest of everything given to a SoResumo writer.
    uint64_t resumo() const { return m_resumo; }

    /// "<!DOCTYPE html>".
    HtmlWriter& doctype();
    /// Starts an element; attributes may follow until its content starts.
    HtmlWriter& open(std::string_view tag);
    /// An attribute of the element just opened; the value is escaped.
    HtmlWriter& attr(std::string_view nome, std::string_view valor);
    /// A boolean attribute (disabled, selected...).
    HtmlWriter& attr(std::string_view nome);
    /// Escaped text content.
    HtmlWriter& text(std::string_view texto);
    /// Closes the innermost open element (void elements such as img get no end tag).
    HtmlWriter& close();
    /// open(tag).text(texto).close().
    HtmlWriter& element(std::string_view tag, std::string_view texto);
    /// Inserts a fragment that a writer produced.
    HtmlWriter& raw(const Html& fragmento);

    /// Closes what is still open and hands the markup over; the writer is left empty.
    Html fragment();
    /// Same, as plain text (for response bodies).
    std::string str();

private:
    void termina_abertura();
    void mistura(std::string_view s);
    bool m_so_resumo = false;
    uint64_t m_resumo = 1469598103934665603ull;
    std::string m_saida;
    std::vector<std::string> m_abertos;
    bool m_abertura_pendente = false;
};

}  // namespace ondaria
