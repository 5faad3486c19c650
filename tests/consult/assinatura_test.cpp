// The check of a stored PDF's digital signature: a PDF signed here with a test certificate,
// against the trusted certificates of the installation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "consult/u_assinatura_pdf.hpp"
#include "tests/consult/pdf_assinado.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

using teste::Certificado;
using teste::pdf_assinado;

TEST(AssinaturaPDF, IntegraAlteradaNaoConfiavelENaoAssinada) {
    const fs::path pasta = fs::path(::testing::TempDir()) / ("certs-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const Certificado medico("DRA ANA PAULA FERREIRA LIMA");
    const Certificado outro("OUTRA AUTORIDADE");
    define_certificados_confiaveis(medico.grava(pasta / "confiavel.pem"));

    const std::string pdf = pdf_assinado(medico);
    const VerificacaoAssinatura ok = VerificaAssinaturaPDF(pdf);
    EXPECT_EQ(ok.estado, VerificacaoAssinatura::Estado::Confirmada);
    EXPECT_EQ(ok.titular, "DRA ANA PAULA FERREIRA LIMA");
    EXPECT_EQ(ok.valido_de.size(), 10u);
    EXPECT_NE(ok.texto().find("assinado por DRA ANA PAULA FERREIRA LIMA"), std::string::npos);

    using E = VerificacaoAssinatura::Estado;
    std::string um_byte = pdf;
    um_byte[12] ^= 1;  // inside the catalog, a signed range
    EXPECT_EQ(VerificaAssinaturaPDF(um_byte).estado, E::Alterada);
    EXPECT_EQ(VerificaAssinaturaPDF(pdf + "% acrescentado depois\n").estado, E::Alterada);
    // An intact document by a certificate nobody here trusts is not an altered one.
    EXPECT_EQ(VerificaAssinaturaPDF(pdf_assinado(outro)).estado, E::AssinanteNaoConfirmado);
    EXPECT_EQ(VerificaAssinaturaPDF("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n").estado, E::NaoAssinado);
    EXPECT_EQ(VerificaAssinaturaPDF("%PDF /ByteRange [0 99999999 5 5]").estado, E::Alterada);

    // A folder of trusted certificates works as one file does; none trusted (the default): the
    // document is still intact, only its signer cannot be confirmed.
    define_certificados_confiaveis(pasta);
    EXPECT_EQ(VerificaAssinaturaPDF(pdf).estado, E::Confirmada);
    define_certificados_confiaveis({});
    EXPECT_EQ(VerificaAssinaturaPDF(pdf).estado, E::AssinanteNaoConfirmado);
    fs::remove_all(pasta);
}

/// Noon (UTC) of the day d days from now: a signing time whose date reads the same in any
/// server time zone within eleven hours of UTC.
time_t meio_dia(long d) {
    const time_t t = std::time(nullptr) + d * teste::kDia;
    return t - t % teste::kDia + teste::kDia / 2;
}

std::string data_de(time_t t) {
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%d/%m/%Y", &tm);
    return buf;
}

// Documents signed by certificates of a test authority, which the installation trusts: integrity
// and signer are judged apart, the signer's chain at the time the signature records.
TEST(AssinaturaPDF, AutoridadeDeTesteCadaCasoComSeuVeredito) {
    using E = VerificacaoAssinatura::Estado;
    using teste::ComoAssina;
    using teste::kDia;
    using teste::PerfilCertificado;
    const fs::path pasta = fs::path(::testing::TempDir()) / ("ac-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const Certificado ac("AC TESTE ONDARIA", nullptr,
                         {.de = -10 * 365 * kDia, .ate = 10 * 365 * kDia, .autoridade = true});
    const Certificado ac_estranha("AC DESCONHECIDA", nullptr, {.de = -kDia, .ate = 365 * kDia, .autoridade = true});
    const Certificado intermediaria("AC INTERMEDIARIA", &ac,
                                    {.de = -5 * 365 * kDia, .ate = 5 * 365 * kDia, .autoridade = true});
    define_certificados_confiaveis(ac.grava(pasta / "ac.pem"));

    const std::string ku = "critical,digitalSignature,nonRepudiation";
    const Certificado valido("DRA ANA PAULA FERREIRA LIMA:12345678900", &ac,
                             {.uso = ku, .uso_estendido = "emailProtection,clientAuth"});
    // Valid for a year that ended a year ago.
    const Certificado vencido("DR CARLOS EDUARDO NUNES", &ac, {.de = -3 * 365 * kDia, .ate = -365 * kDia, .uso = ku});
    const Certificado sem_email("DR JOAO BATISTA ROCHA", &ac,
                                {.uso = "critical,nonRepudiation", .uso_estendido = "1.3.6.1.5.5.7.3.36"});
    const Certificado so_servidor("servidor.ondaria.local", &ac, {.uso = ku, .uso_estendido = "serverAuth"});
    const Certificado so_cifra("DRA SO CIFRA", &ac, {.uso = "critical,keyEncipherment"});
    const Certificado de_estranha("DRA ANA PAULA FERREIRA LIMA", &ac_estranha, {.uso = ku});
    const Certificado por_intermediaria("DRA MARTA SOUZA", &intermediaria, {.uso = ku});

    const time_t ontem = meio_dia(-1), ha_dois_anos = meio_dia(-2 * 365);
    // The same instant as noon UTC two years ago, written in Brasília time as signing programs here do.
    const std::string dia_pdf = teste::data_pdf(ha_dois_anos).substr(2, 8);
    const std::string pdf_valido = pdf_assinado(valido, {.momento = ontem});
    std::string um_byte = pdf_valido;
    um_byte[um_byte.find("/Catalog") + 1] ^= 1;

    struct Caso {
        const char* nome;
        std::string pdf;
        E estado;
        const char* titular;
        std::string assinado_em;
    } casos[] = {
        {"válido", pdf_valido, E::Confirmada, "DRA ANA PAULA FERREIRA LIMA", data_de(ontem)},
        {"vencido depois de assinar", pdf_assinado(vencido, {.momento = ha_dois_anos}), E::Confirmada,
         "DR CARLOS EDUARDO NUNES", data_de(ha_dois_anos)},
        {"assinado já vencido", pdf_assinado(vencido, {.momento = ontem}), E::AssinanteNaoConfirmado,
         "DR CARLOS EDUARDO NUNES", data_de(ontem)},
        // PAdES keeps the time in the dictionary's /M, not in the signature; a /M of a nested
        // dictionary is not the signature's.
        {"vencido, data em /M", pdf_assinado(vencido, {.M = teste::data_pdf(ha_dois_anos), .sem_atributos = true}),
         E::Confirmada, "DR CARLOS EDUARDO NUNES", data_de(ha_dois_anos)},
        {"vencido, /M com fuso", pdf_assinado(vencido, {.M = "D:" + dia_pdf + "090000-03'00'", .sem_atributos = true}),
         E::Confirmada, "DR CARLOS EDUARDO NUNES", data_de(ha_dois_anos)},
        {"vencido, /M ilegível", pdf_assinado(vencido, {.M = "D:ontem", .sem_atributos = true}),
         E::AssinanteNaoConfirmado, "DR CARLOS EDUARDO NUNES", ""},
        {"vencido, sem data", pdf_assinado(vencido, {.sem_atributos = true}), E::AssinanteNaoConfirmado,
         "DR CARLOS EDUARDO NUNES", ""},
        {"sem uso de e-mail", pdf_assinado(sem_email, {.momento = ontem}), E::Confirmada, "DR JOAO BATISTA ROCHA",
         data_de(ontem)},
        {"certificado de servidor", pdf_assinado(so_servidor, {.momento = ontem}), E::AssinanteNaoConfirmado,
         "servidor.ondaria.local", data_de(ontem)},
        {"chave só de cifra", pdf_assinado(so_cifra, {.momento = ontem}), E::AssinanteNaoConfirmado, "DRA SO CIFRA",
         data_de(ontem)},
        {"autoridade desconhecida", pdf_assinado(de_estranha, {.momento = ontem}), E::AssinanteNaoConfirmado,
         "DRA ANA PAULA FERREIRA LIMA", data_de(ontem)},
        {"intermediária na assinatura", pdf_assinado(por_intermediaria, {.momento = ontem, .cadeia = {&intermediaria}}),
         E::Confirmada, "DRA MARTA SOUZA", data_de(ontem)},
        {"intermediária ausente", pdf_assinado(por_intermediaria, {.momento = ontem}), E::AssinanteNaoConfirmado,
         "DRA MARTA SOUZA", data_de(ontem)},
        {"alterado um byte", um_byte, E::Alterada, "", ""},
    };
    for (const Caso& c : casos) {
        const VerificacaoAssinatura v = VerificaAssinaturaPDF(c.pdf);
        EXPECT_EQ(v.estado, c.estado) << c.nome;
        EXPECT_EQ(v.titular, c.titular) << c.nome;
        EXPECT_EQ(v.assinado_em, c.assinado_em) << c.nome;
    }
    // A subordinate authority trusted on its own vouches for its signers, and for no one else.
    define_certificados_confiaveis(intermediaria.grava(pasta / "intermediaria.pem"));
    EXPECT_EQ(VerificaAssinaturaPDF(pdf_assinado(por_intermediaria, {.momento = ontem})).estado, E::Confirmada);
    EXPECT_EQ(VerificaAssinaturaPDF(pdf_valido).estado, E::AssinanteNaoConfirmado);
    // No trusted authority configured (the default): the intact document is not called altered.
    define_certificados_confiaveis({});
    EXPECT_EQ(VerificaAssinaturaPDF(pdf_valido).estado, E::AssinanteNaoConfirmado);
    fs::remove_all(pasta);
}

// The sentence each verdict shows: who signed and when, and the altered text as it always was.
TEST(AssinaturaPDF, TextoDeCadaVeredito) {
    using E = VerificacaoAssinatura::Estado;
    VerificacaoAssinatura v;
    v.titular = "DRA ANA PAULA FERREIRA LIMA";
    v.valido_de = "01/02/2026";
    v.valido_ate = "01/02/2027";
    v.assinado_em = "14/12/2026";
    struct Caso {
        E estado;
        const char* texto;
    } casos[] = {
        {E::NaoAssinado, "Documento sem assinatura digital."},
        {E::Confirmada,
         "Assinatura digital válida: o documento não foi alterado desde que foi assinado por DRA ANA PAULA "
         "FERREIRA LIMA em 14/12/2026 (certificado válido de 01/02/2026 a 01/02/2027)."},
        {E::AssinanteNaoConfirmado,
         "O documento não foi alterado desde que foi assinado por DRA ANA PAULA FERREIRA LIMA em 14/12/2026, mas "
         "o certificado de quem assinou não pôde ser confirmado por este portal."},
        {E::Alterada, "Assinatura digital inválida: o documento foi alterado ou o certificado não é confiável."},
    };
    for (const Caso& c : casos) {
        v.estado = c.estado;
        EXPECT_EQ(v.texto(), c.texto);
    }
}

}  // namespace
}  // namespace ondaria
