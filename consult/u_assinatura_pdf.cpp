#include "consult/u_assinatura_pdf.hpp"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

using StoreRef = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

/// The trusted store, built once and shared by concurrent checks (OpenSSL locks it); each check
/// holds its own reference, so changing the setting never frees a store in use.
StoreRef store_confiavel() {
    std::lock_guard lk(g_mx);
    if (!g_store_feito) {
        g_store_feito = true;
        g_store = X509_STORE_new();
        std::error_code ec;
        if (g_store && !g_caminho.empty()) {
            if (fs::is_directory(g_caminho, ec)) {
                for (const auto& e : fs::directory_iterator(g_caminho, ec)) {
                    if (!e.is_regular_file(ec)) continue;
                    X509_STORE_load_file(g_store, e.path().c_str());
                }
            } else if (fs::is_regular_file(g_caminho, ec)) {
                X509_STORE_load_file(g_store, g_caminho.c_str());
            }
        }
        ERR_clear_error();
    }
    if (g_store && X509_STORE_up_ref(g_store) == 1) return StoreRef(g_store, &X509_STORE_free);
    return StoreRef(nullptr, &X509_STORE_free);
}

/// dd/mm/yyyy of a broken-down time.
std::string data_tm(const struct tm& tm) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buf;
}

std::string data_asn1(const ASN1_TIME* t) {
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return {};
    return data_tm(tm);
}

/// The signer's name: the certificate's common name (else its organisation). Brazilian personal
/// certificates write "NAME:TAX NUMBER" there; the tax number is nobody's business on a public
/// page, so a trailing ":digits" is dropped.
std::string nome_titular(const X509_NAME* nome) {
    for (const int nid : {NID_commonName, NID_organizationName}) {
        const int i = X509_NAME_get_index_by_NID(nome, nid, -1);
        if (i < 0) continue;
        unsigned char* utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, i)));
        if (n <= 0) {
            OPENSSL_free(utf8);
            continue;
        }
        std::string r(reinterpret_cast<const char*>(utf8), static_cast<size_t>(n));
        OPENSSL_free(utf8);
        const size_t dois_pontos = r.rfind(':');
        if (dois_pontos != std::string::npos && dois_pontos + 1 < r.size() &&
            r.find_first_not_of("0123456789", dois_pontos + 1) == std::string::npos)
            r.erase(dois_pontos);
        while (!r.empty() && r.back() == ' ') r.pop_back();
        if (!r.empty()) return r;
    }
    return {};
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

bool delimitador_pdf(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0' || c == '(' || c == ')' ||
           c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}

/// The text of the signing time the signature dictionary holds in /M ("D:YYYYMMDDHHmmSS..."),
/// looked up only at the dictionary's own level. The dictionary lies inside the signed ranges
/// (all of it but /Contents), so the value cannot be changed without breaking the signature.
std::string data_M_do_dicionario(const std::string& pdf, size_t byterange) {
    // The "<<" that opens the dictionary holding /ByteRange: the first unbalanced one going back.
    int nivel = 0;
    size_t ini = std::string::npos;
    for (size_t i = byterange; i >= 2; --i) {
        if (pdf[i - 1] == '>' && pdf[i - 2] == '>') {
            ++nivel;
            --i;
        } else if (pdf[i - 1] == '<' && pdf[i - 2] == '<') {
            if (nivel == 0) {
                ini = i;
                break;
            }
            --nivel;
            --i;
        }
    }
    if (ini == std::string::npos) return {};
    nivel = 1;
    for (size_t i = ini; i < pdf.size() && nivel > 0;) {
        const char c = pdf[i];
        if (c == '(') {  // a literal string, skipped with its escapes and nested parentheses
            int par = 0;
            for (; i < pdf.size(); ++i) {
                if (pdf[i] == '\\') {
                    ++i;
                } else if (pdf[i] == '(') {
                    ++par;
                } else if (pdf[i] == ')' && --par == 0) {
                    ++i;
                    break;
                }
            }
        } else if (c == '<' && i + 1 < pdf.size() && pdf[i + 1] == '<') {
            ++nivel;
            i += 2;
        } else if (c == '>' && i + 1 < pdf.size() && pdf[i + 1] == '>') {
            --nivel;
            i += 2;
        } else if (c == '<') {  // a hex string (the signature itself)
            const size_t f = pdf.find('>', i);
            i = f == std::string::npos ? pdf.size() : f + 1;
        } else if (c == '/' && nivel == 1 && i + 2 < pdf.size() && pdf[i + 1] == 'M' && delimitador_pdf(pdf[i + 2])) {
            size_t j = i + 2;
            while (j < pdf.size() && (pdf[j] == ' ' || pdf[j] == '\r' || pdf[j] == '\n' || pdf[j] == '\t')) ++j;
            if (j >= pdf.size() || pdf[j] != '(') return {};
            const size_t f = pdf.find(')', j);
            if (f == std::string::npos || f - j > 64) return {};
            return pdf.substr(j + 1, f - j - 1);
        } else {
            ++i;
        }
    }
    return {};
}

/// A PDF date "D:YYYYMMDDHHmmSSOHH'mm'" as a UTC time (missing parts as the format allows).
std::optional<time_t> data_pdf(std::string t) {
    if (t.rfind("D:", 0) == 0) t.erase(0, 2);
    auto campo = [&t](size_t pos, size_t n, int padrao) -> std::optional<int> {
        if (pos >= t.size() || !std::isdigit(static_cast<unsigned char>(t[pos]))) return padrao;
        if (pos + n > t.size()) return std::nullopt;
        int v = 0;
        for (size_t i = pos; i < pos + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    // The year is the one part the format requires.
    if (t.size() < 4 || !std::isdigit(static_cast<unsigned char>(t[0]))) return std::nullopt;
    const auto ano = campo(0, 4, 0), mes = campo(4, 2, 1), dia = campo(6, 2, 1), hora = campo(8, 2, 0),
               min = campo(10, 2, 0), seg = campo(12, 2, 0);
    if (!ano || !mes || !dia || !hora || !min || !seg || *mes < 1 || *mes > 12 || *dia < 1 || *dia > 31 || *hora > 23 ||
        *min > 59 || *seg > 60)
        return std::nullopt;
    struct tm tm {};
    tm.tm_year = *ano - 1900;
    tm.tm_mon = *mes - 1;
    tm.tm_mday = *dia;
    tm.tm_hour = *hora;
    tm.tm_min = *min;
    tm.tm_sec = *seg;
    time_t r = timegm(&tm);
    size_t pos = 14;
    while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos]))) ++pos;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
        const char sinal = t[pos];
        const auto fh = campo(pos + 1, 2, 0);
        const size_t pm = pos + 3 < t.size() && t[pos + 3] == '\'' ? pos + 4 : pos + 3;
        const auto fm = campo(pm, 2, 0);
        if (!fh || !fm) return std::nullopt;
        const long desloc = *fh * 3600L + *fm * 60L;
        r += sinal == '+' ? -desloc : desloc;
    }
    return r;
}

/// The time of signing the signature records: the signingTime signed attribute, else the
/// dictionary's /M (where PAdES signatures keep it).
std::optional<time_t> momento_assinatura(CMS_SignerInfo* si, const std::string& pdf, size_t byterange) {
    const int idx = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    if (idx >= 0) {
        const ASN1_TYPE* v = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, idx), 0);
        if (v && (v->type == V_ASN1_UTCTIME || v->type == V_ASN1_GENERALIZEDTIME)) {
            struct tm tm {};
            if (ASN1_TIME_to_tm(v->value.utctime, &tm) == 1) return timegm(&tm);
        }
        return std::nullopt;
    }
    const std::string m = data_M_do_dicionario(pdf, byterange);
    if (m.empty()) return std::nullopt;
    return data_pdf(m);
}

/// Whether the certificate is one for signing: a key usage, when given, that allows signatures,
/// and an extended key usage, when given, that is not reserved to servers, code, time stamps or
/// revocation answers. Document signing certificates often lack the e-mail usage, so S/MIME's
/// stricter rule does not apply.
bool certificado_de_assinatura(X509* cert) {
    const uint32_t ku = X509_get_key_usage(cert);
    if (ku != UINT32_MAX && !(ku & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION))) return false;
    auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr));
    if (!eku) return X509_get_ext_by_NID(cert, NID_ext_key_usage, -1) < 0;  // present but unreadable: no
    static constexpr const char* kAceitos[] = {
        "2.5.29.37.0",              // any extended key usage
        "1.3.6.1.5.5.7.3.2",        // client authentication (personal identity certificates)
        "1.3.6.1.5.5.7.3.4",        // e-mail protection
        "1.3.6.1.5.5.7.3.36",       // document signing
        "1.3.6.1.4.1.311.10.3.12",  // Microsoft document signing
        "1.2.840.113583.1.1.5",     // Adobe authentic documents trust
    };
    bool ok = false;
    for (int i = 0; i < sk_ASN1_OBJECT_num(eku) && !ok; ++i) {
        char oid[80];
        if (OBJ_obj2txt(oid, sizeof oid, sk_ASN1_OBJECT_value(eku, i), 1) <= 0) continue;
        for (const char* a : kAceitos)
            if (std::strcmp(oid, a) == 0) ok = true;
    }
    EXTENDED_KEY_USAGE_free(eku);
    return ok;
}

/// Whether the signer's certificate chains to a trusted authority at the time of signing (now,
/// when the signature records none), with the other certificates the signature carries as
/// intermediates.
bool assinante_confiavel(X509* cert, CMS_ContentInfo* cms, std::optional<time_t> momento) {
    const StoreRef store = store_confiavel();
    if (!store || !certificado_de_assinatura(cert)) return false;
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    STACK_OF(X509)* outros = CMS_get1_certs(cms);
    bool ok = false;
    if (ctx && X509_STORE_CTX_init(ctx.get(), store.get(), cert, outros) == 1) {
        if (momento) X509_STORE_CTX_set_time(ctx.get(), 0, *momento);
        // Every certificate the installation lists is an anchor of its own: a subordinate
        // authority trusted without its root confirms the signers it issued.
        X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_PARTIAL_CHAIN);
        ok = X509_verify_cert(ctx.get()) == 1;
    }
    sk_X509_pop_free(outros, X509_free);
    ERR_clear_error();
    return ok;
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
    // Who and when, as far as the signature tells.
    std::string quem;
    if (!titular.empty()) quem += " por " + titular;
    if (!assinado_em.empty()) quem += " em " + assinado_em;
    switch (estado) {
        case Estado::NaoAssinado:
            return "Documento sem assinatura digital.";
        case Estado::Confirmada:
            return "Assinatura digital válida: o documento não foi alterado desde que foi assinado" + quem +
                   " (certificado válido de " + valido_de + " a " + valido_ate + ").";
        case Estado::AssinanteNaoConfirmado:
            return "O documento não foi alterado desde que foi assinado" + quem +
                   ", mas o certificado de quem assinou não pôde ser confirmado por este portal.";
        case Estado::Alterada:
            break;
    }
    return "Assinatura digital inválida: o documento foi alterado ou o certificado não é confiável.";
}

VerificacaoAssinatura VerificaAssinaturaPDF(const std::string& pdf) {
    using E = VerificacaoAssinatura::Estado;
    VerificacaoAssinatura r;
    const size_t br = pdf.rfind("/ByteRange");
    if (br == std::string::npos) return r;
    r.estado = E::Alterada;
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
    if (!dados) return r;
    // Integrity alone: the digest of the signed ranges against the signed attributes, and the
    // signature over them by the key of the certificate the signature names. Whether that
    // certificate is to be believed is the next question, answered apart.
    const int ok =
        CMS_verify(cms.get(), nullptr, nullptr, dados.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
    ERR_clear_error();
    if (ok != 1) return r;
    STACK_OF(X509)* assinantes = CMS_get0_signers(cms.get());
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    if (!assinantes || sk_X509_num(assinantes) < 1 || !infos || sk_CMS_SignerInfo_num(infos) < 1) {
        sk_X509_free(assinantes);
        return r;
    }
    X509* cert = sk_X509_value(assinantes, 0);
    const std::optional<time_t> momento = momento_assinatura(sk_CMS_SignerInfo_value(infos, 0), pdf, br);
    r.estado = assinante_confiavel(cert, cms.get(), momento) ? E::Confirmada : E::AssinanteNaoConfirmado;
    r.titular = nome_titular(X509_get_subject_name(cert));
    r.valido_de = data_asn1(X509_get0_notBefore(cert));
    r.valido_ate = data_asn1(X509_get0_notAfter(cert));
    if (momento) {
        struct tm tm {};
        if (localtime_r(&*momento, &tm)) r.assinado_em = data_tm(tm);
    }
    sk_X509_free(assinantes);
    return r;
}

}  // namespace ondaria
