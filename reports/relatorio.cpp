/*
 * Reads and writes report designs as JSON templates and holds the design-tree operations of the
 * report engine: components nested in regions and sub-reports, bands, groups, paper setup and
 * event names. Saving walks the tree through relatorio_json, banda_json and componente_json,
 * writing mostly what differs from a fresh component. Loading parses with a depth guard, checks
 * format and version, and builds the tree into a scratch report through relatorio_de, banda_de and
 * componente_de, which share one Leitura, before copy_design replaces the current design.
 * find_component searches names case-insensitively, either by walking the tree or through a name
 * index that a TppFixedDesign builds for as long as it lives.
 */
#include "reports/relatorio.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

#include "base/texto.hpp"

namespace ondaria {

using json = nlohmann::json;

namespace {

// Value of the top-level "format" key; load_template refuses any document whose format differs
// from it.
constexpr const char* kFormato = "ondaria-report-template";

// What a template may hold, stored or imported: the designs built into the program nest their
// JSON 13 levels deep, regions and sub-reports 2 deep, and hold at most 66 components. The bounds
// leave a designer ample room and keep a hostile template from exhausting the stack of the
// recursive steps that follow the reading (copying, saving, laying out a page).
constexpr int kMaxProfundidadeModelo = 100;
// Bound on Leitura::profundidade: regions and sub-reports nested inside one another, counted in
// componente_de.
constexpr int kMaxAninhamentoModelo = 16;
// Bound on Leitura::componentes, counted over the whole template, sub-reports included, since one
// Leitura is shared by the entire read.
constexpr size_t kMaxComponentesModelo = 5000;

struct NomeBanda {
    TppBandType tipo;
    const char* nome;
};
// Maps band types to names both ways; nome_banda falls back to "detail" for an unlisted type,
// while tipo_banda throws for an unknown name.
constexpr NomeBanda kBandas[] = {
    {TppBandType::Title, "title"},
    {TppBandType::Header, "header"},
    {TppBandType::Detail, "detail"},
    {TppBandType::Summary, "summary"},
    {TppBandType::Footer, "footer"},
    {TppBandType::GroupHeader, "groupHeader"},
    {TppBandType::GroupFooter, "groupFooter"},
};

const char* nome_banda(TppBandType t) {
    for (auto& b : kBandas)
        if (b.tipo == t) return b.nome;
    return "detail";
}

TppBandType tipo_banda(const std::string& s) {
    for (auto& b : kBandas)
        if (s == b.nome) return b.tipo;
    throw TemplateError("unknown band type \"" + s + "\"");
}

// System variable kinds as written in templates; read and written through nome_de and valor_de.
constexpr std::pair<TppVarType, const char*> kVars[] = {
    {TppVarType::PageNo, "PageNo"},         {TppVarType::PageCount, "PageCount"},
    {TppVarType::PageNoDesc, "PageNoDesc"}, {TppVarType::PageSetDesc, "PageSetDesc"},
    {TppVarType::PrintDate, "PrintDate"},   {TppVarType::PrintDateTime, "PrintDateTime"},
    {TppVarType::PrintTime, "PrintTime"},
};

// Name of an enum value in a table; a value not listed gets the first entry's name, e.g. "left"
// from kAlinhamentos.
template <class E, size_t N>
const char* nome_de(const std::pair<E, const char*> (&tab)[N], E v) {
    for (auto& [e, n] : tab)
        if (e == v) return n;
    return tab[0].second;
}

// Enum value for a name, matched exactly; an unknown name throws a TemplateError naming what was
// sought (o_que).
template <class E, size_t N>
E valor_de(const std::pair<E, const char*> (&tab)[N], const std::string& s, const char* o_que) {
    for (auto& [e, n] : tab)
        if (s == n) return e;
    throw TemplateError(std::string("unknown ") + o_que + " \"" + s + "\"");
}

constexpr std::pair<TppAlign, const char*> kAlinhamentos[] = {
    {TppAlign::Left, "left"}, {TppAlign::Center, "center"}, {TppAlign::Right, "right"}};
constexpr std::pair<TppPenStyle, const char*> kPenas[] = {
    {TppPenStyle::Solid, "solid"}, {TppPenStyle::Dot, "dot"}, {TppPenStyle::Dash, "dash"}};
constexpr std::pair<TppShapeType, const char*> kFormas[] = {
    {TppShapeType::Rectangle, "rectangle"}, {TppShapeType::RoundRect, "roundRect"}, {TppShapeType::Ellipse, "ellipse"}};

// Writes the low 24 bits as "#RRGGBB", upper-case, dropping the top byte: 0x12FFAA00 gives
// "#FFAA00".
std::string cor_texto(uint32_t c) {
    char b[8];
    std::snprintf(b, sizeof b, "#%06X", c & 0xFFFFFF);
    return b;
}

// Each of the six characters must pass valor_hex, so stoul below cannot fail or read anything
// else.
uint32_t cor_valor(const std::string& s) {
    // Exactly six hexadecimal digits: no sign, blank or prefix that a number reader would take.
    if (s.size() != 7 || s[0] != '#' || !std::all_of(s.begin() + 1, s.end(), [](char c) { return valor_hex(c) >= 0; }))
        throw TemplateError("bad colour \"" + s + "\"");
    // "#FF8000" gives 0xFF8000; the result always fits 24 bits.
    return static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
}

// A whole-number key (default when absent). Any number is read as the engine reads it, cut to a
// whole one, but it must fit an int: converting a larger one is undefined, not an error.
int inteiro_de(const json& j, const char* chave, int padrao) {
    const auto it = j.find(chave);
    if (it == j.end()) return padrao;
    // A non-number becomes NaN, which fails both comparisons and is refused. The bounds are
    // exclusive of min-1 and max+1, so 2147483647.9 passes and truncates to 2147483647, while
    // 2147483648 is refused.
    const double v = it->is_number() ? it->get<double>() : std::nan("");
    if (!(v > static_cast<double>(std::numeric_limits<int>::min()) - 1 &&
          v < static_cast<double>(std::numeric_limits<int>::max()) + 1))
        throw TemplateError(std::string("bad number \"") + chave + "\": " + it->dump());
    return static_cast<int>(v);
}

// The standard base64 alphabet; de_base64 finds each character's value by its position here.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each full three bytes become four characters; a remainder of one or two bytes is padded with
// '='. "Ma" gives "TWE=", "M" gives "TQ==".
std::string base64(const std::string& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kB64[(n >> k) & 63];
    }
    if (i < in.size()) {
        uint32_t n = uint8_t(in[i]) << 16;
        if (i + 1 < in.size()) n |= uint8_t(in[i + 1]) << 8;
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        out += i + 1 < in.size() ? kB64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Decodes by accumulating six bits per character and emitting a byte whenever eight are held;
// leftover bits are dropped. Decoding stops at the first '=', ignoring anything after it, and any
// other character outside the alphabet, whitespace included, throws. Only the low 14 bits of buf
// are ever read, so bits shifted out of the top do no harm.
std::string de_base64(const std::string& in) {
    std::string out;
    uint32_t buf = 0;
    int bits = 0;
    for (char c : in) {
        // strchr would find the terminator for a NUL byte, so NUL is refused explicitly.
        const char* p = c ? std::strchr(kB64, c) : nullptr;
        if (!p) {
            if (c == '=') break;
            throw TemplateError("bad picture data");
        }
        buf = (buf << 6) | static_cast<uint32_t>(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buf >> bits) & 0xFF);
        }
    }
    return out;
}

// Name and size are always written; style flags only when set, and a zero colour not at all, so it
// reads back as a fresh TppFont's colour.
json fonte_json(const TppFont& f) {
    json j{{"name", f.Name}, {"size", f.Size}};
    if (f.Bold) j["bold"] = true;
    if (f.Italic) j["italic"] = true;
    if (f.Underline) j["underline"] = true;
    if (f.Color) j["color"] = cor_texto(f.Color);
    return j;
}

// Missing keys keep a fresh TppFont's name and size and turn styles off; a colour must be exactly
// "#RRGGBB".
TppFont fonte_de(const json& j) {
    TppFont f;
    f.Name = j.value("name", f.Name);
    f.Size = j.value("size", f.Size);
    f.Bold = j.value("bold", false);
    f.Italic = j.value("italic", false);
    f.Underline = j.value("underline", false);
    if (j.contains("color")) f.Color = cor_valor(j["color"].get<std::string>());
    return f;
}

/// What a template read so far holds: its components, and how deep the one being read sits in
/// regions and sub-reports. Both are bounded, because every later step (copying the design,
/// saving it, laying out a page) walks the tree recursively.
struct Leitura {
    // Components read so far over the whole template; checked against kMaxComponentesModelo before
    // each new one.
    size_t componentes = 0;
    // Current nesting depth: raised on entering a component with children or a sub-report, lowered
    // on leaving it.
    int profundidade = 0;
};

// Declared ahead because reports hold bands of components and components hold sub-reports, so
// these steps call one another recursively.
json banda_json(const TppBand& b);
std::unique_ptr<TppBand> banda_de(const json& j, Leitura& l);
json relatorio_json(const TppReport& r);
void relatorio_de(TppReport& r, const json& j, Leitura& l);

// Only what differs from a fresh component is written, so templates stay short and readable.
json componente_json(const TppComponent& c) {
    // A fresh component, the reference for which values count as differing.
    static const TppComponent d;
    const TppTipo t = c.Class.tipo();
    // Class, name, position and size are always written, whatever their value.
    json j{{"class", c.Class.nome()}, {"name", c.Name},    {"left", c.Left}, {"top", c.Top},
           {"width", c.Width},        {"height", c.Height}};
    if (!c.Visible) j["visible"] = false;
    // A class the engine does not know keeps its font, as a text would.
    if (TppTipoEhTexto(t) || t == TppTipo::Outro) {
        j["font"] = fonte_json(c.Font);
        if (c.TextAlignment != d.TextAlignment) j["alignment"] = nome_de(kAlinhamentos, c.TextAlignment);
    }
    if (!c.Caption.empty()) j["caption"] = c.Caption;
    if (!c.DataPipeline.empty()) j["pipeline"] = c.DataPipeline;
    if (!c.DataField.empty()) j["field"] = c.DataField;
    if (!c.DisplayFormat.empty()) j["format"] = c.DisplayFormat;
    if (c.Stretch) j["stretch"] = true;
    if (c.WordWrap) j["wordWrap"] = true;
    if (c.AutoSize) j["autoSize"] = true;
    // Pen weight and style only for lines, shapes and bordered regions, the components that draw a
    // stroke.
    if (t == TppTipo::Line || t == TppTipo::Shape || (t == TppTipo::Region && c.Border)) {
        j["weight"] = c.Weight;
        if (c.PenStyle != d.PenStyle) j["pen"] = nome_de(kPenas, c.PenStyle);
    }
    if (t == TppTipo::Line && c.Vertical) j["vertical"] = true;
    if (t == TppTipo::Shape) j["shape"] = nome_de(kFormas, c.Shape);
    // The fill colour is written only when Filled; componente_de sets Filled from the key's
    // presence, so the two round-trip.
    if (c.Filled) j["fill"] = cor_texto(c.BrushColor);
    if (t == TppTipo::SystemVariable) j["varType"] = nome_de(kVars, c.VarType);
    if (!c.Picture.empty()) j["picture"] = base64(c.Picture);
    if (!c.MaintainAspectRatio) j["keepAspect"] = false;
    if (c.Border) j["border"] = true;
    if (!c.Children.empty()) {
        json a = json::array();
        for (auto& f : c.Children) a.push_back(componente_json(*f));
        j["children"] = std::move(a);
    }
    // Columns and traversal only for a component with a sub-report; one column and top-to-bottom
    // are defaults and left out.
    if (c.SubReport) {
        j["report"] = relatorio_json(*c.SubReport);
        if (c.Columns != 1) j["columns"] = c.Columns;
        if (c.ColumnTraversal == TppColumnTraversal::LeftToRight) j["traversal"] = "leftToRight";
    }
    return j;
}

// class, name, left and top are required: at() throws a json exception, which load_template
// reports as a bad template. Every other key has a default.
std::unique_ptr<TppComponent> componente_de(const json& j, Leitura& l) {
    // Counted before anything is built, so an oversized template stops as soon as the bound is
    // passed.
    if (++l.componentes > kMaxComponentesModelo)
        throw TemplateError("more than " + std::to_string(kMaxComponentesModelo) + " components");
    auto c = std::make_unique<TppComponent>(j.at("class").get<std::string>(), j.at("name").get<std::string>());
    c->Left = j.at("left").get<double>();
    c->Top = j.at("top").get<double>();
    c->Width = j.value("width", 0.0);
    c->Height = j.value("height", 0.0);
    c->Visible = j.value("visible", true);
    if (j.contains("font")) c->Font = fonte_de(j["font"]);
    if (j.contains("alignment"))
        c->TextAlignment = valor_de(kAlinhamentos, j["alignment"].get<std::string>(), "alignment");
    c->Caption = j.value("caption", "");
    c->DataPipeline = j.value("pipeline", "");
    c->DataField = j.value("field", "");
    c->DisplayFormat = j.value("format", "");
    c->Stretch = j.value("stretch", false);
    c->WordWrap = j.value("wordWrap", false);
    c->AutoSize = j.value("autoSize", false);
    // A missing weight keeps the fresh component's default.
    c->Weight = j.value("weight", c->Weight);
    if (j.contains("pen")) c->PenStyle = valor_de(kPenas, j["pen"].get<std::string>(), "pen");
    c->Vertical = j.value("vertical", false);
    if (j.contains("shape")) c->Shape = valor_de(kFormas, j["shape"].get<std::string>(), "shape");
    if (j.contains("fill")) {
        c->Filled = true;
        c->BrushColor = cor_valor(j["fill"].get<std::string>());
    }
    if (j.contains("varType")) c->VarType = valor_de(kVars, j["varType"].get<std::string>(), "system variable");
    if (j.contains("picture")) c->Picture = de_base64(j["picture"].get<std::string>());
    c->MaintainAspectRatio = j.value("keepAspect", true);
    c->Border = j.value("border", false);
    // Depth is raised once per nesting component, before its children and sub-report are read; a
    // region in a region in a sub-report reaches 3. On a throw it stays raised, which is harmless
    // because the whole read is abandoned.
    const bool aninha = j.contains("children") || j.contains("report");
    if (aninha && ++l.profundidade > kMaxAninhamentoModelo)
        throw TemplateError("regions and sub-reports nested more than " + std::to_string(kMaxAninhamentoModelo) +
                            " deep");
    if (j.contains("children"))
        for (auto& f : j["children"]) c->Children.push_back(componente_de(f, l));
    if (j.contains("report")) {
        // The sub-report takes its component's name.
        c->SubReport = std::make_unique<TppReport>(c->Name);
        relatorio_de(*c->SubReport, j["report"], l);
        // Columns below 1 become 1: 0 or -3 give one column.
        c->Columns = std::max(1, inteiro_de(j, "columns", 1));
        const std::string percurso = j.value("traversal", "topToBottom");
        if (percurso == "leftToRight")
            c->ColumnTraversal = TppColumnTraversal::LeftToRight;
        else if (percurso != "topToBottom")
            throw TemplateError("unknown column traversal \"" + percurso + "\"");
    }
    // Lowered only when raised above, keeping the count equal to the current depth.
    if (aninha) --l.profundidade;
    return c;
}

// The components array is always written, even when empty.
json banda_json(const TppBand& b) {
    json j{{"type", nome_banda(b.Type)}, {"name", b.Name}, {"height", b.Height}};
    if (!b.Visible) j["visible"] = false;
    if (!b.DynamicHeight) j["dynamic"] = false;
    json a = json::array();
    for (auto& c : b.Components) a.push_back(componente_json(*c));
    j["components"] = std::move(a);
    return j;
}

// Type and height are required; an unknown type throws through tipo_banda.
std::unique_ptr<TppBand> banda_de(const json& j, Leitura& l) {
    auto b = std::make_unique<TppBand>();
    b->Type = tipo_banda(j.at("type").get<std::string>());
    b->Name = j.value("name", "");
    b->Height = j.at("height").get<double>();
    b->Visible = j.value("visible", true);
    b->DynamicHeight = j.value("dynamic", true);
    if (j.contains("components"))
        for (auto& c : j["components"]) b->Components.push_back(componente_de(c, l));
    return b;
}

// The page block is always written, margins as an array in the order left, top, right, bottom;
// groups only when there are any.
json relatorio_json(const TppReport& r) {
    const auto& p = r.PrinterSetup;
    json j{{"name", r.Name},
           {"page",
            {{"paper", p.PaperName},
             {"width", p.PaperWidth},
             {"height", p.PaperHeight},
             {"orientation", p.Landscape ? "landscape" : "portrait"},
             {"margins", {p.MarginLeft, p.MarginTop, p.MarginRight, p.MarginBottom}}}}};
    if (!r.Description.empty()) j["description"] = r.Description;
    if (!r.DataPipeline.empty()) j["pipeline"] = r.DataPipeline;
    json bandas = json::array();
    for (auto& b : r.Bands) bandas.push_back(banda_json(*b));
    j["bands"] = std::move(bandas);
    if (!r.Groups.empty()) {
        json gs = json::array();
        for (auto& g : r.Groups) {
            json jg{{"name", g->Name}, {"break", g->BreakName}};
            if (g->NewPage) jg["newPage"] = true;
            if (g->KeepTogether) jg["keepTogether"] = true;
            if (g->Header) jg["header"] = banda_json(*g->Header);
            if (g->Footer) jg["footer"] = banda_json(*g->Footer);
            gs.push_back(std::move(jg));
        }
        j["groups"] = std::move(gs);
    }
    return j;
}

void relatorio_de(TppReport& r, const json& j, Leitura& l) {
    // Starts from an empty design, so reading appends into fresh bands and groups and the paper
    // setup is back at its defaults.
    r.clear_design();
    // The report keeps its current name when the template gives none.
    r.Name = j.value("name", r.Name);
    r.Description = j.value("description", "");
    r.DataPipeline = j.value("pipeline", "");
    if (j.contains("page")) {
        const json& p = j["page"];
        auto& s = r.PrinterSetup;
        // Width and height are read first and set_paper_name may then overwrite them: "A4" with
        // width 100 ends at 210 by 297, while an unknown paper name keeps the given sizes.
        s.PaperWidth = p.value("width", s.PaperWidth);
        s.PaperHeight = p.value("height", s.PaperHeight);
        s.set_paper_name(p.value("paper", s.PaperName));
        // Any orientation other than "landscape" means portrait.
        s.Landscape = p.value("orientation", "portrait") == "landscape";
        if (p.contains("margins")) {
            auto m = p["margins"].get<std::vector<double>>();
            if (m.size() != 4) throw TemplateError("margins need four values: left, top, right, bottom");
            s.MarginLeft = m[0], s.MarginTop = m[1], s.MarginRight = m[2], s.MarginBottom = m[3];
        }
    }
    // A template without bands yields a report without bands.
    for (auto& b : j.value("bands", json::array())) r.Bands.push_back(banda_de(b, l));
    for (auto& jg : j.value("groups", json::array())) {
        // Group name and break default to empty strings.
        auto& g = r.add_group(jg.value("name", ""), jg.value("break", ""));
        g.NewPage = jg.value("newPage", false);
        g.KeepTogether = jg.value("keepTogether", false);
        if (jg.contains("header")) g.Header = banda_de(jg["header"], l);
        if (jg.contains("footer")) g.Footer = banda_de(jg["footer"], l);
    }
}

// Depth-first, each component before its children, names compared without case; the first match
// wins.
TppComponent* procura(const std::vector<std::unique_ptr<TppComponent>>& cs, std::string_view nome) {
    for (auto& c : cs) {
        if (iguais_sem_caixa(c->Name, nome)) return c.get();
        if (auto* f = procura(c->Children, nome)) return f;
    }
    return nullptr;
}

}  // namespace

// Class names are matched exactly, case included; any other class is Outro.
TppTipo TppTipoDe(std::string_view classe) {
    static constexpr std::pair<std::string_view, TppTipo> kTipos[] = {
        {"TppLabel", TppTipo::Label},       {"TppDBText", TppTipo::DBText},
        {"TppMemo", TppTipo::Memo},         {"TppDBMemo", TppTipo::DBMemo},
        {"TppVariable", TppTipo::Variable}, {"TppSystemVariable", TppTipo::SystemVariable},
        {"TppLine", TppTipo::Line},         {"TppShape", TppTipo::Shape},
        {"TppImage", TppTipo::Image},       {"TppDBImage", TppTipo::DBImage},
        {"TppRegion", TppTipo::Region},     {"TppSubReport", TppTipo::SubReport},
    };
    for (const auto& [nome, t] : kTipos)
        if (classe == nome) return t;
    return TppTipo::Outro;
}

// A deep copy, field by field: children are cloned recursively and the sub-report gets its own
// bands and groups through copy_design.
std::unique_ptr<TppComponent> TppComponent::clone() const {
    auto c = std::make_unique<TppComponent>();
    c->Class = Class, c->Name = Name, c->Left = Left, c->Top = Top, c->Width = Width, c->Height = Height;
    c->Visible = Visible, c->Font = Font, c->TextAlignment = TextAlignment, c->Caption = Caption;
    c->DataPipeline = DataPipeline, c->DataField = DataField, c->DisplayFormat = DisplayFormat;
    c->Stretch = Stretch, c->WordWrap = WordWrap, c->AutoSize = AutoSize, c->Weight = Weight;
    c->PenStyle = PenStyle, c->Vertical = Vertical, c->Shape = Shape, c->BrushColor = BrushColor;
    c->Filled = Filled, c->VarType = VarType, c->VarValue = VarValue, c->Picture = Picture;
    c->MaintainAspectRatio = MaintainAspectRatio, c->Border = Border, c->Columns = Columns;
    c->ColumnTraversal = ColumnTraversal;
    for (auto& f : Children) c->Children.push_back(f->clone());
    if (SubReport) {
        c->SubReport = std::make_unique<TppReport>(SubReport->Name);
        c->SubReport->copy_design(*SubReport);
    }
    return c;
}

// Returns a reference to the heap object, which stays valid when Components grows because the
// vector holds unique_ptrs.
TppComponent& TppBand::add(std::string cls, std::string name) {
    Components.push_back(std::make_unique<TppComponent>(std::move(cls), std::move(name)));
    return *Components.back();
}

// Copies the band's fields and clones each of its components.
std::unique_ptr<TppBand> TppBand::clone() const {
    auto b = std::make_unique<TppBand>();
    b->Type = Type, b->Name = Name, b->Height = Height, b->Visible = Visible, b->DynamicHeight = DynamicHeight;
    for (auto& c : Components) b->Components.push_back(c->clone());
    return b;
}

// Known paper names, compared without case, in millimetres; an unknown name returns false and
// leaves w and h untouched.
bool TppPrinterSetup::paper_size(const std::string& name, double& w, double& h) {
    struct P {
        const char* n;
        double w, h;
    };
    static constexpr P kPapeis[] = {
        {"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};
    for (auto& p : kPapeis)
        if (iguais_sem_caixa(name, p.n)) {
            w = p.w, h = p.h;
            return true;
        }
    return false;
}

// The name is kept even when unknown; only a known name changes the width and height.
void TppPrinterSetup::set_paper_name(const std::string& name) {
    PaperName = name;
    paper_size(name, PaperWidth, PaperHeight);
}

// Each registered handler as "name.Event" over all five maps, sorted together.
std::vector<std::string> TppEventRegistry::names() const {
    std::vector<std::string> r;
    for (auto& [k, v] : m_print) r.push_back(k + ".OnPrint");
    for (auto& [k, v] : m_text) r.push_back(k + ".OnGetText");
    for (auto& [k, v] : m_calc) r.push_back(k + ".OnCalc");
    for (auto& [k, v] : m_band_before) r.push_back(k + ".BeforePrint");
    for (auto& [k, v] : m_band_after) r.push_back(k + ".AfterPrint");
    std::sort(r.begin(), r.end());
    return r;
}

// The first band of that type, or null.
TppBand* TppReport::band(TppBandType t) const {
    for (auto& b : Bands)
        if (b->Type == t) return b.get();
    return nullptr;
}

// An existing band of that type is returned as is, name and height ignored. An empty name becomes
// "pp" + type + "Band", e.g. "ppsummaryBand".
TppBand& TppReport::ensure_band(TppBandType t, const std::string& name, double height) {
    if (auto* b = band(t)) return *b;
    auto b = std::make_unique<TppBand>();
    b->Type = t;
    b->Name = name.empty() ? std::string("pp") + nome_banda(t) + "Band" : name;
    b->Height = height;
    Bands.push_back(std::move(b));
    return *Bands.back();
}

// The group is held by a unique_ptr, so the returned reference survives later additions.
TppGroup& TppReport::add_group(const std::string& name, const std::string& break_name) {
    Groups.push_back(std::make_unique<TppGroup>());
    Groups.back()->Name = name;
    Groups.back()->BreakName = break_name;
    return *Groups.back();
}

// A case-insensitive map from name to component, kept only while a TppFixedDesign holds the design
// fixed.
struct TppReport::IndiceNomes {
    struct Hash {
        size_t operator()(std::string_view s) const noexcept {
            // FNV-1a over the upper-cased bytes, so names that Igual calls equal hash alike:
            // "Total" and "TOTAL" fall in the same bucket.
            size_t h = 14695981039346656037ull;  // FNV-1a over the upper-case letters
            for (char c : s) h = (h ^ static_cast<unsigned char>(maiuscula(c))) * 1099511628211ull;
            return h;
        }
    };
    struct Igual {
        bool operator()(std::string_view a, std::string_view b) const noexcept { return iguais_sem_caixa(a, b); }
    };
    // The first component of each name, in the order find_component searches.
    std::unordered_map<std::string_view, TppComponent*, Hash, Igual> nomes;

    // emplace leaves an existing key alone, so the first component of a name in depth-first order
    // is kept, the one procura would find. The keys view the components' Name strings and stay
    // valid only while those are unchanged.
    void indexa(const std::vector<std::unique_ptr<TppComponent>>& cs) {
        for (auto& c : cs) {
            nomes.emplace(c->Name, c.get());
            indexa(c->Children);
        }
    }
};

// Uses the index when one exists; otherwise walks the bands, then each group's header and footer,
// in the order the index was built.
TppComponent* TppReport::find_component(std::string_view name) const {
    if (m_nomes) {
        auto it = m_nomes->nomes.find(name);
        return it == m_nomes->nomes.end() ? nullptr : it->second;
    }
    for (auto& b : Bands)
        if (auto* c = procura(b->Components, name)) return c;
    for (auto& g : Groups)
        for (auto* b : {g->Header.get(), g->Footer.get()})
            if (b)
                if (auto* c = procura(b->Components, name)) return c;
    return nullptr;
}

// Builds the index only when none exists, in find_component's order; an inner TppFixedDesign
// reuses the outer one's index and does not own it.
TppFixedDesign::TppFixedDesign(TppReport& report) : m_report(report) {
    if (report.m_nomes) return;
    auto indice = std::make_shared<TppReport::IndiceNomes>();
    for (auto& b : report.Bands) indice->indexa(b->Components);
    for (auto& g : report.Groups)
        for (auto* b : {g->Header.get(), g->Footer.get()})
            if (b) indice->indexa(b->Components);
    report.m_nomes = std::move(indice);
    m_owner = true;
}

// Only the instance that built the index drops it.
TppFixedDesign::~TppFixedDesign() {
    if (m_owner) m_report.m_nomes.reset();
}

// Matches Name or UserName without case; the first pipeline added wins.
TppDBPipeline* TppReport::find_pipeline(const std::string& name) const {
    for (auto* p : Pipelines)
        if (iguais_sem_caixa(p->Name, name) || iguais_sem_caixa(p->UserName, name)) return p;
    return nullptr;
}

// Adding the same object twice is ignored; identity is compared, not names.
void TppReport::add_pipeline(TppDBPipeline& p) {
    for (auto* q : Pipelines)
        if (q == &p) return;
    Pipelines.push_back(&p);
}

// Name and Pipelines are kept; only the design is cleared.
void TppReport::clear_design() {
    m_nomes.reset();  // the index would name components that are gone
    Bands.clear();
    Groups.clear();
    Description.clear();
    DataPipeline.clear();
    PrinterSetup = TppPrinterSetup{};
}

// Groups are rebuilt through add_group and their bands cloned, so the copy shares nothing with o.
void TppReport::copy_design(const TppReport& o) {
    clear_design();
    Name = o.Name;
    Description = o.Description;
    PrinterSetup = o.PrinterSetup;
    DataPipeline = o.DataPipeline;
    for (auto& b : o.Bands) Bands.push_back(b->clone());
    for (auto& g : o.Groups) {
        auto& n = add_group(g->Name, g->BreakName);
        n.NewPage = g->NewPage;
        n.KeepTogether = g->KeepTogether;
        if (g->Header) n.Header = g->Header->clone();
        if (g->Footer) n.Footer = g->Footer->clone();
    }
}

// dump(1) indents each level by one space.
void TppReport::save_template(std::ostream& out) const {
    json j{{"format", kFormato}, {"version", kTemplateVersion}};
    j["report"] = relatorio_json(*this);
    out << j.dump(1);
}

void TppReport::load_template(std::istream& in) {
    json j;
    // The parser itself keeps no recursion, but everything after it does: nesting is refused
    // while the text is read, before a tree of that depth exists.
    const json::parser_callback_t limite = [](int profundidade, json::parse_event_t, json&) {
        if (profundidade > kMaxProfundidadeModelo)
            throw TemplateError("the template nests more than " + std::to_string(kMaxProfundidadeModelo) + " levels");
        return true;
    };
    try {
        j = json::parse(in, limite);
    } catch (const json::exception& e) {
        throw TemplateError(std::string("the template is not JSON: ") + e.what());
    }
    // The format is compared as a value: a number or an object there is no template either.
    if (!j.is_object() || !j.contains("format") || j.at("format") != kFormato)
        throw TemplateError("not a report template of this system");
    // A missing version reads as 0 and is refused; only 1 up to kTemplateVersion is accepted.
    const int v = inteiro_de(j, "version", 0);
    if (v < 1 || v > kTemplateVersion)
        throw TemplateError("template version " + std::to_string(v) + " is not supported (up to " +
                            std::to_string(kTemplateVersion) + ")");
    // Read into a scratch report first so that a bad template leaves this design untouched.
    TppReport novo(Name);
    try {
        Leitura l;
        // A missing "report" key throws from at() and is reported as a bad template.
        relatorio_de(novo, j.at("report"), l);
    } catch (const json::exception& e) {
        throw TemplateError(std::string("bad template: ") + e.what());
    }
    // Replaces this design, name included: novo took this report's name unless the template gave
    // one.
    copy_design(novo);
}

// save_template into a string.
std::string TppReport::template_text() const {
    std::ostringstream s;
    save_template(s);
    return s.str();
}

// load_template from a string, with the same checks and the same all-or-nothing replacement.
void TppReport::load_template_text(const std::string& text) {
    std::istringstream s(text);
    load_template(s);
}

void TppReport::save_template_file(const std::filesystem::path& path) const {
    // trunc replaces any earlier content of the file.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path.string());
    save_template(f);
    // flush is checked so a failed write is reported here instead of being lost when the stream
    // closes.
    if (!f.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Binary mode reads the bytes as stored; parsing and checks are load_template's.
void TppReport::load_template_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path.string());
    load_template(f);
}

}  // namespace ondaria
