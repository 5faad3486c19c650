/*
 * Writes HTML through chained calls that append to one output string. It keeps a stack of open
 * element names and a flag for a start tag whose '>' is still owed, so attributes are only
 * accepted right after open(). A digest-only writer skips every name check and all output. Instead
 * it folds each piece into a running hash, while still keeping the open stack so close() follows
 * the same rules. str() and fragment() close whatever is left open and hand the text over.
 */
#include "http/html.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/erros.hpp"
#include "base/texto.hpp"

namespace ondaria {

namespace {

/// Appends the escaped text: runs of plain ASCII go in at once; markup characters become
/// entities, NUL and broken UTF-8 become U+FFFD.
void escapa_em(std::string& r, std::string_view texto) {
    acrescenta_xml(r, texto, EscapaXml::Marcacao);
}

std::string escapa_marcacao(std::string_view texto) {
    std::string r;
    // Room for one extra byte per eight for entities: 80 bytes of text reserve 90. Longer escapes
    // just grow the string.
    r.reserve(texto.size() + texto.size() / 8);
    escapa_em(r, texto);
    return r;
}

bool letra(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool digito(char c) {
    return c >= '0' && c <= '9';
}

void confere_tag(std::string_view tag) {
    // A name must start with an ASCII letter and hold only letters, digits and hyphens: "h1" and
    // "my-el" pass, while "", "1h" and "a b" throw.
    bool ok = !tag.empty() && letra(tag[0]) &&
              std::all_of(tag.begin(), tag.end(), [](char c) { return letra(c) || digito(c) || c == '-'; });
    if (!ok) throw InternalError("nome de elemento HTML inválido: " + std::string(tag));
}

// Event-handler attributes are refused outright: the pages carry no inline script, and the
// security policy would block them anyway.
void confere_atributo(std::string_view nome) {
    bool ok = !nome.empty() && (letra(nome[0]) || nome[0] == '_') && std::all_of(nome.begin(), nome.end(), [](char c) {
        return letra(c) || digito(c) || c == '-' || c == '_' || c == ':' || c == '.';
    });
    // The test looks only at the first two letters, in either case, so "OnClick" is refused along
    // with every other name starting with "on".
    const bool evento = nome.size() >= 2 && (nome[0] == 'o' || nome[0] == 'O') && (nome[1] == 'n' || nome[1] == 'N');
    if (!ok || evento) throw InternalError("nome de atributo HTML inválido: " + std::string(nome));
}

bool elemento_vazio(std::string_view tag) {
    static constexpr std::string_view kVazios[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                   "input", "link", "meta", "param", "source", "track", "wbr"};
    // Lowered first, so "IMG" gets no end tag, just like "img".
    std::string minusc(tag);
    std::transform(minusc.begin(), minusc.end(), minusc.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(std::begin(kVazios), std::end(kVazios), minusc) != std::end(kVazios);
}

}  // namespace

std::string escape_html(std::string_view texto) {
    return escapa_marcacao(texto);
}

std::string escape_attr(std::string_view texto) {
    // The same escaping serves both places because quotes also become entities, so a value cannot
    // end its quoted attribute.
    return escapa_marcacao(texto);
}

HtmlWriter& HtmlWriter::doctype() {
    termina_abertura();
    m_saida += "<!DOCTYPE html>\n";
    return *this;
}

void HtmlWriter::mistura(std::string_view s) {
    // Length first, so that ("ab","c") and ("a","bc") differ.
    m_resumo = (m_resumo ^ (std::hash<std::string_view>{}(s) + 0x9e3779b97f4a7c15ull + s.size())) * 1099511628211ull;
}

HtmlWriter& HtmlWriter::open(std::string_view tag) {
    if (m_so_resumo) {
        // The "<" marker keeps an element named "b" apart from the text "b". No name is checked in
        // this mode.
        mistura("<");
        mistura(tag);
        m_abertos.emplace_back(tag);
        m_abertura_pendente = true;
        return *this;
    }
    // Checked before anything is written, so a bad name throws with the output unchanged.
    confere_tag(tag);
    // Ends the parent's start tag first: open("p").open("b") gives "<p><b".
    termina_abertura();
    m_saida += '<';
    m_saida += tag;
    m_abertos.emplace_back(tag);
    m_abertura_pendente = true;
    return *this;
}

HtmlWriter& HtmlWriter::attr(std::string_view nome, std::string_view valor) {
    if (m_so_resumo) {
        mistura(nome);
        mistura(valor);
        return *this;
    }
    confere_atributo(nome);
    // After text or a close the pending flag is off, so open("a").text("x").attr("href","y")
    // throws here instead of writing the attribute into content.
    if (!m_abertura_pendente) throw InternalError("atributo fora de uma abertura de elemento: " + std::string(nome));
    m_saida += ' ';
    m_saida += nome;
    m_saida += "=\"";
    escapa_em(m_saida, valor);
    m_saida += '"';
    return *this;
}

HtmlWriter& HtmlWriter::attr(std::string_view nome) {
    if (m_so_resumo) {
        mistura(nome);
        return *this;
    }
    confere_atributo(nome);
    if (!m_abertura_pendente) throw InternalError("atributo fora de uma abertura de elemento: " + std::string(nome));
    m_saida += ' ';
    m_saida += nome;
    return *this;
}

HtmlWriter& HtmlWriter::text(std::string_view texto) {
    if (m_so_resumo) {
        mistura(">");
        mistura(texto);
        return *this;
    }
    termina_abertura();
    escapa_em(m_saida, texto);
    return *this;
}

HtmlWriter& HtmlWriter::close() {
    if (m_abertos.empty()) throw InternalError("fechamento sem elemento aberto");
    if (m_so_resumo) {
        mistura("/");
        m_abertos.pop_back();
        m_abertura_pendente = false;
        return *this;
    }
    termina_abertura();
    // Moved out before pop_back, which destroys the stored name.
    const std::string tag = std::move(m_abertos.back());
    m_abertos.pop_back();
    // For example, open("img").attr("src","a").close() gives <img src="a">, while
    // open("p").close() gives <p></p>.
    if (!elemento_vazio(tag)) {
        m_saida += "</";
        m_saida += tag;
        m_saida += '>';
    }
    return *this;
}

HtmlWriter& HtmlWriter::element(std::string_view tag, std::string_view texto) {
    return open(tag).text(texto).close();
}

HtmlWriter& HtmlWriter::raw(const Html& fragmento) {
    if (m_so_resumo) {
        mistura(fragmento.m_texto);
        return *this;
    }
    // Not escaped. Html can only be built by a writer, through its private constructor.
    termina_abertura();
    m_saida += fragmento.m_texto;
    return *this;
}

Html HtmlWriter::fragment() {
    return Html(str());
}

std::string HtmlWriter::str() {
    while (!m_abertos.empty()) close();
    termina_abertura();
    std::string r = std::move(m_saida);
    // A moved-from string has an unspecified value; clearing it leaves the writer empty and
    // reusable.
    m_saida.clear();
    return r;
}

void HtmlWriter::termina_abertura() {
    // Without this check, a second call would append another '>'.
    if (!m_abertura_pendente) return;
    m_saida += '>';
    m_abertura_pendente = false;
}

}  // namespace ondaria
