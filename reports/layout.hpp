#pragma once
// The first pass of a print, apart from any drawing library: it walks the data and lays the bands
// out into pages of draw commands, measuring through MedidaTexto only what can grow (stretching
// memos and sub-reports). Texts that depend on the number of pages (page n of m) are kept as
// deferred commands that the drawing pass writes. Internal to reports/: relatorio_pdf.cpp draws
// the pages with cairo and pango; the tests lay out with a measure of their own.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "reports/relatorio.hpp"

namespace ondaria::layout {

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

/// The draw commands of one page.
struct Pagina {
    std::vector<Comando> comandos;
};

/// How tall a text is when wrapped at a width; the drawing side measures with the fonts it
/// draws with.
class MedidaTexto {
public:
    virtual ~MedidaTexto() = default;
    /// Height in mm of a text wrapped at largura_mm.
    virtual double altura(const std::string& s, const TppFont& f, double largura_mm) = 0;
};

/// Line breaks as pango reads them: CR LF and a lone CR become LF.
inline std::string quebras_de_linha(const std::string& s) {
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

// The kinds of component the engine places: each component's was resolved when its template
// loaded (TppComponent::Class), so printing a row never compares class names.
using Tipo = TppTipo;

inline bool eh_texto(Tipo t) {
    return TppTipoEhTexto(t);
}

// A component ready to be placed: its text for this print and how much it grows.
struct Preparado {
    TppComponent* c = nullptr;
    Tipo tipo = Tipo::Outro;
    std::string texto;
    std::shared_ptr<const std::string> figura;
    double altura = 0;       // height it prints with (mm)
    double crescimento = 0;  // beyond its design height
};

class Motor {
public:
    Motor(TppReport& raiz, MedidaTexto& texto) : m_raiz(raiz), m_fixo(raiz), m_texto(texto), m_agora(DateTime::now()) {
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
        // The last footers, the summary and the page headers and footers that they bring (a
        // sub-report in a group footer may run over pages) read the group's last row, as they
        // did while it printed: on that row, not past the end.
        ds->move_to(ds->record_count());
        for (size_t g = G; g-- > 0;)
            if (grupos[g]->Footer) imprime_banda(*grupos[g]->Footer, m_raiz);
        if (auto* s = m_raiz.band(TppBandType::Summary)) imprime_banda(*s, m_raiz);
        fecha_pagina();
    }

private:
    TppReport& m_raiz;
    TppFixedDesign m_fixo;  // handlers find components by name for every row
    MedidaTexto& m_texto;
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
            p.tipo = c.Class.tipo();
            p.altura = c.Height;
            const Tipo t = p.tipo;
            Field* f = nullptr;
            if (t == Tipo::DBText || t == Tipo::DBMemo || t == Tipo::DBImage) {
                TUniClientDataSet* ds = dataset_de(rel, c.DataPipeline.empty() ? rel.DataPipeline : c.DataPipeline);
                if (ds && ds->active() && !ds->eof()) f = ds->find_field(c.DataField);
            }
            if (t == Tipo::DBText || t == Tipo::DBMemo) {
                p.texto = f ? format_report_value(f->value(), f->type(), c.DisplayFormat) : std::string();
            } else if (t == Tipo::Variable) {
                if (calcula)
                    if (auto* h = ev.find_calc(c.Name)) (*h)(c, c.VarValue);
                p.texto = format_report_value(c.VarValue, FieldType::String, c.DisplayFormat);
            } else if (t == Tipo::Label || t == Tipo::Memo) {
                p.texto = c.Caption;
            } else if (t == Tipo::DBImage) {
                if (f && !f->is_null()) p.figura = figura(f->value().as_string());
            } else if (t == Tipo::Image) {
                if (!c.Picture.empty()) p.figura = figura(c.Picture);
            }
            if (eh_texto(t) && t != Tipo::SystemVariable) {
                if (auto* h = ev.find_get_text(c.Name)) (*h)(c, p.texto);
                if (t == Tipo::DBText || t == Tipo::DBMemo || t == Tipo::Variable) c.Caption = p.texto;
                // A lone carriage return (as the desktop programs store line breaks) breaks the line.
                if (p.texto.find('\r') != std::string::npos) p.texto = quebras_de_linha(p.texto);
            }
            if (t == Tipo::Variable) {
                // The height a handler set; a text that needs more lines (line breaks, or wrapping
                // in its width) takes them, so that the band grows to show every line.
                p.altura = c.Height;
                if (!p.texto.empty() && (c.WordWrap || p.texto.find('\n') != std::string::npos))
                    p.altura = std::max(p.altura, m_texto.altura(p.texto, c.Font, c.WordWrap ? c.Width : 0));
            }
            if (c.Stretch && (t == Tipo::Memo || t == Tipo::DBMemo)) {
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
            if (p.tipo == Tipo::Variable) fundo = std::max(fundo, p.c->Top + deslocamento(ps, *p.c) + p.altura);
        }
        return std::max(h + cresc, fundo);
    }

    // Height of a band as it will print (its handler and its components' calculations run, as
    // they will for the row when it prints, so that a height a handler sets counts); 0 for none.
    double altura_medida(TppBand* b) {
        if (!b) return 0;
        if (auto* h = m_raiz.Events.find_before(b->Name)) (*h)(*b);
        if (!b->Visible) return 0;
        std::vector<Preparado> ps;
        prepara(b->Components, m_raiz, true, ps);
        if (sem_nada_visivel(*b, ps)) return 0;
        return altura_banda(*b, ps);
    }

    // A band whose every component is hidden prints nothing and takes no room (a hidden receipt
    // in the summary, a footer whose texts the data leaves out). A band without components keeps
    // its height: it is a space the design asks for.
    static bool sem_nada_visivel(const TppBand& b, const std::vector<Preparado>& ps) {
        return ps.empty() && !b.Components.empty();
    }

    // Height of a group header as it will print.
    double altura_cabecalho(TppGroup& gr) { return altura_medida(gr.Header.get()); }

    // Height of group g from its header to its footer, for keep-together, measured as it will
    // print: every header and footer of the groups inside it, at each of their breaks, with the
    // row each prints with; every detail with its calculations.
    double altura_grupo(TUniClientDataSet& ds, size_t g) {
        auto& grupos = m_raiz.Groups;
        const size_t G = grupos.size();
        const int inicio = ds.rec_no();
        auto valor = [&](size_t k) {
            Field* f = ds.find_field(grupos[k]->BreakName);
            return f ? f->value() : Value{};
        };
        std::vector<Value> atuais(G);
        for (size_t k = 0; k < G; ++k) atuais[k] = valor(k);
        double total = 0;
        for (size_t k = g; k < G; ++k) total += altura_medida(grupos[k]->Header.get());
        TppBand* det = m_raiz.band(TppBandType::Detail);
        int ultima = inicio;
        for (; !ds.eof(); ds.next()) {
            if (ds.rec_no() != inicio) {
                // The outermost level that changes on this row; at g or outside it, the group ends.
                size_t nivel = G;
                for (size_t k = 0; k < G; ++k)
                    if (!(valor(k) == atuais[k])) {
                        nivel = k;
                        break;
                    }
                if (nivel <= g) break;
                if (nivel < G) {
                    const int rec = ds.rec_no();
                    ds.move_to(ultima);
                    for (size_t k = G; k-- > nivel;) total += altura_medida(grupos[k]->Footer.get());
                    ds.move_to(rec);
                    for (size_t k = nivel; k < G; ++k) {
                        atuais[k] = valor(k);
                        total += altura_medida(grupos[k]->Header.get());
                    }
                }
            }
            total += altura_medida(det);
            ultima = ds.rec_no();
        }
        ds.move_to(ultima);
        for (size_t k = G; k-- > g;) total += altura_medida(grupos[k]->Footer.get());
        ds.move_to(inicio);
        return total;
    }

    void imprime_banda(TppBand& b, const TppReport& rel, bool quebra = true, double x0 = -1, double largura = -1) {
        if (auto* h = m_raiz.Events.find_before(b.Name)) (*h)(b);
        if (!b.Visible) return;
        if (x0 < 0) x0 = m_esq;
        std::vector<Preparado> ps;
        prepara(b.Components, rel, true, ps);
        if (sem_nada_visivel(b, ps)) return;
        TppComponent* sub = nullptr;
        for (auto& p : ps)
            if (p.tipo == Tipo::SubReport && p.c->SubReport) sub = p.c;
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
            const Tipo t = p.tipo;
            if (t == Tipo::Region) {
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
            if (t == Tipo::SubReport) continue;
            if (t == Tipo::Line) {
                k.tipo = Comando::Linha;
                k.peso = c.Weight, k.pena = c.PenStyle, k.vertical = c.Vertical;
            } else if (t == Tipo::Shape) {
                k.tipo = Comando::Forma;
                k.peso = c.Weight, k.pena = c.PenStyle, k.forma = c.Shape, k.preenche = c.Filled;
                k.cor_fundo = c.BrushColor;
            } else if (t == Tipo::Image || t == Tipo::DBImage) {
                if (!p.figura) continue;
                k.tipo = Comando::Imagem;
                k.figura = p.figura;
                k.proporcao = c.MaintainAspectRatio;
            } else if (eh_texto(t)) {
                k.tipo = Comando::Texto;
                k.fonte = c.Font;
                k.alinhamento = c.TextAlignment;
                k.quebra = c.WordWrap || t == Tipo::Memo || t == Tipo::DBMemo;
                if (t == Tipo::SystemVariable) {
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

}  // namespace ondaria::layout
