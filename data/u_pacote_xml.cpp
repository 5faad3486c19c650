/*
 * Writes client datasets as XML data packets and reads such packets back. PacoteXML and
 * PacoteXMLTextos collect field definitions, rows as text and parallel null flags, and both hand
 * them to monta, which writes the field list and then one ROW per record with each non-null value
 * as an escaped attribute. LePacoteXML moves a Leitor cursor through the text; any malformed
 * markup throws ErroPacoteXML with the cursor position. FIELD and ROW elements are collected only
 * after a DATAPACKET start tag, and a DATAPACKET end tag must also appear.
 */
#include "data/u_pacote_xml.hpp"

#include <openssl/evp.h>

#include <cstdio>

#include "base/texto.hpp"

namespace ondaria {

namespace {

// Appends ` nome="valor"` to r; the value is escaped for an attribute, but the name is written
// exactly as given.
void atributo(std::string& r, std::string_view nome, std::string_view valor) {
    r += ' ';
    r += nome;
    r += "=\"";
    acrescenta_xml(r, valor, EscapaXml::Atributo);
    r += '"';
}

std::string base64(const std::string& bytes) {
    // Room for 4 output characters per 3 input bytes, rounded up: 5 bytes need 4*((5+2)/3) = 8
    // characters.
    std::string r(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // Cut to the length EVP_EncodeBlock reports having written.
    r.resize(static_cast<size_t>(n));
    return r;
}

// The packet's type of a field, and its extra attributes.
void tipo_campo(std::string& r, const FieldDef& d) {
    // String and FixedChar share one output type; Memo and Blob also share one, told apart only by
    // SUBTYPE.
    switch (d.type) {
        case FieldType::String:
        case FieldType::FixedChar:
            atributo(r, "fieldtype", "string");
            // A size of zero or below is written as width 255.
            atributo(r, "WIDTH", std::to_string(d.size > 0 ? d.size : 255));
            break;
        case FieldType::Smallint:
            atributo(r, "fieldtype", "i2");
            break;
        case FieldType::Integer:
            atributo(r, "fieldtype", "i4");
            break;
        case FieldType::Largeint:
            atributo(r, "fieldtype", "i8");
            break;
        case FieldType::Boolean:
            atributo(r, "fieldtype", "boolean");
            break;
        case FieldType::Float:
            atributo(r, "fieldtype", "r8");
            break;
        case FieldType::Currency:
            atributo(r, "fieldtype", "r8");
            atributo(r, "SUBTYPE", "Money");
            break;
        case FieldType::BCD:
            atributo(r, "fieldtype", "fixed");
            // DECIMALS comes from the scale; WIDTH comes from the precision and falls back to 18
            // when the precision is not positive.
            atributo(r, "DECIMALS", std::to_string(d.scale));
            atributo(r, "WIDTH", std::to_string(d.precision > 0 ? d.precision : 18));
            break;
        case FieldType::Date:
            atributo(r, "fieldtype", "date");
            break;
        case FieldType::Time:
            atributo(r, "fieldtype", "time");
            break;
        case FieldType::DateTime:
            atributo(r, "fieldtype", "dateTime");
            break;
        case FieldType::Memo:
            atributo(r, "fieldtype", "bin.hex");
            atributo(r, "SUBTYPE", "Text");
            break;
        case FieldType::Blob:
            atributo(r, "fieldtype", "bin.hex");
            atributo(r, "SUBTYPE", "Binary");
            break;
    }
}

// Zero-pads to two digits: 5 gives "05" and 12 gives "12".
std::string dois(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// A value as data packets write it: dates yyyymmdd, times hh:nn:sszzz, a point as the decimal
// separator, blobs and memos in base64.
std::string texto_valor(const Value& v, FieldType t) {
    const auto& s = v.storage();
    // The year is not padded, so only a four-digit year gives the eight-character form.
    if (const auto* d = std::get_if<Date>(&s)) return std::to_string(d->ano) + dois(d->mes) + dois(d->dia);
    if (const auto* h = std::get_if<Time>(&s)) {
        char b[16];
        // Milliseconds follow the seconds with no separator: 9:05:03 and 7 ms give "09:05:03007".
        std::snprintf(b, sizeof b, "%02d:%02d:%02d%03d", h->hora, h->minuto, h->segundo, h->milis);
        return b;
    }
    if (const auto* dt = std::get_if<DateTime>(&s)) {
        char b[32];
        // Unlike a plain Date, the year here is padded to four digits, and a 'T' separates the
        // date from the time.
        std::snprintf(b, sizeof b, "%04d%02d%02dT%02d:%02d:%02d%03d", dt->data.ano, dt->data.mes, dt->data.dia,
                      dt->hora.hora, dt->hora.minuto, dt->hora.segundo, dt->hora.milis);
        return b;
    }
    if (const auto* i = std::get_if<int64_t>(&s)) return std::to_string(*i);
    if (const auto* f = std::get_if<double>(&s)) {
        char b[40];
        // %.15g keeps up to 15 significant digits and drops trailing zeros: 2.50 gives "2.5", and
        // 1e20 gives "1e+20".
        std::snprintf(b, sizeof b, "%.15g", *f);
        return b;
    }
    if (const auto* b = std::get_if<bool>(&s)) return *b ? "TRUE" : "FALSE";
    if (const auto* txt = std::get_if<std::string>(&s))
        return (t == FieldType::Blob || t == FieldType::Memo) ? base64(*txt) : *txt;
    // A value held in any other alternative is written as empty text.
    return {};
}

// linhas and nulos run in parallel, row by row. A cell is written only when c is below both
// campos.size() and linhas[i].size(), so extra cells are ignored. A null cell gets no attribute at
// all, which is how the reader knows it is null.
std::string monta(const std::vector<FieldDef>& campos, const std::vector<std::vector<std::string>>& linhas,
                  const std::vector<std::vector<bool>>& nulos) {
    std::string r = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const FieldDef& d : campos) {
        r += "<FIELD";
        atributo(r, "attrname", d.name);
        tipo_campo(r, d);
        r += "/>";
    }
    r += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (size_t i = 0; i < linhas.size(); ++i) {
        r += "<ROW";
        for (size_t c = 0; c < campos.size() && c < linhas[i].size(); ++c)
            if (!nulos[i][c]) atributo(r, campos[c].name, linhas[i][c]);
        r += "/>";
    }
    r += "</ROWDATA></DATAPACKET>\n";
    return r;
}

// --- Reading -----------------------------------------------------------------------------------

struct Leitor {
    // The cursor holds a reference to the text, so it must not outlive that string. i is the
    // position that every error message reports.
    const std::string& s;
    size_t i = 0;

    // Raises the error at once, so parsing never continues after a fault.
    [[noreturn]] void erro(const std::string& o) const {
        throw ErroPacoteXML("pacote XML inválido (" + o + ", posição " + std::to_string(i) + ")");
    }
    void espacos() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    }
    static bool letra_nome(char c) {
        // Bytes at 0x80 and above count as name characters, so UTF-8 names pass through byte by
        // byte.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
    }
    std::string nome() {
        const size_t ini = i;
        while (i < s.size() && letra_nome(s[i])) ++i;
        // An empty name means the text is malformed; the function never returns one.
        if (i == ini) erro("nome esperado");
        return s.substr(ini, i - ini);
    }
    // Encodes a code point as 1 to 4 UTF-8 bytes: 0xE9 becomes 0xC3 followed by 0xA9.
    static void utf8(std::string& r, unsigned long cp) {
        if (cp < 0x80) {
            r += static_cast<char>(cp);
        } else if (cp < 0x800) {
            r += static_cast<char>(0xC0 | (cp >> 6));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            r += static_cast<char>(0xE0 | (cp >> 12));
            r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            r += static_cast<char>(0xF0 | (cp >> 18));
            r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    std::string valor() {
        // A value may use either kind of quote, and it ends only at the same kind of quote.
        if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) erro("aspas esperadas");
        const char aspa = s[i++];
        std::string r;
        while (i < s.size() && s[i] != aspa) {
            if (s[i] == '<') erro("'<' num valor");
            if (s[i] != '&') {
                r += s[i++];
                continue;
            }
            // The entity's ';' must come within 12 characters of its '&'; a '&' with no ';' after
            // it is an error.
            const size_t fim = s.find(';', i);
            if (fim == std::string::npos || fim - i > 12) erro("entidade");
            const std::string ent = s.substr(i + 1, fim - i - 1);
            i = fim + 1;
            if (ent == "amp")
                r += '&';
            else if (ent == "lt")
                r += '<';
            else if (ent == "gt")
                r += '>';
            else if (ent == "quot")
                r += '"';
            else if (ent == "apos")
                r += '\'';
            else if (ent.size() > 1 && ent[0] == '#') {
                unsigned long cp = 0;
                try {
                    // "#x41" is read as hexadecimal and "#65" as decimal; both give 'A'. Any parse
                    // failure from stoul becomes an entity error.
                    cp = ent[1] == 'x' ? std::stoul(ent.substr(2), nullptr, 16) : std::stoul(ent.substr(1));
                } catch (...) {
                    erro("entidade numérica");
                }
                // Code point zero and values beyond the Unicode range are refused.
                if (cp == 0 || cp > 0x10FFFF) erro("entidade numérica");
                utf8(r, cp);
            } else {
                erro("entidade desconhecida");
            }
        }
        // The text ended before the closing quote.
        if (i >= s.size()) erro("valor sem fim");
        ++i;
        return r;
    }
};

}  // namespace

std::string PacoteXML(const TUniClientDataSet& ds, bool so_estrutura) {
    std::vector<FieldDef> campos;
    std::vector<size_t> colunas;
    for (const auto& f : ds.fields()) {
        // Only Data-kind fields go into the packet. colunas records where each of those fields
        // sits in a row's storage.
        if (f->kind() != FieldKind::Data) continue;
        campos.push_back(f->def());
        colunas.push_back(f->indice());
    }
    std::vector<std::vector<std::string>> linhas;
    std::vector<std::vector<bool>> nulos;
    // With so_estrutura set, or with a closed dataset, the packet lists its fields but holds no
    // ROW elements.
    if (!so_estrutura && ds.active()) {
        for (const Row& row : ds.rows()) {
            // Rows marked as deleted are left out of the packet.
            if (row.estado == RowState::Deleted) continue;
            std::vector<std::string> l;
            std::vector<bool> n;
            for (size_t c = 0; c < campos.size(); ++c) {
                // If a row's storage is shorter than a field's index, that cell is read as null.
                const Value& v = colunas[c] < row.atual.size() ? row.atual[colunas[c]] : Value{};
                n.push_back(v.is_null());
                l.push_back(v.is_null() ? std::string() : texto_valor(v, campos[c].type));
            }
            linhas.push_back(std::move(l));
            nulos.push_back(std::move(n));
        }
    }
    return monta(campos, linhas, nulos);
}

// Every cell is marked non-null, so an empty string is written as an empty attribute instead of
// being left out. A width of zero or below becomes 255.
std::string PacoteXMLTextos(const std::vector<std::pair<std::string, int>>& campos,
                            const std::vector<std::vector<std::string>>& linhas) {
    std::vector<FieldDef> defs;
    for (const auto& [nome, largura] : campos) {
        FieldDef d;
        d.name = nome;
        d.type = FieldType::String;
        d.size = largura;
        defs.push_back(d);
    }
    std::vector<std::vector<bool>> nulos(linhas.size(), std::vector<bool>(campos.size(), false));
    return monta(defs, linhas, nulos);
}

PacoteLido LePacoteXML(const std::string& xml) {
    PacoteLido r;
    Leitor l{xml};
    // dentro turns on at the DATAPACKET start tag; fechado turns on at its end tag. Each pass of
    // the loop uses up one markup item.
    bool dentro = false, fechado = false;
    while (true) {
        l.espacos();
        if (l.i >= xml.size()) break;
        // Any text between elements is refused, so only attributes can carry data.
        if (xml[l.i] != '<') l.erro("texto fora de elemento");
        if (xml.compare(l.i, 2, "<?") == 0 || xml.compare(l.i, 2, "<!") == 0) {
            // The declaration and comments; a document type is not accepted (no entities of its own).
            if (xml.compare(l.i, 9, "<!DOCTYPE") == 0) l.erro("DOCTYPE");
            // A comment ends at "-->", and a declaration ends at the first '>'.
            const char* fim = xml.compare(l.i, 4, "<!--") == 0 ? "-->" : ">";
            const size_t f = xml.find(fim, l.i + 2);
            if (f == std::string::npos) l.erro("marcação sem fim");
            l.i = f + std::string_view(fim).size();
            continue;
        }
        ++l.i;
        // End tags are not checked against the open elements; only the DATAPACKET end tag is
        // noted.
        if (l.i < xml.size() && xml[l.i] == '/') {
            ++l.i;
            const std::string n = l.nome();
            if (n == "DATAPACKET") fechado = true;
            l.espacos();
            if (l.i >= xml.size() || xml[l.i] != '>') l.erro("'>' esperado");
            ++l.i;
            continue;
        }
        const std::string elemento = l.nome();
        std::map<std::string, std::string> atributos;
        while (true) {
            l.espacos();
            if (l.i >= xml.size()) l.erro("elemento sem fim");
            if (xml[l.i] == '>' || xml[l.i] == '/') break;
            const std::string n = l.nome();
            l.espacos();
            if (l.i >= xml.size() || xml[l.i] != '=') l.erro("'=' esperado");
            ++l.i;
            l.espacos();
            std::string v = l.valor();
            // The same attribute name twice on one element is an error.
            if (!atributos.emplace(n, std::move(v)).second) l.erro("atributo repetido");
        }
        // A self-closing element such as <FIELD .../> is accepted.
        if (xml[l.i] == '/') ++l.i;
        if (l.i >= xml.size() || xml[l.i] != '>') l.erro("'>' esperado");
        ++l.i;
        // Once inside DATAPACKET, elements other than FIELD and ROW (METADATA, FIELDS, PARAMS,
        // ROWDATA) are accepted and skipped. Any element before DATAPACKET is an error.
        if (elemento == "DATAPACKET") {
            dentro = true;
        } else if (!dentro) {
            l.erro("DATAPACKET esperado");
        } else if (elemento == "FIELD") {
            PacoteLido::Campo c;
            // operator[] gives empty text for a missing attribute, so a missing fieldtype is read
            // as an empty type. Only a missing attrname is refused.
            c.nome = atributos["attrname"];
            c.tipo = atributos["fieldtype"];
            try {
                // stoi reads the leading digits, so "12abc" gives 12; text that has no leading
                // number is an error.
                if (atributos.count("WIDTH")) c.largura = std::stoi(atributos["WIDTH"]);
            } catch (...) {
                l.erro("WIDTH");
            }
            if (c.nome.empty()) l.erro("campo sem nome");
            r.campos.push_back(std::move(c));
        } else if (elemento == "ROW") {
            std::map<std::string, std::string> linha;
            for (auto& [n, v] : atributos)
                if (n != "RowState") linha.emplace(n, std::move(v));
            r.linhas.push_back(std::move(linha));
        }
    }
    // Both the DATAPACKET start tag and its end tag must have been seen.
    if (!dentro || !fechado) throw ErroPacoteXML("pacote XML inválido (DATAPACKET ausente ou incompleto)");
    return r;
}

}  // namespace ondaria
