#pragma once
// Reading rendered PDFs back through the poppler and qpdf tools, as a reader would see them.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "data/u_UniClientDataSet.hpp"

namespace ondaria::teste {

/// Standard output of a shell command (and its exit status).
inline std::string roda(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = ::pclose(p);
    if (status) *status = st;
    return out;
}

inline std::string aspas(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

/// The text of a PDF as pdftotext -layout gives it (pages split by form feeds).
inline std::string texto_pdf(const std::filesystem::path& p) {
    return roda("pdftotext -layout " + aspas(p) + " -");
}

struct InfoPdf {
    int paginas = 0;
    double largura = 0, altura = 0;  // points
};

inline InfoPdf info_pdf(const std::filesystem::path& p) {
    InfoPdf i;
    std::string s = roda("pdfinfo " + aspas(p));
    std::smatch m;
    if (std::regex_search(s, m, std::regex(R"(Pages:\s+(\d+))"))) i.paginas = std::stoi(m[1]);
    if (std::regex_search(s, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")))
        i.largura = std::stod(m[1]), i.altura = std::stod(m[2]);
    return i;
}

/// The texts of the QR codes in a picture file, as a phone's reader sees them, in the order
/// zbarimg finds them.
inline std::vector<std::string> qrcodes_imagem(const std::filesystem::path& p) {
    std::vector<std::string> r;
    const std::string s = roda("zbarimg --quiet --raw -Sdisable -Sqrcode.enable " + aspas(p) + " 2>/dev/null");
    size_t ini = 0;
    while (ini < s.size()) {
        size_t fim = s.find('\n', ini);
        if (fim == std::string::npos) fim = s.size();
        if (fim > ini) r.push_back(s.substr(ini, fim - ini));
        ini = fim + 1;
    }
    return r;
}

/// The QR codes printed on one page of a PDF: the page rendered at 300 dpi, then read.
inline std::vector<std::string> qrcodes_pdf(const std::filesystem::path& p, int pagina = 1) {
    const std::filesystem::path png = p.string() + ".p" + std::to_string(pagina);
    const std::string n = std::to_string(pagina);
    roda("pdftoppm -r 300 -gray -singlefile -png -f " + n + " -l " + n + " " + aspas(p) + " " + aspas(png));
    std::filesystem::path arq = png.string() + ".png";
    std::vector<std::string> r = qrcodes_imagem(arq);
    std::error_code ec;
    std::filesystem::remove(arq, ec);
    return r;
}

/// qpdf --check passes.
inline bool estrutura_ok(const std::filesystem::path& p) {
    return roda("qpdf --check " + aspas(p) + " >/dev/null 2>&1 && echo ok") == "ok\n";
}

/// Each text found after the previous one; gives the first missing, or empty when all are in order.
inline std::string fora_de_ordem(const std::string& texto, const std::vector<std::string>& esperados) {
    size_t pos = 0;
    for (auto& e : esperados) {
        size_t a = texto.find(e, pos);
        if (a == std::string::npos) return e;
        pos = a + e.size();
    }
    return {};
}

/// A word of a page with its box (points from the page's top left).
struct Palavra {
    int pagina;
    double x, y;
    std::string texto;
};

inline std::vector<Palavra> palavras_pdf(const std::filesystem::path& p) {
    std::vector<Palavra> r;
    std::string s = roda("pdftotext -bbox " + aspas(p) + " -");
    std::regex re(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
    int pagina = 0;
    for (std::sregex_iterator it(s.begin(), s.end(), re), fim; it != fim; ++it) {
        if ((*it)[0].str().rfind("<page", 0) == 0) {
            ++pagina;
            continue;
        }
        r.push_back({pagina, std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    }
    return r;
}

inline const Palavra* acha(const std::vector<Palavra>& ps, const std::string& t) {
    for (auto& p : ps)
        if (p.texto == t) return &p;
    return nullptr;
}

/// A folder of its own for a test's files, removed with the object.
struct PastaTeste {
    std::filesystem::path caminho;
    PastaTeste() {
        static int seq = 0;
        caminho = std::filesystem::temp_directory_path() /
                  ("ondaria-rel-" + std::to_string(::getpid()) + "-" + std::to_string(++seq));
        std::filesystem::create_directories(caminho);
    }
    ~PastaTeste() {
        if (std::getenv("ONDARIA_MANTEM_PDF")) return;
        std::error_code ec;
        std::filesystem::remove_all(caminho, ec);
    }
};

/// Decodes base64 (test pictures).
inline std::string de_base64(const std::string& in) {
    static const std::string tab = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buf = 0;
    int bits = 0;
    for (char c : in) {
        size_t v = tab.find(c);
        if (v == std::string::npos) break;
        buf = (buf << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buf >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace ondaria::teste
