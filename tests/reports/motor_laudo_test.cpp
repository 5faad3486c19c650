// The band report engine: what the laboratory report asks of it (a page break decided by the
// data, a variable whose height a handler sets, a lone carriage return as a line break, and
// bitmap pictures).
#include <gtest/gtest.h>

#include "reports/relatorio.hpp"
#include "tests/reports/pdf_teste.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;
using teste::palavras_pdf;
using teste::texto_pdf;

// Fixture for one report over an in-memory dataset of four string fields. The pipeline takes the
// dataset's address, so ds must be declared before pipe. Members are destroyed in reverse order,
// so rel goes before the pipeline and dataset it was given.
struct Lista {
    TUniClientDataSet ds{"cdsItens"};
    TppDBPipeline pipe{"ppItens", "Itens", &ds};
    TppReport rel{"ppLista"};
    teste::PastaTeste pasta;

    Lista() {
        // Every row has the same four fields, and REF is wide enough for the long references the
        // height test writes.
        ds.create_dataset({{"GRUPO", FieldType::String, 10},
                           {"NOME", FieldType::String, 60},
                           {"QUEBRA", FieldType::String, 1},
                           {"REF", FieldType::String, 200}});
        // The pipeline is registered and then named as the master by its "Itens" name. A4 gives
        // the page-break tests a fixed page height.
        rel.add_pipeline(pipe);
        rel.DataPipeline = "Itens";
        rel.PrinterSetup.set_paper_name("A4");
    }
    // Appends and posts one row. quebra defaults to "N", which the first test's handler reads as
    // no page break.
    void linha(const std::string& grupo, const std::string& nome, const std::string& quebra = "N",
               const std::string& ref = {}) {
        ds.append();
        ds["GRUPO"].set_value(grupo);
        ds["NOME"].set_value(nome);
        ds["QUEBRA"].set_value(quebra);
        // REF is written only when a reference is given, so other rows leave the field as the
        // dataset created it.
        if (!ref.empty()) ds["REF"].set_value(ref);
        ds.post();
    }
    // Adds a data-bound text 60 mm wide and 4.2 mm tall that reads field from "Itens", and returns
    // it so a caller can change it further.
    TppComponent& campo(TppBand& b, const std::string& nome, double left, double top, const std::string& field) {
        auto& c = b.add("TppDBText", nome);
        c.Left = left, c.Top = top, c.Width = 60, c.Height = 4.2;
        c.DataPipeline = "Itens";
        c.DataField = field;
        return c;
    }
    // The structure check is EXPECT, not ASSERT, so the path is still returned and the content
    // checks still run after a failed check.
    fs::path imprime(const std::string& nome = "lista") {
        fs::path p = pasta.caminho / (nome + ".pdf");
        print_to_pdf(rel, p);
        EXPECT_TRUE(teste::estrutura_ok(p)) << p;
        return p;
    }
};

/// The page (1-based) of each text, split by form feeds.
int pagina_de(const std::string& texto, const std::string& procura) {
    // Only the first occurrence counts. It returns 0 when the text is absent, so a missing text
    // fails an expected page 1. For example, "A\fB\fC" with procura "C" has two form feeds before
    // it, which gives page 3.
    const size_t p = texto.find(procura);
    if (p == std::string::npos) return 0;
    return 1 + static_cast<int>(std::count(texto.begin(), texto.begin() + static_cast<long>(p), '\f'));
}

// The handler decides NewPage on the row that is current when the header prints, which is the
// first row of its group.
TEST(MotorLaudo, GrupoComecaEmNovaPaginaQuandoOTratadorDecide) {
    Lista l;
    auto& g = l.rel.add_group("ppGrupo", "GRUPO");
    g.Header = std::make_unique<TppBand>();
    g.Header->Type = TppBandType::GroupHeader;
    g.Header->Name = "ppCabGrupo";
    g.Header->Height = 6;
    l.campo(*g.Header, "ppNomeGrupo", 0, 0, "GRUPO");
    auto& det = l.rel.ensure_band(TppBandType::Detail, "ppDetalhe", 5);
    l.campo(det, "ppNome", 10, 0, "NOME");
    // The header asks for a new page by the data of its first row.
    l.rel.Events.before_print("ppCabGrupo", [&](TppBand& b) { b.NewPage = l.ds["QUEBRA"].as_string() == "S"; });
    l.linha("GRUPO-A", "primeiro", "S");  // the first group never leaves an empty page
    l.linha("GRUPO-B", "segundo", "N");
    l.linha("GRUPO-C", "terceiro", "S");
    l.linha("GRUPO-D", "quarto", "N");
    // Expected layout: A and B share page 1. C asks for a break, so C and D go to page 2. A also
    // asked for a break, but there are still only two pages.
    const std::string t = texto_pdf(l.imprime());
    EXPECT_EQ(pagina_de(t, "GRUPO-A"), 1);
    EXPECT_EQ(pagina_de(t, "GRUPO-B"), 1);
    EXPECT_EQ(pagina_de(t, "GRUPO-C"), 2);
    EXPECT_EQ(pagina_de(t, "GRUPO-D"), 2);
    // The page count is read from the PDF's own information as well as from the form feeds in its
    // text.
    EXPECT_EQ(teste::info_pdf(l.pasta.caminho / "lista.pdf").paginas, 2);
}

TEST(MotorLaudo, VariavelComAlturaDoTratadorEQuebraPorCRFazemABandaCrescer) {
    Lista l;
    auto& det = l.rel.ensure_band(TppBandType::Detail, "ppDetalhe", 5);
    l.campo(det, "ppNome", 10, 0.5, "NOME");
    auto& v = det.add("TppVariable", "ppRef");
    v.Left = 120, v.Top = 0.5, v.Width = 30, v.Height = 4;
    v.WordWrap = true;
    v.TextAlignment = TppAlign::Right;
    v.Font.Size = 8;
    // The handler both returns the value and sets the variable's height, so the band must be
    // measured after on_calc runs.
    l.rel.Events.on_calc("ppRef", [&](TppComponent& c, Value& val) {
        const std::string r = l.ds["REF"].as_string();
        val = r;
        // Each line gets 4 mm. "LINHA1\rLINHA2\rLINHA3" has two carriage returns, which gives 12
        // mm. "UNICA" gets 4 mm, which fits the 5 mm band.
        c.Height = 4 * static_cast<double>(1 + std::count(r.begin(), r.end(), '\r'));
    });
    l.linha("G", "um", "N", "LINHA1\rLINHA2\rLINHA3");
    l.linha("G", "dois", "N", "UNICA");
    // A long text in a narrow box wraps: the band grows with the wrapped lines too.
    l.linha("G", "tres", "N", "PALAVRA PALAVRA PALAVRA PALAVRA PALAVRA");
    l.linha("G", "quatro", "N", "FIM");
    const auto ps = palavras_pdf(l.imprime());
    // Returns the y in points of the first occurrence of a word, or -1 when it is absent, so the
    // ASSERT on LINHA3 stops the test if the text is missing.
    auto y = [&](const std::string& w) {
        const teste::Palavra* p = teste::acha(ps, w);
        return p ? p->y : -1.0;
    };
    ASSERT_GT(y("LINHA3"), 0);
    // Each carriage return starts a line, and the next row starts below the last one.
    EXPECT_GT(y("LINHA2"), y("LINHA1") + 5);
    EXPECT_GT(y("LINHA3"), y("LINHA2") + 5);
    EXPECT_GT(y("dois"), y("LINHA3") + 5);
    // All five words must print; none may be cut off by the 4 mm box.
    EXPECT_EQ(std::count_if(ps.begin(), ps.end(), [](auto& p) { return p.texto == "PALAVRA"; }), 5);
    // ultima is the lowest wrapped line (the largest y), so "quatro" is checked against the bottom
    // of the wrapped text rather than its first line.
    double ultima = 0;
    for (auto& p : ps)
        if (p.texto == "PALAVRA") ultima = std::max(ultima, p.y);
    EXPECT_GT(y("quatro"), ultima + 5);
    // Without calculations the design height stays.
    EXPECT_NEAR(y("tres") - y("dois"), 5 * 72 / 25.4, 0.5);
}

// The outer group's header must move to the next page together with the kept-together rows that
// follow it.
TEST(MotorLaudo, CabecalhoDeGrupoNaoFicaSozinhoAoPeDaPagina) {
    Lista l;
    auto& g = l.rel.add_group("ppGrupo", "GRUPO");
    g.Header = std::make_unique<TppBand>();
    g.Header->Type = TppBandType::GroupHeader;
    g.Header->Name = "ppCabGrupo";
    g.Header->Height = 6;
    l.campo(*g.Header, "ppNomeGrupo", 0, 0, "GRUPO");
    // The inner group (kept together) has no header of its own.
    l.rel.add_group("ppSub", "QUEBRA").KeepTogether = true;
    auto& det = l.rel.ensure_band(TppBandType::Detail, "ppDetalhe", 5);
    l.campo(det, "ppNome", 10, 0, "NOME");
    // These are fifty 5 mm rows after a 6 mm header. The test expects all of them on page 1 and
    // GRUPO-B's block not to fit after them.
    for (int i = 0; i < 50; ++i) l.linha("GRUPO-A", "a" + std::to_string(i));
    for (int i = 0; i < 10; ++i) l.linha("GRUPO-B", "b" + std::to_string(i));
    const std::string t = texto_pdf(l.imprime());
    EXPECT_EQ(pagina_de(t, "a49"), 1);
    EXPECT_EQ(pagina_de(t, "GRUPO-B"), 2);
    EXPECT_EQ(pagina_de(t, "b0"), 2);
}

/// A bitmap of w x h pixels: 24 bits, or 8 bits with a grey palette, bottom-up; compression 1
/// (RLE8) when rle.
std::string bitmap(int w, int h, int bits, bool rle = false) {
    // The row length is rounded up to a multiple of 4 bytes. A width of 41 at 8 bits gives
    // (328+31)/32*4 = 44 bytes, three of them padding. A width of 40 at 24 bits gives 120, with no
    // padding.
    const int linha = ((w * bits + 31) / 32) * 4;
    const int paleta = bits == 8 ? 256 * 4 : 0;
    // The buffer holds the 14-byte file header and the 40-byte info header, then the palette (256
    // entries of 4 bytes at 8 bits), then the pixel rows.
    std::string d(size_t(54 + paleta + linha * h), '\0');
    // Writes v little-endian at byte i, as the BMP header fields are stored.
    auto p32 = [&](size_t i, uint32_t v) {
        for (int k = 0; k < 4; ++k) d[i + size_t(k)] = char((v >> (8 * k)) & 0xFF);
    };
    d[0] = 'B', d[1] = 'M';
    // These header fields are the total file size, the offset of the pixel data, and the info
    // header size.
    p32(2, uint32_t(d.size()));
    p32(10, uint32_t(54 + paleta));
    p32(14, 40);
    p32(18, uint32_t(w));
    p32(22, uint32_t(h));
    // Planes, bit count and compression. Only the header says RLE8; the pixel bytes stay
    // uncompressed, so the RLE case is judged on that field alone.
    d[26] = 1;
    d[28] = char(bits);
    p32(30, rle ? 1 : 0);
    // Palette entry i has blue, green and red all equal to i; its fourth byte stays zero.
    for (int i = 0; i < (bits == 8 ? 256 : 0); ++i)
        for (int k = 0; k < 3; ++k) d[size_t(54 + 4 * i + k)] = char(i);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel gets x*255/w, a horizontal ramp, in every byte of the pixel. Padding
            // bytes stay zero.
            const size_t o = size_t(54 + paleta + y * linha + x * (bits / 8));
            for (int k = 0; k < bits / 8; ++k) d[o + size_t(k)] = char(x * 255 / w);
        }
    return d;
}

TEST(MotorLaudo, BitmapsSaoDesenhadosOuRecusadosComOMotivo) {
    std::string motivo;
    EXPECT_TRUE(figura_legivel(bitmap(40, 10, 24), &motivo)) << motivo;
    // An odd width of 41 and nine rows test the row padding on the 8-bit path.
    EXPECT_TRUE(figura_legivel(bitmap(41, 9, 8), &motivo)) << motivo;
    EXPECT_FALSE(figura_legivel(bitmap(40, 10, 8, true), &motivo));
    EXPECT_NE(motivo.find("RLE"), std::string::npos) << motivo;
    // "BM" followed by 20 zero bytes is shorter than the 54-byte header.
    EXPECT_FALSE(figura_legivel(std::string("BM") + std::string(20, '\0'), &motivo));
    EXPECT_FALSE(figura_legivel("texto qualquer", &motivo));

    // Each accepted depth is also printed, not only checked by figura_legivel.
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        Lista l;
        l.linha("G", "assinatura");
        auto& det = l.rel.ensure_band(TppBandType::Detail, "ppDetalhe", 20);
        auto& img = det.add("TppImage", "ppImagem");
        img.Left = 10, img.Top = 1, img.Width = 60, img.Height = 15;
        // The picture's pixel size matches what is looked for in the pdfimages list, where the
        // spaces around 60 and 15 match the column layout.
        img.Picture = bitmap(60, 15, bits);
        const fs::path p = l.imprime();
        const std::string lista = teste::roda("pdfimages -list " + teste::aspas(p));
        EXPECT_NE(lista.find(" 60    15 "), std::string::npos) << lista;
    }
}

}  // namespace
}  // namespace ondaria
