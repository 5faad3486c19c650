#include "consult/u_assinatura_pdf.hpp"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ondaria {

namespace fs = std::filesystem;

namespace {

std::mutex g_mx;
fs::path g_caminho;
X509_STORE* g_store = nullptr;  // built on first use from g_caminho
bool g_store_feito = false;

/// The trusted store, built once; the store is shared by concurrent checks (OpenSSL locks it).
X509_STORE* store_confiavel() {
    std::lock_guard lk(g_mx);
    if (g_store_feito) return g_store;
    g_store_feito = true;
    g_store = X509_STORE_new();
    if (!g_store || g_caminho.empty()) return g_store;
    std::error_code ec;
    if (fs::is_directory(g_caminho, ec)) {
        for (const auto& e : fs::directory_iterator(g_caminho, ec)) {
            if (!e.is_regular_file(ec)) continue;
            X509_STORE_load_file(g_store, e.path().c_str());
        }
    } else if (fs::is_regular_file(g_caminho, ec)) {
        X509_STORE_load_file(g_store, g_caminho.c_str());
    }
    ERR_clear_error();
    return g_store;
}

std::string data_asn1(const ASN1_TIME* t) {
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return {};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buf;
}

std::string nome_x509(const X509_NAME* nome) {
    BIO* b = BIO_new(BIO_s_mem());
    if (!b) return {};
    X509_NAME_print_ex(b, nome, 0, (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_SEP_COMMA_PLUS);
    char* p = nullptr;
    const long n = BIO_get_mem_data(b, &p);
    std::string r(p, static_cast<size_t>(n > 0 ? n : 0));
    BIO_free(b);
    return r;
}

std::optional<long long> numero(const std::string& s, size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\r' || s[pos] == '\n' || s[pos] == '\t')) ++pos;
    long long v = 0;
    const auto [fim, erro] = std::from_chars(s.data() + pos, s.data() + s.size(), v);
    if (erro != std::errc{} || v < 0) return std::nullopt;
    pos = static_cast<size_t>(fim - s.data());
    return v;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void define_certificados_confiaveis(fs::path caminho) {
    std::lock_guard lk(g_mx);
    g_caminho = std::move(caminho);
    if (g_store) X509_STORE_free(g_store);
    g_store = nullptr;
    g_store_feito = false;
}

std::string VerificacaoAssinatura::texto() const {
    switch (estado) {
        case Estado::NaoAssinado:
            return "Documento sem assinatura digital.";
        case Estado::Integra:
            return "Assinatura digital íntegra, assinado por " + titular + " (certificado válido de " + valido_de +
                   " a " + valido_ate + ").";
        case Estado::Invalida:
            break;
    }
    return "Assinatura digital inválida: o documento foi alterado ou o certificado não é confiável.";
}

VerificacaoAssinatura VerificaAssinaturaPDF(const std::string& pdf) {
    using E = VerificacaoAssinatura::Estado;
    VerificacaoAssinatura r;
    const size_t br = pdf.rfind("/ByteRange");
    if (br == std::string::npos) return r;
    r.estado = E::Invalida;
    size_t pos = pdf.find('[', br);
    if (pos == std::string::npos || pos > br + 32) return r;
    ++pos;
    long long v[4];
    for (auto& x : v) {
        auto n = numero(pdf, pos);
        if (!n) return r;
        x = *n;
    }
    // The signed ranges must cover the whole file but the signature itself: anything added after
    // signing, or a gap elsewhere, counts as an alteration.
    const long long tam = static_cast<long long>(pdf.size());
    if (v[0] != 0 || v[1] <= 0 || v[2] <= v[1] + 1 || v[3] < 0 || v[2] + v[3] != tam) return r;
    const std::string_view lacuna(pdf.data() + v[1], static_cast<size_t>(v[2] - v[1]));
    if (lacuna.front() != '<' || lacuna.back() != '>') return r;
    std::vector<unsigned char> der;
    der.reserve(lacuna.size() / 2);
    for (size_t i = 1; i + 1 < lacuna.size(); i += 2) {
        const int a = hex(lacuna[i]), b = hex(lacuna[i + 1]);
        if (a < 0 || b < 0) break;
        der.push_back(static_cast<unsigned char>(a * 16 + b));
    }
    const unsigned char* p = der.data();
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())), &CMS_ContentInfo_free);
    if (!cms) {
        ERR_clear_error();
        return r;
    }
    std::string assinado;
    assinado.reserve(static_cast<size_t>(v[1] + v[3]));
    assinado.append(pdf, 0, static_cast<size_t>(v[1]));
    assinado.append(pdf, static_cast<size_t>(v[2]), static_cast<size_t>(v[3]));
    std::unique_ptr<BIO, decltype(&BIO_free)> dados(BIO_new_mem_buf(assinado.data(), static_cast<int>(assinado.size())),
                                                    &BIO_free);
    X509_STORE* store = store_confiavel();
    if (!dados || !store) return r;
    const int ok = CMS_verify(cms.get(), nullptr, store, dados.get(), nullptr, CMS_BINARY);
    ERR_clear_error();
    if (ok != 1) return r;
    STACK_OF(X509)* assinantes = CMS_get0_signers(cms.get());
    if (!assinantes || sk_X509_num(assinantes) < 1) {
        sk_X509_free(assinantes);
        return r;
    }
    X509* cert = sk_X509_value(assinantes, 0);
    r.estado = E::Integra;
    r.titular = nome_x509(X509_get_subject_name(cert));
    r.valido_de = data_asn1(X509_get0_notBefore(cert));
    r.valido_ate = data_asn1(X509_get0_notAfter(cert));
    sk_X509_free(assinantes);
    return r;
}

}  // namespace ondaria
