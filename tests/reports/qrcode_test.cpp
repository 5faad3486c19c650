// QR codes for printed documents: what a phone's reader gets back from the picture, alone and
// printed on a PDF page.
#include "reports/qrcode.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "reports/relatorio.hpp"
#include "tests/reports/pdf_teste.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

TEST(QRCode, OLeitorDevolveOTextoExato) {
    teste::PastaTeste pasta;
    const std::string longo = "https://saude.ondaria.gov.br/?tela=GUIA&protocolo=" + std::string(900, '7');
    for (const std::string& texto : {std::string("https://saude.ondaria.gov.br/?tela=GUIA&protocolo=777477796E6D7D"),
                                     std::string("http://127.0.0.1:8077/?tela=AGENDA"), std::string("x"), longo}) {
        const std::string png = qrcode_png(texto, 4);
        ASSERT_TRUE(figura_legivel(png)) << texto;
        const fs::path arq = pasta.caminho / "qr.png";
        std::ofstream(arq, std::ios::binary) << png;
        EXPECT_EQ(teste::qrcodes_imagem(arq), std::vector<std::string>{texto});
    }
    // Nothing to encode, a NUL byte, more than the largest symbol holds, a silly module size.
    for (const std::string& texto : {std::string(), std::string("a\0b", 3), std::string(3000, 'a')})
        EXPECT_TRUE(qrcode_png(texto).empty()) << texto.size();
    EXPECT_TRUE(qrcode_png("x", 0).empty());
}

// Bound to an image component of a report and printed small, as on a receipt, the code still
// reads from the rendered page.
TEST(QRCode, ImpressoNumaImagemDoRelatorio) {
    teste::PastaTeste pasta;
    const std::string url = "https://saude.ondaria.gov.br/?tela=GUIA&protocolo=777477796E6D7D";
    TUniClientDataSet ds{"cdsUm"};
    ds.create_dataset({{"N", FieldType::Integer}});
    ds.append();
    ds["N"].set_value(1);
    ds.post();
    TppDBPipeline pipe{"ppUm", "Um", &ds};
    TppReport rel;
    rel.add_pipeline(pipe);
    rel.DataPipeline = "Um";
    auto& b = rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 30);
    auto& img = b.add("TppImage", "imgQRCode");
    img.Left = 10, img.Top = 5, img.Width = img.Height = 18;
    img.Picture = qrcode_png(url);
    const fs::path pdf = pasta.caminho / "qr.pdf";
    print_to_pdf(rel, pdf);
    EXPECT_EQ(teste::qrcodes_pdf(pdf), std::vector<std::string>{url});
}

}  // namespace
}  // namespace ondaria
