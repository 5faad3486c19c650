// PDF output of a band report: the pages that the layout pass (layout.hpp) made are drawn with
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
#include <unordered_map>

#include "base/metricas.hpp"
#include "base/texto.hpp"
#include "reports/layout.hpp"
#include "reports/relatorio.hpp"

namespace ondaria {

namespace {

constexpr double kPtPorMm = 72.0 / 25.4;

using layout::Comando;
using layout::Motor;

// Fonts and measuring shared by both passes of one print, and kept by the thread between prints:
// the fonts, their glyph tables and the texts pango laid out.
class Texto : public layout::MedidaTexto {
public:
    Texto() {
        m_ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(m_ctx, 72.0);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(m_ctx, fo);
        cairo_font_options_destroy(fo);
        // The context as a PDF page sets it (the surface's font options, no transform), once: set
        // again for each print, it would make pango lay every kept text out anew.
        cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(nullptr, nullptr, 1, 1);
        cairo_t* cr = cairo_create(pdf);
        pango_cairo_update_context(cr, m_ctx);
        cairo_destroy(cr);
        cairo_surface_destroy(pdf);
        m_layout = pango_layout_new(m_ctx);
    }
    ~Texto() {
        m_layouts.clear();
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

    // A text laid out by pango, kept for the next measures and drawings of the same text: the
    // layout pass measures a growing text (twice when a group is kept together), the drawing
    // pass draws it, and the next print of a report has most of its texts again (captions,
    // units, reference values). largura_mm > 0 wraps at that width.
    PangoLayout* layout(const std::string& s, const TppFont& f, double largura_mm, TppAlign al) {
        if (largura_mm <= 0) al = TppAlign::Left;
        Fonte& fo = fonte(f);
        const int largura = largura_mm > 0 ? static_cast<int>(largura_mm * kPtPorMm * PANGO_SCALE) : -1;
        m_chave.assign(fo.chave);
        m_chave.append(reinterpret_cast<const char*>(&largura), sizeof largura);
        m_chave += static_cast<char>('0' + static_cast<int>(al));
        m_chave += f.Underline ? 'u' : '-';
        m_chave += s;
        auto it = m_layouts.find(m_chave);
        if (it != m_layouts.end()) return it->second.get();
        if (m_layouts.size() >= kMaxLayouts) m_layouts.clear();  // a bound, not a policy: rarely reached
        Layout novo(pango_layout_new(m_ctx));
        PangoLayout* l = novo.get();
        pango_layout_set_font_description(l, fo.fd);
        if (largura > 0) {
            const std::string linhas = quebra_nos_espacos(s, fo, largura);
            pango_layout_set_text(l, linhas.data(), static_cast<int>(linhas.size()));
        } else {
            pango_layout_set_text(l, s.data(), static_cast<int>(s.size()));
        }
        if (largura > 0) {
            pango_layout_set_width(l, largura);
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_alignment(l, al == TppAlign::Center  ? PANGO_ALIGN_CENTER
                                          : al == TppAlign::Right ? PANGO_ALIGN_RIGHT
                                                                  : PANGO_ALIGN_LEFT);
        }
        if (f.Underline) {
            PangoAttrList* at = pango_attr_list_new();
            pango_attr_list_insert(at, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(l, at);
            pango_attr_list_unref(at);
        }
        m_layouts.emplace(m_chave, std::move(novo));
        return l;
    }

    // Height in mm of a text wrapped at a width.
    double altura(const std::string& s, const TppFont& f, double largura_mm) override {
        int w = 0, h = 0;
        pango_layout_get_size(layout(s, f, largura_mm, TppAlign::Left), &w, &h);
        return h / double(PANGO_SCALE) / kPtPorMm;
    }

    // One line of simple text drawn straight from the font's glyphs, without shaping it again:
    // most texts of a report are short single lines of Latin script, and shaping each one costs
    // more than the rest of its printing. False when the text needs pango (a script that needs
    // shaping, a glyph the font lacks, underline): the caller then uses a layout.
    //
    // The glyphs wait until descarrega(); texts that follow one another in the same font and
    // colour reach cairo as one run rather than one call each (cairo records, analyses and
    // writes each call), in the order they were drawn, which is the order the PDF's text keeps
    // for copying and for screen readers.
    bool linha_simples(const std::string& s, const TppFont& f, double x, double y, TppAlign al, double largura) {
        if (f.Underline) return false;
        Fonte& fo = fonte(f);
        if (!fo.sf) return false;
        m_glifos.clear();
        m_grupos.clear();
        double pos = 0;
        for (size_t i = 0; i < s.size();) {
            const char* p = s.data() + i;
            gunichar u = g_utf8_get_char_validated(p, static_cast<gssize>(s.size() - i));
            if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2) || u >= kSimples || u < 0x20)
                return false;
            int n = static_cast<int>(g_utf8_next_char(p) - p);
            Glifo& g = fo.glifos[u];
            if (!g.lido) g = glifo(fo, p, n);
            if (g.indice == 0) return false;  // not in this font: pango falls back to another
            m_glifos.push_back({g.indice, pos, 0});
            m_grupos.push_back({n, 1});  // one glyph for each character
            pos += g.avanco;
            i += static_cast<size_t>(n);
        }
        double dx = al == TppAlign::Center ? (largura - pos) / 2 : al == TppAlign::Right ? largura - pos : 0;
        if (largura <= 0) dx = 0;
        Lote& l = lote(fo.sf, f.Color);
        l.utf8 += s;
        for (auto& g : m_glifos) l.glifos.push_back({g.index, g.x + x + dx, y + fo.linha_base});
        l.grupos.insert(l.grupos.end(), m_grupos.begin(), m_grupos.end());
        return true;
    }

    // Draws the runs of glyphs that wait. Called before anything else is drawn (so that a page
    // keeps its order of texts, lines, shapes, pictures and pango's texts) and at the end of
    // each page.
    void descarrega(cairo_t* cr) {
        for (auto& l : m_lotes) {
            if (l.glifos.empty()) continue;
            cairo_set_source_rgb(cr, ((l.cor >> 16) & 255) / 255.0, ((l.cor >> 8) & 255) / 255.0,
                                 (l.cor & 255) / 255.0);
            cairo_set_scaled_font(cr, l.sf);
            cairo_show_text_glyphs(cr, l.utf8.data(), static_cast<int>(l.utf8.size()), l.glifos.data(),
                                   static_cast<int>(l.glifos.size()), l.grupos.data(),
                                   static_cast<int>(l.grupos.size()), cairo_text_cluster_flags_t(0));
        }
        m_lotes.clear();
    }

    // Forgets the glyphs that wait: a print that failed halfway leaves them to no other print.
    void descarta() { m_lotes.clear(); }

private:
    static constexpr size_t kMaxLayouts = 2048;
    // Characters below this are drawn from the font's glyphs (Latin, Greek, Cyrillic and the
    // symbols between); from Hebrew on, scripts need shaping.
    static constexpr gunichar kSimples = 0x0590;

    struct Glifo {
        unsigned long indice = 0;
        double avanco = 0;
        bool lido = false;
    };
    struct Fonte {
        std::string chave;
        PangoFontDescription* fd = nullptr;
        PangoFont* pf = nullptr;
        cairo_scaled_font_t* sf = nullptr;
        double linha_base = 0;                                     // points from the top of the line
        std::vector<Glifo> glifos = std::vector<Glifo>(kSimples);  // by code point
    };
    struct Lote {
        cairo_scaled_font_t* sf;
        uint32_t cor;
        std::string utf8;
        std::vector<cairo_glyph_t> glifos;
        std::vector<cairo_text_cluster_t> grupos;
    };
    struct SoltaLayout {
        void operator()(PangoLayout* l) const { g_object_unref(l); }
    };
    using Layout = std::unique_ptr<PangoLayout, SoltaLayout>;

    static Glifo glifo(Fonte& fo, const char* p, int n) {
        Glifo g;
        g.lido = true;
        cairo_glyph_t* gs = nullptr;
        int ng = 0;
        if (cairo_scaled_font_text_to_glyphs(fo.sf, 0, 0, p, n, &gs, &ng, nullptr, nullptr, nullptr) !=
                CAIRO_STATUS_SUCCESS ||
            ng != 1) {
            if (gs) cairo_glyph_free(gs);
            return g;
        }
        cairo_text_extents_t ext;
        cairo_scaled_font_glyph_extents(fo.sf, gs, 1, &ext);
        g.indice = gs[0].index;
        g.avanco = ext.x_advance;
        cairo_glyph_free(gs);
        return g;
    }

    // The run that the text joins: the last one when it has the same font and colour.
    Lote& lote(cairo_scaled_font_t* sf, uint32_t cor) {
        if (!m_lotes.empty() && m_lotes.back().sf == sf && m_lotes.back().cor == cor) return m_lotes.back();
        return m_lotes.emplace_back(Lote{sf, cor, {}, {}, {}});
    }

    Fonte& fonte(const TppFont& f) {
        // Consecutive texts mostly share their font.
        if (m_ultima && m_ultima_fonte.Size == f.Size && m_ultima_fonte.Bold == f.Bold &&
            m_ultima_fonte.Italic == f.Italic && m_ultima_fonte.Name == f.Name)
            return *m_ultima;
        m_chave_fonte.assign(f.Name);
        m_chave_fonte += '\x1f';
        m_chave_fonte.append(reinterpret_cast<const char*>(&f.Size), sizeof f.Size);
        m_chave_fonte += f.Bold ? 'b' : '-';
        m_chave_fonte += f.Italic ? 'i' : '-';
        auto it = m_fontes.find(m_chave_fonte);
        if (it == m_fontes.end()) {
            it = m_fontes.emplace(m_chave_fonte, nova_fonte(f)).first;
            it->second.chave = it->first;
        }
        m_ultima = &it->second;
        m_ultima_fonte = f;
        return it->second;
    }

    // A wrapped text breaks between words only, at the last blank that lets a line fit: pango
    // would also break after a slash or a hyphen, inside a unit ("g/" over "dL") or a range. A
    // single word wider than the line is still broken by pango where it must.
    std::string quebra_nos_espacos(const std::string& s, Fonte& fo, int largura) {
        std::string out;
        out.reserve(s.size() + 8);
        size_t ini = 0;
        while (ini <= s.size()) {
            size_t fim = s.find('\n', ini);
            if (fim == std::string::npos) fim = s.size();
            std::string linha;
            size_t p = ini;
            while (p < fim) {
                size_t q = s.find(' ', p);
                if (q == std::string::npos || q > fim) q = fim;
                const std::string palavra = s.substr(p, q - p);
                std::string tentativa = linha.empty() ? palavra : linha + ' ' + palavra;
                if (!linha.empty() && largura_texto(tentativa, fo) > largura) {
                    out += linha;
                    out += '\n';
                    tentativa = palavra;
                }
                linha = std::move(tentativa);
                p = q + 1;
            }
            out += linha;
            if (fim >= s.size()) break;
            out += '\n';
            ini = fim + 1;
        }
        return out;
    }

    // Width in pango units of one line of text, unwrapped.
    int largura_texto(const std::string& s, Fonte& fo) {
        pango_layout_set_font_description(m_layout, fo.fd);
        pango_layout_set_width(m_layout, -1);
        pango_layout_set_attributes(m_layout, nullptr);
        pango_layout_set_text(m_layout, s.data(), static_cast<int>(s.size()));
        int w = 0, h = 0;
        pango_layout_get_size(m_layout, &w, &h);
        return w;
    }

    Fonte nova_fonte(const TppFont& f) {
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
        return fo;
    }

    PangoContext* m_ctx = nullptr;
    PangoLayout* m_layout = nullptr;  // for the baseline of each font
    std::map<std::string, Fonte> m_fontes;
    Fonte* m_ultima = nullptr;
    TppFont m_ultima_fonte;
    std::string m_chave_fonte, m_chave;
    std::unordered_map<std::string, Layout> m_layouts;
    std::vector<cairo_glyph_t> m_glifos;
    std::vector<cairo_text_cluster_t> m_grupos;
    std::vector<Lote> m_lotes;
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

// Decoded pictures kept by the thread between prints: the signature or logo that every print
// of a report carries is decoded once. Each use takes its own reference.
class Figuras {
public:
    ~Figuras() { limpa(); }
    cairo_surface_t* surface(const std::shared_ptr<const std::string>& fig) {
        for (auto& [bytes, s] : m_guardadas)
            if (bytes == *fig) return cairo_surface_reference(s);
        cairo_surface_t* s = superficie_figura(fig);
        if (!s || cairo_image_surface_get_width(s) * cairo_image_surface_get_height(s) > kMaxPixels) return s;
        if (m_guardadas.size() >= kMax) limpa();
        m_guardadas.emplace_back(*fig, s);
        return cairo_surface_reference(s);
    }

private:
    static constexpr size_t kMax = 8;
    static constexpr int kMaxPixels = 1 << 20;  // a photograph is decoded for each print
    void limpa() {
        for (auto& [bytes, s] : m_guardadas)
            if (s) cairo_surface_destroy(s);
        m_guardadas.clear();
    }
    std::vector<std::pair<std::string, cairo_surface_t*>> m_guardadas;
};

// Owners of the C objects of one print: whatever drawing throws, the file is closed and every
// cairo object destroyed.
struct FechaArquivo {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
struct DestroiSuperficie {
    void operator()(cairo_surface_t* s) const {
        if (s) cairo_surface_destroy(s);
    }
};
struct DestroiCairo {
    void operator()(cairo_t* c) const {
        if (c) cairo_destroy(c);
    }
};
using Arquivo = std::unique_ptr<FILE, FechaArquivo>;
using Superficie = std::unique_ptr<cairo_surface_t, DestroiSuperficie>;
using Cairo = std::unique_ptr<cairo_t, DestroiCairo>;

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
             std::map<const std::string*, Superficie>& figuras, std::set<const std::string*>& na_pagina,
             Figuras& guardadas) {
    const double x = k.x * kPtPorMm, y = k.y * kPtPorMm, w = k.w * kPtPorMm, h = k.h * kPtPorMm;
    if (k.tipo != Comando::Texto) tx.descarrega(cr);
    switch (k.tipo) {
        case Comando::Texto: {
            const std::string s = k.var_sistema >= 0 ? m.texto_sistema(k, pagina, total) : k.texto;
            if (!k.quebra && s.find('\n') == std::string::npos && tx.linha_simples(s, k.fonte, x, y, k.alinhamento, w))
                break;
            tx.descarrega(cr);
            PangoLayout* l = tx.layout(s, k.fonte, k.quebra ? k.w : 0, k.alinhamento);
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
            Superficie proprio;
            if (na_pagina.insert(k.figura.get()).second) {
                auto [it, nova] = figuras.try_emplace(k.figura.get());
                if (nova) it->second.reset(guardadas.surface(k.figura));
                s = it->second.get();
            } else {
                proprio.reset(superficie_figura(k.figura));
                s = proprio.get();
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
    thread_local Figuras guardadas;
    Motor m(*Publisher, tx);
    m.imprime();
    PageCount = static_cast<int>(m.paginas.size());

    const auto& ps = Publisher->PrinterSetup;
    double w = (ps.Landscape ? ps.PaperHeight : ps.PaperWidth) * kPtPorMm;
    double h = (ps.Landscape ? ps.PaperWidth : ps.PaperHeight) * kPtPorMm;
    // A print that fails leaves no half-written file behind (declared first: it goes last).
    struct RemoveSeFalhar {
        const std::filesystem::path& arquivo;
        bool pronto = false;
        ~RemoveSeFalhar() {
            std::error_code ec;
            if (!pronto) std::filesystem::remove(arquivo, ec);
        }
    } remove_se_falhar{FileName};
    Arquivo f(std::fopen(FileName.c_str(), "wb"));
    if (!f) throw std::runtime_error("cannot write " + FileName.string() + ": " + std::strerror(errno));
    // Declared in this order so that they go in the reverse one: pictures and the context
    // before the surface, the surface before the file it writes to.
    Superficie sup(cairo_pdf_surface_create_for_stream(escreve_arquivo, f.get(), w, h));
    if (!PDFSettings.Title.empty())
        cairo_pdf_surface_set_metadata(sup.get(), CAIRO_PDF_METADATA_TITLE, PDFSettings.Title.c_str());
    if (!PDFSettings.Author.empty())
        cairo_pdf_surface_set_metadata(sup.get(), CAIRO_PDF_METADATA_AUTHOR, PDFSettings.Author.c_str());
    cairo_pdf_surface_set_metadata(sup.get(), CAIRO_PDF_METADATA_CREATOR, "Ondaria");
    std::map<const std::string*, Superficie> figuras;
    Cairo cr(cairo_create(sup.get()));
    tx.descarta();
    const int total = PageCount;
    std::set<const std::string*> na_pagina;
    for (int i = 0; i < total; ++i) {
        na_pagina.clear();
        for (auto& k : m.paginas[i].comandos) desenha(cr.get(), tx, m, k, i + 1, total, figuras, na_pagina, guardadas);
        tx.descarrega(cr.get());
        cairo_show_page(cr.get());
    }
    cr.reset();
    figuras.clear();
    cairo_surface_finish(sup.get());
    const cairo_status_t st = cairo_surface_status(sup.get());
    sup.reset();
    const bool ok = std::fclose(f.release()) == 0;
    if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("PDF: ") + cairo_status_to_string(st));
    if (!ok) throw std::runtime_error("cannot write " + FileName.string());
    remove_se_falhar.pronto = true;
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
