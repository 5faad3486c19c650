// The check of a stored PDF's digital signature: a PDF signed here with a test certificate,
// against the trusted certificates of the installation.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "consult/u_assinatura_pdf.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

/// A key and a self-signed certificate made for the test.
struct Certificado {
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    explicit Certificado(const char* nome) {
        chave = EVP_RSA_gen(2048);
        cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600);
        X509_set_pubkey(cert, chave);
        X509_NAME* n = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(nome), -1, -1, 0);
        X509_set_issuer_name(cert, n);
        X509_sign(cert, chave, EVP_sha256());
    }
    ~Certificado() {
        X509_free(cert);
        EVP_PKEY_free(chave);
    }
    /// Writes the certificate as PEM (the trusted set of an installation).
    fs::path grava(const fs::path& arq) const {
        FILE* f = std::fopen(arq.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        return arq;
    }
};

/// A PDF whose signature dictionary covers the whole file but the signature itself, signed the
/// way signing programs do (detached CMS over the two byte ranges).
std::string pdf_assinado(const Certificado& c) {
    const std::string inicio =
        "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n2 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite "
        "/SubFilter /adbe.pkcs7.detached /ByteRange [0 ##########a ##########b ##########c] /Contents ";
    const std::string lacuna = "<" + std::string(16384, '0') + ">";
    const std::string fim = " >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    std::string pdf = inicio + lacuna + fim;
    const size_t b = inicio.size(), c2 = b + lacuna.size(), d = pdf.size() - c2;
    auto poe = [&pdf](const std::string& marca, size_t v) {
        std::string t = std::to_string(v);
        t.insert(0, 11 - t.size(), ' ');
        pdf.replace(pdf.find(marca), 11, t);
    };
    poe("##########a", b);
    poe("##########b", c2);
    poe("##########c", d);
    const std::string assinado = pdf.substr(0, b) + pdf.substr(c2);
    BIO* dados = BIO_new_mem_buf(assinado.data(), static_cast<int>(assinado.size()));
    CMS_ContentInfo* cms = CMS_sign(c.cert, c.chave, nullptr, dados, CMS_DETACHED | CMS_BINARY);
    unsigned char* der = nullptr;
    const int n = i2d_CMS_ContentInfo(cms, &der);
    std::string hex;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < n; ++i) {
        hex += kHex[der[i] >> 4];
        hex += kHex[der[i] & 15];
    }
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    BIO_free(dados);
    pdf.replace(b + 1, hex.size(), hex);
    return pdf;
}

TEST(AssinaturaPDF, IntegraAlteradaNaoConfiavelENaoAssinada) {
    const fs::path pasta = fs::path(::testing::TempDir()) / ("certs-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const Certificado medico("DRA ANA PAULA FERREIRA LIMA");
    const Certificado outro("OUTRA AUTORIDADE");
    define_certificados_confiaveis(medico.grava(pasta / "confiavel.pem"));

    const std::string pdf = pdf_assinado(medico);
    const VerificacaoAssinatura ok = VerificaAssinaturaPDF(pdf);
    EXPECT_EQ(ok.estado, VerificacaoAssinatura::Estado::Integra);
    EXPECT_EQ(ok.titular, "CN=DRA ANA PAULA FERREIRA LIMA");
    EXPECT_EQ(ok.valido_de.size(), 10u);
    EXPECT_NE(ok.texto().find("assinado por CN=DRA ANA PAULA FERREIRA LIMA"), std::string::npos);

    using E = VerificacaoAssinatura::Estado;
    std::string um_byte = pdf;
    um_byte[12] ^= 1;  // inside the catalog, a signed range
    EXPECT_EQ(VerificaAssinaturaPDF(um_byte).estado, E::Invalida);
    EXPECT_EQ(VerificaAssinaturaPDF(pdf + "% acrescentado depois\n").estado, E::Invalida);
    EXPECT_EQ(VerificaAssinaturaPDF(pdf_assinado(outro)).estado, E::Invalida);
    EXPECT_EQ(VerificaAssinaturaPDF("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n").estado, E::NaoAssinado);
    EXPECT_EQ(VerificaAssinaturaPDF("%PDF /ByteRange [0 99999999 5 5]").estado, E::Invalida);

    // A folder of trusted certificates works as one file does; none trusted: nothing is intact.
    define_certificados_confiaveis(pasta);
    EXPECT_EQ(VerificaAssinaturaPDF(pdf).estado, E::Integra);
    define_certificados_confiaveis({});
    EXPECT_EQ(VerificaAssinaturaPDF(pdf).estado, E::Invalida);
    fs::remove_all(pasta);
}

}  // namespace
}  // namespace ondaria
