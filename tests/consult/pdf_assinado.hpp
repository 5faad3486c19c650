#pragma once
// Certificates and signed PDFs made in the test with OpenSSL: a self-signed certificate or one
// issued by a test authority, and a PDF signed the way signing programs sign (a detached CMS
// over the byte ranges around the signature).

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondaria::teste {

inline constexpr long kDia = 24L * 3600;

/// What a test certificate says of itself; validity in seconds from now.
struct PerfilCertificado {
    long de = -kDia;
    long ate = 365 * kDia;
    bool autoridade = false;
    /// Key usage and extended key usage in OpenSSL's configuration syntax; empty: no extension.
    std::string uso;
    std::string uso_estendido;
    bool rsa = false;  // an RSA key instead of a (quicker) P-256 one
};

/// A key and its certificate: self-signed, or issued by another test certificate.
struct Certificado {
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;

    explicit Certificado(const char* nome, const Certificado* emissor = nullptr, PerfilCertificado p = {.rsa = true}) {
        static long serial = 1;
        chave = p.rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
        cert = X509_new();
        X509_set_version(cert, X509_VERSION_3);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert), p.de);
        X509_gmtime_adj(X509_getm_notAfter(cert), p.ate);
        X509_set_pubkey(cert, chave);
        X509_NAME* n = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(nome), -1, -1, 0);
        X509_set_issuer_name(cert, emissor ? X509_get_subject_name(emissor->cert) : n);
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, emissor ? emissor->cert : cert, cert, nullptr, nullptr, 0);
        auto extensao = [&](int nid, const std::string& valor) {
            if (valor.empty()) return;
            X509_EXTENSION* e = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, valor.c_str());
            X509_add_ext(cert, e, -1);
            X509_EXTENSION_free(e);
        };
        if (p.autoridade) {
            extensao(NID_basic_constraints, "critical,CA:TRUE");
            extensao(NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            extensao(NID_key_usage, p.uso);
            extensao(NID_ext_key_usage, p.uso_estendido);
        }
        X509_sign(cert, emissor ? emissor->chave : chave, EVP_sha256());
    }
    Certificado(const Certificado&) = delete;
    Certificado& operator=(const Certificado&) = delete;
    ~Certificado() {
        X509_free(cert);
        EVP_PKEY_free(chave);
    }
    /// Writes the certificate as PEM (the trusted set of an installation).
    std::filesystem::path grava(const std::filesystem::path& arq) const {
        FILE* f = std::fopen(arq.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        return arq;
    }
};

/// How a test PDF is signed.
struct ComoAssina {
    /// The signingTime signed attribute; none: OpenSSL writes the present time.
    std::optional<time_t> momento;
    /// Intermediate certificates carried in the signature.
    std::vector<const Certificado*> cadeia;
    /// The signature dictionary's /M text ("D:..."), when not empty.
    std::string M;
    /// A signature without signed attributes (no signingTime, no messageDigest).
    bool sem_atributos = false;
};

/// A PDF whose signature dictionary covers the whole file but the signature itself.
inline std::string pdf_assinado(const Certificado& c, const ComoAssina& como = {}) {
    const std::string m = como.M.empty() ? std::string() : "/M (" + como.M + ") ";
    const std::string inicio =
        "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n2 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite "
        "/SubFilter /adbe.pkcs7.detached /Prop_Build << /App << /Name /Teste /M (nao e esta) >> >> " +
        m + "/ByteRange [0 ##########a ##########b ##########c] /Contents ";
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
    STACK_OF(X509)* cadeia = sk_X509_new_null();
    for (const Certificado* i : como.cadeia) sk_X509_push(cadeia, i->cert);
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | (como.sem_atributos ? CMS_NOATTR : 0u);
    CMS_ContentInfo* cms = CMS_sign(c.cert, c.chave, cadeia, nullptr, flags);
    if (como.momento && !como.sem_atributos) {
        CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
        ASN1_UTCTIME* t = ASN1_UTCTIME_set(nullptr, *como.momento);
        CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, V_ASN1_UTCTIME, t, -1);
        ASN1_UTCTIME_free(t);
    }
    CMS_final(cms, dados, nullptr, flags);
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
    sk_X509_free(cadeia);
    BIO_free(dados);
    pdf.replace(b + 1, hex.size(), hex);
    return pdf;
}

/// A PDF date of a UTC time, as signing programs write /M.
inline std::string data_pdf(time_t t) {
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%S+00'00'", &tm);
    return buf;
}

}  // namespace ondaria::teste
