// Layout and PDF output of a band report.
//
// The first pass walks the data and lays the bands out into pages of draw commands (measuring
// only what can grow: stretching memos and sub-reports). Texts that depend on the number of
// pages (page n of m) are kept as deferred commands; the second pass writes the pages with
// cairo and pango, when the page count is known.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "base/metricas.hpp"
#include "base/texto.hpp"
#include "reports/relatorio.hpp"

namespace ondaria {

namespace {

constexpr double kPtPorMm = 72.0 / 25.4;

struct Comando {
    enum Tipo { Texto, Linha, Forma, Imagem } tipo = Texto;
    double x = 0, y = 0, w = 0, h = 0;  // mm, page coordinates
    // Text.
    std::string texto;
    TppFont fonte;
    TppAlign alinhamento = TppAlign::Left;
    bool quebra = false;   // wrap in the box width
    int var_sistema = -1;  // a TppVarType printed in the second pass
    std::string formato;   // display format of that variable
    // Lines and shapes.
    double peso = 0.75;
    TppPenStyle pena = TppPenStyle::Solid;
    bool vertical = false;
    TppShapeType forma = TppShapeType::Rectangle;
    bool preenche = false;
    uint32_t cor_fundo = 0xFFFFFF;
    uint32_t cor = 0;
    // Images.
    std::shared_ptr<const std::string> figura;
    bool proporcao = true;
};

struct Pagina {
    std::vector<Comando> comandos;
};

// Fonts and measuring shared by both passes of one print.
class Texto {
public:
    Texto() {
        m_ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(m_ctx, 72.0);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(m_ctx, fo);
        cairo_font_options_destroy(fo);
        m_layout = pango_layout_new(m_ctx);
    }
    ~Texto() {
        g_object_unref(m_layout);
        for (auto& [k, f] : m_fontes) {
            pango_font_description_free(f.fd);
            if (f.sf) cairo_scaled_font_destroy(f.sf);
            if (f.pf) g_object_unref(f.pf);
        }
        g_object_unref(m_ctx);
    }
    Texto(const Texto&) = delete;
    Texto& operator=(const Texto&) = delete;

    PangoContext* contexto() const { return m_ctx; }

    // The shared layout set up for a text; width_mm > 0 wraps at that width.
    PangoLayout* prepara(const std::string& s, const TppFont& f, double largura_mm, TppAlign al) {
        pango_layout_set_font_description(m_layout, fonte(f).fd);
        pango_layout_set_text(m_layout, s.data(), static_cast<int>(s.size()));
        if (largura_mm > 0) {
            pango_layout_set_width(m_layout, static_cast<int>(largura_mm * kPtPorMm * PANGO_SCALE));
            pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_alignment(m_layout, al == TppAlign::Center  ? PANGO_ALIGN_CENTER
                                                 : al == TppAlign::Right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT);
        } else {
            pango_layout_set_width(m_layout, -1);
            pango_layout_set_alignment(m_layout, PANGO_ALIGN_LEFT);
        }
        if (f.Underline) {
            PangoAttrList* at = pango_attr_list_new();
            pango_attr_list_insert(at, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(m_layout, at);
            pango_attr_list_unref(at);
        } else {
            pango_layout_set_attributes(m_layout, nullptr);
        }
        return m_layout;
    }

    // Height in mm of a text wrapped at a width.
    double altura(const std::string& s, const TppFont& f, double largura_mm) {
        int w = 0, h = 0;
        pango_layout_get_size(prepara(s, f, largura_mm, TppAlign::Left), &w, &h);
        return h / double(PANGO_SCALE) / kPtPorMm;
    }

    // One line of simple text drawn straight from the font's glyphs, without shaping it again:
    // most texts of a report are short single lines of Latin script, and shaping each one costs
    // more than the rest of its printing. False when the text needs pango (a script that needs
    // shaping, a glyph the font lacks, underline): the caller then uses a layout.
    bool linha_simples(cairo_t* cr, const std::string& s, const TppFont& f, double x, double y, TppAlign al,
                       double largura) {
        if (f.Underline) return false;
        Fonte& fo = fonte(f);
        if (!fo.sf) return false;
        m_glifos.clear();
        m_grupos.clear();
        double pos = 0;
        for (size_t i = 0; i < s.size();) {
            const char* p = s.data() + i;
            gunichar u = g_utf8_get_char_validated(p, static_cast<gssize>(s.size() - i));
            if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2) || u >= 0x0590 || u < 0x20)
                return false;
            int n = static_cast<int>(g_utf8_next_char(p) - p);
            auto it = fo.glifos.find(u);
            if (it == fo.glifos.end()) it = fo.glifos.emplace(u, glifo(fo, p, n)).first;
            if (it->second.first == 0) return false;  // not in this font: pango falls back to another
            m_glifos.push_back({it->second.first, pos, 0});
            m_grupos.push_back({n, 1});
            pos += it->second.second;
            i += static_cast<size_t>(n);
        }
        double dx = al == TppAlign::Center ? (largura - pos) / 2 : al == TppAlign::Right ? largura - pos : 0;
        if (largura <= 0) dx = 0;
        for (auto& g : m_glifos) g.x += x + dx, g.y = y + fo.linha_base;
        cairo_set_scaled_font(cr, fo.sf);
        cairo_show_text_glyphs(cr, s.data(), static_cast<int>(s.size()), m_glifos.data(),
                               static_cast<int>(m_glifos.size()), m_grupos.data(), static_cast<int>(m_grupos.size()),
                               cairo_text_cluster_flags_t(0));
        return true;
    }

private:
    struct Fonte {
        PangoFontDescription* fd = nullptr;
        PangoFont* pf = nullptr;
        cairo_scaled_font_t* sf = nullptr;
        double linha_base = 0;                                        // points from the top of the line
        std::map<uint32_t, std::pair<unsigned long, double>> glifos;  // code point -> glyph, advance
    };

    static std::pair<unsigned long, double> glifo(Fonte& fo, const char* p, int n) {
        cairo_glyph_t* gs = nullptr;
        int ng = 0;
        if (cairo_scaled_font_text_to_glyphs(fo.sf, 0, 0, p, n, &gs, &ng, nullptr, nullptr, nullptr) !=
                CAIRO_STATUS_SUCCESS ||
            ng != 1) {
            if (gs) cairo_glyph_free(gs);
            return {0, 0};
        }
        cairo_text_extents_t ext;
        cairo_scaled_font_glyph_extents(fo.sf, gs, 1, &ext);
        std::pair<unsigned long, double> r{gs[0].index, ext.x_advance};
        cairo_glyph_free(gs);
        return r;
    }

    Fonte& fonte(const TppFont& f) {
        std::string chave = f.Name + '\x1f' + std::to_string(f.Size) + (f.Bold ? "b" : "") + (f.Italic ? "i" : "");
        auto it = m_fontes.find(chave);
        if (it != m_fontes.end()) return it->second;
        Fonte fo;
        fo.fd = pango_font_description_new();
        std::string fam = installed_font(f.Name);
        pango_font_description_set_family(fo.fd, fam.c_str());
        pango_font_description_set_size(fo.fd, static_cast<int>(f.Size * PANGO_SCALE));
        pango_font_description_set_weight(fo.fd, f.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(fo.fd, f.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        fo.pf = pango_font_map_load_font(pango_context_get_font_map(m_ctx), m_ctx, fo.fd);
        if (fo.pf && PANGO_IS_CAIRO_FONT(fo.pf)) {
            fo.sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(fo.pf));
            if (fo.sf) cairo_scaled_font_reference(fo.sf);
        }
        // The baseline where pango puts it for a line of this font, so both paths agree.
        pango_layout_set_font_description(m_layout, fo.fd);
        pango_layout_set_text(m_layout, "Ág", -1);
        pango_layout_set_width(m_layout, -1);
        pango_layout_set_attributes(m_layout, nullptr);
        fo.linha_base = pango_layout_get_baseline(m_layout) / double(PANGO_SCALE);
        return m_fontes.emplace(chave, std::move(fo)).first->second;
    }

    PangoContext* m_ctx = nullptr;
    PangoLayout* m_layout = nullptr;
    std::map<std::string, Fonte> m_fontes;
    std::vector<cairo_glyph_t> m_glifos;
    std::vector<cairo_text_cluster_t> m_grupos;
};

/// Line breaks as pango reads them: CR LF and a lone CR become LF.
std::string quebras_de_linha(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r') {
            r += s[i];
        } else {
            r += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        }
    }
    return r;
}

bool eh_texto(const TppComponent& c) {
    return c.Class == "TppLabel" || c.Class == "TppDBText" || c.Class == "TppMemo" || c.Class == "TppDBMemo" ||
           c.Class == "TppVariable" || c.Class == "TppSystemVariable";
}

// A component ready to be placed: its text for this print and how much it grows.
struct Preparado {
    TppComponent* c = nullptr;
    std::string texto;
    std::shared_ptr<const std::string> figura;
    double altura = 0;       // height it prints with (mm)
    double crescimento = 0;  // beyond its design height
};

class Motor {
public:
    Motor(TppReport& raiz, Texto& texto) : m_raiz(raiz), m_texto(texto), m_agora(DateTime::now()) {
        auto s = raiz.PrinterSetup;
        m_w = s.Landscape ? s.PaperHeight : s.PaperWidth;
        m_h = s.Landscape ? s.PaperWidth : s.PaperHeight;
        if (m_w <= 0 || m_h <= 0) throw std::runtime_error("the paper has no size");
        m_esq = s.MarginLeft;
        m_topo_papel = s.MarginTop;
        m_base_papel = m_h - s.MarginBottom;
    }

    std::vector<Pagina> paginas;

    void imprime() {
        TUniClientDataSet* ds = dataset_de(m_raiz, m_raiz.DataPipeline);
        bool sem_dados = !ds || !ds->active() || ds->is_empty();
        if (sem_dados) {
            // No rows: a blank page (or none), never the bands of an empty document.
            if (m_raiz.NoDataBehavior == TppNoDataBehavior::BlankPage) paginas.emplace_back();
            return;
        }
        nova_pagina();
        if (auto* t = m_raiz.band(TppBandType::Title)) imprime_banda(*t, m_raiz);
        auto& grupos = m_raiz.Groups;
        const size_t G = grupos.size();
        std::vector<Value> atuais(G);
        auto valor_grupo = [&](size_t g) {
            Field* f = ds->find_field(grupos[g]->BreakName);
            return f ? f->value() : Value{};
        };
        TppBand* detalhe = m_raiz.band(TppBandType::Detail);
        ds->first();
        bool primeiro = true;
        while (!ds->eof()) {
            size_t nivel = G;
            for (size_t g = 0; g < G; ++g)
                if (primeiro || !(valor_grupo(g) == atuais[g])) {
                    nivel = g;
                    break;
                }
            if (!primeiro && nivel < G) {
                // The footers print with the last row of the group that ends.
                int rec = ds->rec_no();
                ds->move_to(rec - 1);
                for (size_t g = G; g-- > nivel;)
                    if (grupos[g]->Footer) imprime_banda(*grupos[g]->Footer, m_raiz);
                ds->move_to(rec);
            }
            for (size_t g = nivel; g < G; ++g) {
                auto& gr = *grupos[g];
                atuais[g] = valor_grupo(g);
                // The header's handler runs before the break is decided: the data of the group's
                // first row may ask for a new page (it runs again when the header prints).
                if (gr.Header)
                    if (auto* h = m_raiz.Events.find_before(gr.Header->Name)) (*h)(*gr.Header);
                const bool quebra = gr.NewPage || (gr.Header && gr.Header->Visible && gr.Header->NewPage);
                if (quebra && !primeiro && !no_topo()) nova_pagina();
                // A group kept together moves whole to the next page when it does not fit; the
                // headers of the groups it opens move with it (a header never stays alone at the
                // foot of a page).
                size_t k = g;
                while (k < G && !grupos[k]->KeepTogether) ++k;
                if (k < G && !no_topo()) {
                    double alt = altura_grupo(*ds, k);
                    for (size_t j = g; j < k; ++j) alt += altura_cabecalho(*grupos[j]);
                    if (m_y + alt > base_corpo() && alt <= base_corpo() - topo_corpo()) nova_pagina();
                }
                if (gr.Header) imprime_banda(*gr.Header, m_raiz);
            }
            primeiro = false;
            if (detalhe) imprime_banda(*detalhe, m_raiz);
            ds->next();
        }
        ds->last();
        for (size_t g = G; g-- > 0;)
            if (grupos[g]->Footer) imprime_banda(*grupos[g]->Footer, m_raiz);
        if (auto* s = m_raiz.band(TppBandType::Summary)) imprime_banda(*s, m_raiz);
        fecha_pagina();
    }

private:
    TppReport& m_raiz;
    Texto& m_texto;
    DateTime m_agora;
    double m_w, m_h, m_esq, m_topo_papel, m_base_papel;
    double m_y = 0;
    double m_topo_corpo = 0;
    bool m_pagina_aberta = false;

    double base_corpo() const {
        TppBand* r = m_raiz.band(TppBandType::Footer);
        return m_base_papel - (r && r->Visible ? r->Height : 0);
    }
    double topo_corpo() const { return m_topo_corpo; }
    bool no_topo() const { return std::abs(m_y - m_topo_corpo) < 1e-6; }

    TUniClientDataSet* dataset_de(const TppReport& rel, const std::string& nome) const {
        if (nome.empty()) return nullptr;
        TppDBPipeline* p = rel.find_pipeline(nome);
        if (!p && &rel != &m_raiz) p = m_raiz.find_pipeline(nome);
        return p ? p->DataSource : nullptr;
    }

    void nova_pagina() {
        fecha_pagina();
        paginas.emplace_back();
        m_pagina_aberta = true;
        m_y = m_topo_papel;
        if (auto* h = m_raiz.band(TppBandType::Header)) imprime_banda(*h, m_raiz, false);
        m_topo_corpo = m_y;
    }

    void fecha_pagina() {
        if (!m_pagina_aberta) return;
        m_pagina_aberta = false;
        if (auto* r = m_raiz.band(TppBandType::Footer)) {
            double y = m_y;
            m_y = m_base_papel - r->Height;
            imprime_banda(*r, m_raiz, false);
            m_y = y;
        }
    }

    // Text, picture and height of each component for the current rows; runs the handlers.
    void prepara(std::vector<std::unique_ptr<TppComponent>>& cs, const TppReport& rel, bool calcula,
                 std::vector<Preparado>& out) {
        const auto& ev = m_raiz.Events;
        for (auto& up : cs) {
            TppComponent& c = *up;
            if (auto* h = ev.find_print(c.Name)) (*h)(c);
            if (!c.Visible) continue;
            Preparado p;
            p.c = &c;
            p.altura = c.Height;
            const bool dados = c.Class == "TppDBText" || c.Class == "TppDBMemo" || c.Class == "TppDBImage";
            Field* f = nullptr;
            if (dados) {
                TUniClientDataSet* ds = dataset_de(rel, c.DataPipeline.empty() ? rel.DataPipeline : c.DataPipeline);
                if (ds && ds->active() && !ds->eof()) f = ds->find_field(c.DataField);
            }
            if (c.Class == "TppDBText" || c.Class == "TppDBMemo") {
                p.texto = f ? format_report_value(f->value(), f->type(), c.DisplayFormat) : std::string();
            } else if (c.Class == "TppVariable") {
                if (calcula)
                    if (auto* h = ev.find_calc(c.Name)) (*h)(c, c.VarValue);
                p.texto = format_report_value(c.VarValue, FieldType::String, c.DisplayFormat);
            } else if (c.Class == "TppLabel" || c.Class == "TppMemo") {
                p.texto = c.Caption;
            } else if (c.Class == "TppDBImage") {
                if (f && !f->is_null()) p.figura = figura(f->value().as_string());
            } else if (c.Class == "TppImage") {
                if (!c.Picture.empty()) p.figura = figura(c.Picture);
            }
            if (eh_texto(c) && c.Class != "TppSystemVariable") {
                if (auto* h = ev.find_get_text(c.Name)) (*h)(c, p.texto);
                if (c.Class == "TppDBText" || c.Class == "TppDBMemo" || c.Class == "TppVariable") c.Caption = p.texto;
                // A lone carriage return (as the desktop programs store line breaks) breaks the line.
                if (p.texto.find('\r') != std::string::npos) p.texto = quebras_de_linha(p.texto);
            }
            if (c.Class == "TppVariable") {
                // The height a handler set; a text that needs more lines (line breaks, or wrapping
                // in its width) takes them, so that the band grows to show every line.
                p.altura = c.Height;
                if (!p.texto.empty() && (c.WordWrap || p.texto.find('\n') != std::string::npos))
                    p.altura = std::max(p.altura, m_texto.altura(p.texto, c.Font, c.WordWrap ? c.Width : 0));
            }
            if (c.Stretch && (c.Class == "TppMemo" || c.Class == "TppDBMemo")) {
                double h = m_texto.altura(p.texto, c.Font, c.Width);
                p.altura = std::max(c.Height, h);
                p.crescimento = p.altura - c.Height;
            }
            out.push_back(std::move(p));
        }
    }

    // One copy of each picture per print: a signature or a logo that every page repeats is
    // decoded and written into the PDF once.
    std::shared_ptr<const std::string> figura(const std::string& bytes) {
        auto& f = m_figuras[bytes];
        if (!f) f = std::make_shared<const std::string>(bytes);
        return f;
    }
    std::map<std::string, std::shared_ptr<const std::string>> m_figuras;

    // Vertical shift of a component: the growth of the stretching components that end above it.
    static double deslocamento(const std::vector<Preparado>& ps, const TppComponent& c) {
        double d = 0;
        for (auto& p : ps)
            if (p.crescimento > 0 && p.c != &c && c.Top >= p.c->Top + p.c->Height - 1e-6)
                d = std::max(d, p.crescimento);
        return d;
    }

    double altura_banda(const TppBand& b, const std::vector<Preparado>& ps) const {
        double h = b.Height;
        if (!b.DynamicHeight) return h;
        double cresc = 0, fundo = 0;
        for (auto& p : ps) {
            cresc = std::max(cresc, p.crescimento);
            if (p.c->Class == "TppVariable") fundo = std::max(fundo, p.c->Top + deslocamento(ps, *p.c) + p.altura);
        }
        return std::max(h + cresc, fundo);
    }

    // Height of a group header as it will print (its handler runs, without calculations).
    double altura_cabecalho(TppGroup& gr) {
        TppBand* b = gr.Header.get();
        if (!b) return 0;
        if (auto* h = m_raiz.Events.find_before(b->Name)) (*h)(*b);
        if (!b->Visible) return 0;
        std::vector<Preparado> ps;
        prepara(b->Components, m_raiz, false, ps);
        return altura_banda(*b, ps);
    }

    // Height of a group from its header to its footer, for keep-together. Handlers run (without
    // calculations) so that what they hide or change is measured as it will print.
    double altura_grupo(TUniClientDataSet& ds, size_t g) {
        auto& grupos = m_raiz.Groups;
        int inicio = ds.rec_no();
        std::vector<Value> chave;
        for (size_t k = 0; k <= g; ++k) {
            Field* f = ds.find_field(grupos[k]->BreakName);
            chave.push_back(f ? f->value() : Value{});
        }
        auto mede = [&](TppBand* b) {
            if (!b) return 0.0;
            if (auto* h = m_raiz.Events.find_before(b->Name)) (*h)(*b);
            if (!b->Visible) return 0.0;
            std::vector<Preparado> ps;
            prepara(b->Components, m_raiz, false, ps);
            return altura_banda(*b, ps);
        };
        double total = 0;
        for (size_t k = g; k < grupos.size(); ++k) total += mede(grupos[k]->Header.get());
        TppBand* det = m_raiz.band(TppBandType::Detail);
        for (; !ds.eof(); ds.next()) {
            bool mesmo = true;
            for (size_t k = 0; k <= g && mesmo; ++k) {
                Field* f = ds.find_field(grupos[k]->BreakName);
                mesmo = (f ? f->value() : Value{}) == chave[k];
            }
            if (!mesmo) break;
            total += mede(det);
        }
        ds.move_to(inicio);
        for (size_t k = g; k < grupos.size(); ++k) total += mede(grupos[k]->Footer.get());
        return total;
    }

    void imprime_banda(TppBand& b, const TppReport& rel, bool quebra = true, double x0 = -1, double largura = -1) {
        if (auto* h = m_raiz.Events.find_before(b.Name)) (*h)(b);
        if (!b.Visible) return;
        if (x0 < 0) x0 = m_esq;
        std::vector<Preparado> ps;
        prepara(b.Components, rel, true, ps);
        TppComponent* sub = nullptr;
        for (auto& p : ps)
            if (p.c->Class == "TppSubReport" && p.c->SubReport) sub = p.c;
        double h = altura_banda(b, ps);
        if (quebra && m_y + (sub ? sub->Top : h) > base_corpo() + 1e-6 && !no_topo()) nova_pagina();
        double y0 = m_y;
        if (!sub) {
            emite(ps, x0, y0);
            m_y = y0 + h;
        } else {
            // Components above the sub-report print first; those below follow where it ends.
            std::vector<Preparado> acima, abaixo;
            for (auto& p : ps) (p.c->Top >= sub->Top + sub->Height - 1e-6 && p.c != sub ? abaixo : acima).push_back(p);
            emite(acima, x0, y0);
            double fim = imprime_sub(*sub, x0 + sub->Left, y0 + sub->Top);
            double resto = b.Height - (sub->Top + sub->Height);
            double novo_y0 = fim - sub->Top - sub->Height;
            emite(abaixo, x0, novo_y0);
            m_y = std::max(fim + std::max(0.0, resto), novo_y0 + h);
        }
        if (auto* hd = m_raiz.Events.find_after(b.Name)) (*hd)(b);
    }

    // Flows the sub-report's rows through its columns (down each column, or across each line),
    // over as many pages as they need. Gives the y where the sub-report ends on the last page.
    double imprime_sub(TppComponent& s, double x, double y) {
        TppReport& r = *s.SubReport;
        const int colunas = std::max(1, s.Columns);
        const double larg_col = s.Width / colunas;
        m_y = y;
        if (auto* t = r.band(TppBandType::Title)) imprime_banda(*t, r, true, x);
        double topo_col = m_y, fim = m_y;
        int col = 0;
        TUniClientDataSet* ds = dataset_de(r, r.DataPipeline);
        TppBand* det = r.band(TppBandType::Detail);
        if (ds && ds->active() && det && s.ColumnTraversal == TppColumnTraversal::LeftToRight) {
            // A line starts below the tallest row of the line before; it goes to the next page
            // when its first row does not fit (rows of one line are printed where they are read,
            // so that what a handler sets for a row prints with that row).
            double topo_linha = m_y;
            for (ds->first(); !ds->eof(); ds->next()) {
                if (auto* h = m_raiz.Events.find_before(det->Name)) (*h)(*det);
                if (!det->Visible) continue;
                std::vector<Preparado> ps;
                prepara(det->Components, r, true, ps);
                double h = altura_banda(*det, ps);
                if (col == colunas) {
                    col = 0;
                    topo_linha = fim;
                }
                if (col == 0 && topo_linha + h > base_corpo() + 1e-6 && topo_linha > m_topo_corpo + 1e-6) {
                    nova_pagina();
                    topo_linha = fim = m_y;
                }
                emite(ps, x + col * larg_col, topo_linha);
                fim = std::max(fim, topo_linha + h);
                ++col;
                if (auto* hd = m_raiz.Events.find_after(det->Name)) (*hd)(*det);
            }
        } else if (ds && ds->active() && det) {
            for (ds->first(); !ds->eof(); ds->next()) {
                if (auto* h = m_raiz.Events.find_before(det->Name)) (*h)(*det);
                if (!det->Visible) continue;
                std::vector<Preparado> ps;
                prepara(det->Components, r, true, ps);
                double h = altura_banda(*det, ps);
                if (m_y + h > base_corpo() + 1e-6 && m_y > topo_col + 1e-6) {
                    if (++col >= colunas) {
                        nova_pagina();
                        col = 0;
                        topo_col = m_y;
                        fim = m_y;
                    }
                    m_y = topo_col;
                }
                emite(ps, x + col * larg_col, m_y);
                m_y += h;
                fim = std::max(fim, m_y);
                if (auto* hd = m_raiz.Events.find_after(det->Name)) (*hd)(*det);
            }
        }
        m_y = fim;
        if (auto* su = r.band(TppBandType::Summary)) imprime_banda(*su, r, true, x);
        return m_y;
    }

    void emite(const std::vector<Preparado>& ps, double x0, double y0) {
        auto& cmds = paginas.back().comandos;
        for (auto& p : ps) {
            const TppComponent& c = *p.c;
            Comando k;
            k.x = x0 + c.Left;
            k.y = y0 + c.Top + deslocamento(ps, c);
            k.w = c.Width;
            k.h = p.altura;
            if (c.Class == "TppRegion") {
                if (c.Border) {
                    k.tipo = Comando::Forma;
                    k.peso = c.Weight, k.pena = c.PenStyle, k.preenche = c.Filled, k.cor_fundo = c.BrushColor;
                    cmds.push_back(k);
                }
                std::vector<Preparado> filhos;
                prepara(const_cast<TppComponent&>(c).Children, m_raiz, true, filhos);
                emite(filhos, k.x, k.y);
                continue;
            }
            if (c.Class == "TppSubReport") continue;
            if (c.Class == "TppLine") {
                k.tipo = Comando::Linha;
                k.peso = c.Weight, k.pena = c.PenStyle, k.vertical = c.Vertical;
            } else if (c.Class == "TppShape") {
                k.tipo = Comando::Forma;
                k.peso = c.Weight, k.pena = c.PenStyle, k.forma = c.Shape, k.preenche = c.Filled;
                k.cor_fundo = c.BrushColor;
            } else if (c.Class == "TppImage" || c.Class == "TppDBImage") {
                if (!p.figura) continue;
                k.tipo = Comando::Imagem;
                k.figura = p.figura;
                k.proporcao = c.MaintainAspectRatio;
            } else if (eh_texto(c)) {
                k.tipo = Comando::Texto;
                k.fonte = c.Font;
                k.alinhamento = c.TextAlignment;
                k.quebra = c.WordWrap || c.Class == "TppMemo" || c.Class == "TppDBMemo";
                if (c.Class == "TppSystemVariable") {
                    k.var_sistema = static_cast<int>(c.VarType);
                    k.formato = c.DisplayFormat;
                } else {
                    k.texto = p.texto;
                    if (k.texto.empty()) continue;
                }
            } else {
                continue;
            }
            cmds.push_back(std::move(k));
        }
    }

public:
    std::string texto_sistema(const Comando& k, int pagina, int total) const {
        switch (static_cast<TppVarType>(k.var_sistema)) {
            case TppVarType::PageNo:
                return std::to_string(pagina);
            case TppVarType::PageCount:
                return std::to_string(total);
            case TppVarType::PageNoDesc:
                return "Página " + std::to_string(pagina);
            case TppVarType::PageSetDesc:
                return "Página " + std::to_string(pagina) + " de " + std::to_string(total);
            case TppVarType::PrintDate:
                return format_datetime(m_agora, k.formato.empty() ? "dd/mm/yyyy" : k.formato);
            case TppVarType::PrintDateTime:
                return format_datetime(m_agora, k.formato.empty() ? "dd/mm/yyyy hh:nn" : k.formato);
            case TppVarType::PrintTime:
                return format_datetime(m_agora, k.formato.empty() ? "hh:nn" : k.formato);
        }
        return {};
    }
};

// Pictures: PNG through cairo; JPEG passed through to the PDF as it is (only its size is read).
bool tamanho_jpeg(const std::string& d, int& w, int& h) {
    size_t i = 2;
    if (d.size() < 4 || uint8_t(d[0]) != 0xFF || uint8_t(d[1]) != 0xD8) return false;
    while (i + 9 < d.size()) {
        if (uint8_t(d[i]) != 0xFF) return false;
        uint8_t m = uint8_t(d[i + 1]);
        size_t len = (uint8_t(d[i + 2]) << 8) | uint8_t(d[i + 3]);
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            h = (uint8_t(d[i + 5]) << 8) | uint8_t(d[i + 6]);
            w = (uint8_t(d[i + 7]) << 8) | uint8_t(d[i + 8]);
            return w > 0 && h > 0;
        }
        i += 2 + len;
    }
    return false;
}

struct LeituraPng {
    const std::string* d;
    size_t pos = 0;
};

cairo_status_t le_png(void* closure, unsigned char* data, unsigned int n) {
    auto* l = static_cast<LeituraPng*>(closure);
    if (l->pos + n > l->d->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, l->d->data() + l->pos, n);
    l->pos += n;
    return CAIRO_STATUS_SUCCESS;
}

// Windows bitmaps (BMP), as desktop programs stored signatures: uncompressed 1, 4, 8, 24 and
// 32 bits per pixel (and 16/32 with bit fields), bottom-up or top-down. Compressed ones (RLE)
// are refused with the reason.
uint32_t le32(const std::string& d, size_t i) {
    return uint32_t(uint8_t(d[i])) | uint32_t(uint8_t(d[i + 1])) << 8 | uint32_t(uint8_t(d[i + 2])) << 16 |
           uint32_t(uint8_t(d[i + 3])) << 24;
}
uint16_t le16(const std::string& d, size_t i) {
    return uint16_t(uint8_t(d[i]) | uint8_t(d[i + 1]) << 8);
}

struct Bmp {
    int w = 0, h = 0, bits = 0;
    bool de_cima = false;
    size_t dados = 0, linha = 0;
    uint32_t mascaras[3] = {0, 0, 0};
    bool campos = false;
    std::vector<uint32_t> paleta;
};

/// Reads a bitmap's header; false with the reason when it cannot be drawn.
bool le_bmp(const std::string& d, Bmp& b, std::string* motivo) {
    auto falha = [&](const char* m) {
        if (motivo) *motivo = m;
        return false;
    };
    if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') return falha("não é um bitmap");
    const uint32_t dados = le32(d, 10), cab = le32(d, 14);
    if (cab < 12 || 14 + size_t(cab) > d.size()) return falha("bitmap truncado");
    int64_t w, h;
    uint32_t comp = 0, cores = 0;
    if (cab == 12) {
        w = le16(d, 18), h = int16_t(le16(d, 20)), b.bits = le16(d, 24);
    } else {
        if (d.size() < 54) return falha("bitmap truncado");
        w = int32_t(le32(d, 18)), h = int32_t(le32(d, 22)), b.bits = le16(d, 28);
        comp = le32(d, 30), cores = le32(d, 46);
    }
    if (comp == 1 || comp == 2)
        return falha("bitmap comprimido (RLE) não suportado; grave a assinatura como PNG ou JPEG");
    if (comp == 3 && (b.bits == 16 || b.bits == 32)) {
        const size_t m = cab >= 52 ? 14 + 40 : 14 + size_t(cab);
        if (m + 12 > d.size()) return falha("bitmap truncado");
        for (int k = 0; k < 3; ++k) b.mascaras[k] = le32(d, m + 4 * size_t(k));
        b.campos = true;
    } else if (comp != 0) {
        return falha("compressão de bitmap não suportada; grave a assinatura como PNG ou JPEG");
    }
    if (b.bits != 1 && b.bits != 4 && b.bits != 8 && b.bits != 16 && b.bits != 24 && b.bits != 32)
        return falha("profundidade de cor de bitmap não suportada");
    if (b.bits == 16 && !b.campos)
        b.mascaras[0] = 0x7C00, b.mascaras[1] = 0x03E0, b.mascaras[2] = 0x001F, b.campos = true;
    b.de_cima = h < 0;
    if (h < 0) h = -h;
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000) return falha("dimensões de bitmap inválidas");
    b.w = int(w), b.h = int(h);
    b.linha = ((size_t(b.w) * size_t(b.bits) + 31) / 32) * 4;
    b.dados = dados;
    if (dados > d.size() || b.linha * size_t(b.h) > d.size() - dados) return falha("bitmap truncado");
    if (b.bits <= 8) {
        const size_t n = cores ? cores : (size_t(1) << b.bits);
        const size_t passo = cab == 12 ? 3 : 4;
        const size_t ini = 14 + size_t(cab);
        if (n > 256 || ini + n * passo > d.size()) return falha("paleta de bitmap inválida");
        for (size_t i = 0; i < n; ++i) {
            const size_t p = ini + i * passo;
            b.paleta.push_back(uint32_t(uint8_t(d[p + 2])) << 16 | uint32_t(uint8_t(d[p + 1])) << 8 | uint8_t(d[p]));
        }
    }
    return true;
}

uint32_t canal(uint32_t v, uint32_t mascara) {
    if (!mascara) return 0;
    int desloca = 0;
    while (!((mascara >> desloca) & 1)) ++desloca;
    const uint32_t max = mascara >> desloca;
    return ((v & mascara) >> desloca) * 255 / max;
}

cairo_surface_t* superficie_bmp(const std::string& d) {
    Bmp b;
    if (!le_bmp(d, b, nullptr)) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.w, b.h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* px = cairo_image_surface_get_data(s);
    const int passo = cairo_image_surface_get_stride(s);
    for (int y = 0; y < b.h; ++y) {
        const size_t origem = b.dados + size_t(b.de_cima ? y : b.h - 1 - y) * b.linha;
        auto* destino = reinterpret_cast<uint32_t*>(px + size_t(y) * size_t(passo));
        for (int x = 0; x < b.w; ++x) {
            uint32_t cor = 0;
            if (b.bits <= 8) {
                const size_t bit = size_t(x) * size_t(b.bits);
                const uint8_t byte = uint8_t(d[origem + bit / 8]);
                const unsigned idx = (byte >> (8 - b.bits - bit % 8)) & ((1u << b.bits) - 1);
                cor = idx < b.paleta.size() ? b.paleta[idx] : 0;
            } else if (b.bits == 24) {
                const size_t p = origem + size_t(x) * 3;
                cor = uint32_t(uint8_t(d[p + 2])) << 16 | uint32_t(uint8_t(d[p + 1])) << 8 | uint8_t(d[p]);
            } else {
                const uint32_t v = b.bits == 16 ? le16(d, origem + size_t(x) * 2) : le32(d, origem + size_t(x) * 4);
                if (b.campos)
                    cor = canal(v, b.mascaras[0]) << 16 | canal(v, b.mascaras[1]) << 8 | canal(v, b.mascaras[2]);
                else
                    cor = v & 0xFFFFFF;
            }
            destino[x] = cor;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* superficie_figura(const std::shared_ptr<const std::string>& fig) {
    const std::string& d = *fig;
    int w = 0, h = 0;
    if (tamanho_jpeg(d, w, h)) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        auto* copia = new std::shared_ptr<const std::string>(fig);
        cairo_surface_set_mime_data(
            s, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(d.data()), d.size(),
            [](void* p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, copia);
        return s;
    }
    if (d.size() > 2 && d[0] == 'B' && d[1] == 'M') return superficie_bmp(d);
    if (d.size() > 8 && d.compare(1, 3, "PNG") == 0) {
        LeituraPng l{&d};
        cairo_surface_t* s = cairo_image_surface_create_from_png_stream(le_png, &l);
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return s;
        cairo_surface_destroy(s);
    }
    return nullptr;  // not a picture we know: nothing is drawn
}

void cor(cairo_t* cr, uint32_t c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
}

void pena(cairo_t* cr, double peso, TppPenStyle p) {
    cairo_set_line_width(cr, peso);
    if (p == TppPenStyle::Dot) {
        double d[] = {std::max(peso, 0.6), 1.6};
        cairo_set_dash(cr, d, 2, 0);
    } else if (p == TppPenStyle::Dash) {
        double d[] = {4, 2};
        cairo_set_dash(cr, d, 2, 0);
    } else {
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

void desenha(cairo_t* cr, Texto& tx, const Motor& m, const Comando& k, int pagina, int total,
             std::map<const std::string*, cairo_surface_t*>& figuras, std::set<const std::string*>& na_pagina) {
    const double x = k.x * kPtPorMm, y = k.y * kPtPorMm, w = k.w * kPtPorMm, h = k.h * kPtPorMm;
    switch (k.tipo) {
        case Comando::Texto: {
            const std::string s = k.var_sistema >= 0 ? m.texto_sistema(k, pagina, total) : k.texto;
            if (!k.quebra && s.find('\n') == std::string::npos) {
                cor(cr, k.fonte.Color);
                if (tx.linha_simples(cr, s, k.fonte, x, y, k.alinhamento, w)) break;
            }
            PangoLayout* l = tx.prepara(s, k.fonte, k.quebra ? k.w : 0, k.alinhamento);
            double dx = 0;
            if (!k.quebra && k.alinhamento != TppAlign::Left && w > 0) {
                int lw = 0, lh = 0;
                pango_layout_get_size(l, &lw, &lh);
                double sobra = w - lw / double(PANGO_SCALE);
                dx = k.alinhamento == TppAlign::Center ? sobra / 2 : sobra;
            }
            cor(cr, k.fonte.Color);
            cairo_move_to(cr, x + dx, y);
            pango_cairo_show_layout(cr, l);
            break;
        }
        case Comando::Linha:
            cor(cr, k.cor);
            pena(cr, k.peso, k.pena);
            if (k.vertical) {
                cairo_move_to(cr, x + k.peso / 2, y);
                cairo_line_to(cr, x + k.peso / 2, y + h);
            } else {
                cairo_move_to(cr, x, y + k.peso / 2);
                cairo_line_to(cr, x + w, y + k.peso / 2);
            }
            cairo_stroke(cr);
            break;
        case Comando::Forma:
            cairo_new_path(cr);
            if (k.forma == TppShapeType::Ellipse) {
                cairo_save(cr);
                cairo_translate(cr, x + w / 2, y + h / 2);
                cairo_scale(cr, w / 2, h / 2);
                cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                cairo_restore(cr);
            } else if (k.forma == TppShapeType::RoundRect) {
                double r = std::min({w, h}) / 8;
                cairo_new_sub_path(cr);
                cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
                cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
                cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
                cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
                cairo_close_path(cr);
            } else {
                cairo_rectangle(cr, x, y, w, h);
            }
            if (k.preenche) {
                cor(cr, k.cor_fundo);
                cairo_fill_preserve(cr);
            }
            cor(cr, k.cor);
            pena(cr, k.peso, k.pena);
            cairo_stroke(cr);
            break;
        case Comando::Imagem: {
            // A picture is decoded once per print and shared by the pages; a second use on the same
            // page gets a surface of its own (cairo would name one page resource twice).
            cairo_surface_t* s = nullptr;
            cairo_surface_t* proprio = nullptr;
            if (na_pagina.insert(k.figura.get()).second) {
                cairo_surface_t*& c = figuras[k.figura.get()];
                if (!c) c = superficie_figura(k.figura);
                s = c;
            } else {
                s = proprio = superficie_figura(k.figura);
            }
            if (!s) break;
            double iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
            double sx = w / iw, sy = h / ih, dx = 0, dy = 0;
            if (k.proporcao) {
                sx = sy = std::min(sx, sy);
                dx = (w - iw * sx) / 2, dy = (h - ih * sy) / 2;
            }
            cairo_save(cr);
            cairo_translate(cr, x + dx, y + dy);
            cairo_scale(cr, sx, sy);
            cairo_set_source_surface(cr, s, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            if (proprio) cairo_surface_destroy(proprio);
            break;
        }
    }
}

cairo_status_t escreve_arquivo(void* closure, const unsigned char* data, unsigned int n) {
    return std::fwrite(data, 1, n, static_cast<FILE*>(closure)) == n ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool figura_legivel(const std::string& d, std::string* motivo) {
    int w = 0, h = 0;
    if (tamanho_jpeg(d, w, h)) return true;
    if (d.size() > 2 && d[0] == 'B' && d[1] == 'M') {
        Bmp b;
        return le_bmp(d, b, motivo);
    }
    if (d.size() > 8 && d.compare(1, 3, "PNG") == 0) {
        LeituraPng l{&d};
        cairo_surface_t* s = cairo_image_surface_create_from_png_stream(le_png, &l);
        const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(s);
        if (!ok && motivo) *motivo = "PNG ilegível";
        return ok;
    }
    if (motivo) *motivo = "formato de imagem desconhecido (use PNG, JPEG ou BMP sem compressão)";
    return false;
}

std::string installed_font(const std::string& design) {
    struct M {
        const char* de;
        const char* para;
    };
    // Printer fonts of the designs ("Draft" = fixed pitch, "Roman" = serif) and the usual
    // desktop families, mapped to fonts this machine has.
    static constexpr M kMapa[] = {
        {"Draft 20cpi", "Liberation Mono"},
        {"Draft 17cpi", "Liberation Mono"},
        {"Draft 12cpi", "DejaVu Sans Mono"},
        {"Draft 10cpi", "DejaVu Sans Mono"},
        {"Draft", "DejaVu Sans Mono"},
        {"Roman 20cpi", "Liberation Serif"},
        {"Roman", "Liberation Serif"},
        {"Sans Serif", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"Times New Roman", "Liberation Serif"},
        {"Arial Narrow", "Liberation Sans Narrow"},
        {"Arial", "Liberation Sans"},
        {"Tahoma", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},
        {"MS Sans Serif", "Liberation Sans"},
    };
    for (auto& m : kMapa)
        if (iguais_sem_caixa(design, m.de)) return m.para;
    for (auto& m : kMapa)  // "Draft 15cpi", "Roman 10cpi": by the first word
        if (design.size() > std::strlen(m.de) && iguais_sem_caixa(design.substr(0, std::strlen(m.de)), m.de) &&
            design[std::strlen(m.de)] == ' ')
            return m.para;
    return design.empty() ? "DejaVu Sans" : design;
}

std::string format_report_value(const Value& v, FieldType tipo, const std::string& fmt) {
    if (v.is_null()) return {};
    const auto& s = v.storage();
    if (std::holds_alternative<Date>(s) || std::holds_alternative<DateTime>(s) || std::holds_alternative<Time>(s)) {
        if (!fmt.empty()) return format_datetime(v.as_datetime(), fmt);
        if (v.is<Date>()) return format_date(v.get<Date>());
        if (v.is<Time>()) return format_time(v.get<Time>(), "hh:nn");
        return format_datetime(v.get<DateTime>(), "dd/mm/yyyy hh:nn");
    }
    if ((v.is<double>() || v.is<int64_t>()) && !fmt.empty()) {
        // Number patterns: "0", "0.00", "#,##0.00" (dot for decimals, comma for thousands, as
        // designers write them; printed with decimal comma and thousands dot).
        size_t ponto = fmt.find('.');
        int casas = ponto == std::string::npos ? 0 : static_cast<int>(fmt.size() - ponto - 1);
        return format_number(v.as_double(), casas, fmt.find(',') != std::string::npos);
    }
    (void)tipo;
    return v.as_string();
}

void TppPDFDevice::print() {
    if (!Publisher) throw std::runtime_error("no report to print");
    // Fonts, their glyph tables and the pango context stay with the thread between prints.
    thread_local Texto tx;
    Motor m(*Publisher, tx);
    m.imprime();
    PageCount = static_cast<int>(m.paginas.size());

    const auto& ps = Publisher->PrinterSetup;
    double w = (ps.Landscape ? ps.PaperHeight : ps.PaperWidth) * kPtPorMm;
    double h = (ps.Landscape ? ps.PaperWidth : ps.PaperHeight) * kPtPorMm;
    FILE* f = std::fopen(FileName.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + FileName.string() + ": " + std::strerror(errno));
    cairo_surface_t* sup = cairo_pdf_surface_create_for_stream(escreve_arquivo, f, w, h);
    if (!PDFSettings.Title.empty())
        cairo_pdf_surface_set_metadata(sup, CAIRO_PDF_METADATA_TITLE, PDFSettings.Title.c_str());
    if (!PDFSettings.Author.empty())
        cairo_pdf_surface_set_metadata(sup, CAIRO_PDF_METADATA_AUTHOR, PDFSettings.Author.c_str());
    cairo_pdf_surface_set_metadata(sup, CAIRO_PDF_METADATA_CREATOR, "Ondaria");
    cairo_t* cr = cairo_create(sup);
    pango_cairo_update_context(cr, tx.contexto());
    std::map<const std::string*, cairo_surface_t*> figuras;
    std::set<const std::string*> na_pagina;
    const int total = PageCount;
    for (int i = 0; i < total; ++i) {
        na_pagina.clear();
        for (auto& k : m.paginas[i].comandos) desenha(cr, tx, m, k, i + 1, total, figuras, na_pagina);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    for (auto& [k, s] : figuras)
        if (s) cairo_surface_destroy(s);
    cairo_surface_finish(sup);
    cairo_status_t st = cairo_surface_status(sup);
    cairo_surface_destroy(sup);
    bool ok = std::fclose(f) == 0;
    if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("PDF: ") + cairo_status_to_string(st));
    if (!ok) throw std::runtime_error("cannot write " + FileName.string());
}

int print_to_pdf(TppReport& report, const std::filesystem::path& file) {
    static metricas::Contador& pdfs = metricas::contador("ondaria_pdfs_total", "PDFs desenhados.");
    TppPDFDevice d;
    d.PDFSettings = report.PDFSettings;
    d.FileName = file;
    d.Publisher = &report;
    d.print();
    pdfs.soma();
    return d.PageCount;
}

}  // namespace ondaria
