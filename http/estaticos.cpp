#include "http/estaticos.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/erros.hpp"
#include "base/texto.hpp"
#include "http/detalhe.hpp"

namespace fs = std::filesystem;

namespace ondaria {

namespace {
std::string etag_de(const std::string& conteudo) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(conteudo.data(), conteudo.size(), md, &n, EVP_sha256(), nullptr);
    return "\"" + para_hex(std::string_view(reinterpret_cast<const char*>(md), std::min(n, 16u))) + "\"";
}
}  // namespace

std::string tipo_conteudo(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), minuscula);
    static const std::unordered_map<std::string, std::string> kTipos = {
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},
        {".xml", "application/xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".eot", "application/vnd.ms-fontobject"},
        {".pdf", "application/pdf"},
        {".zip", "application/zip"},
        {".7z", "application/x-7z-compressed"},
    };
    auto it = kTipos.find(ext);
    return it == kTipos.end() ? "application/octet-stream" : it->second;
}

// The whole files folder is read at start: it is small, and no request then touches the disk.
void ArquivosEstaticos::carrega(const fs::path& pasta) {
    auto& r = m_arquivos;
    r.clear();
    std::error_code ec;
    if (!fs::is_directory(pasta, ec)) return;
    for (auto it = fs::recursive_directory_iterator(pasta, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string nome = it->path().filename().string();
        if (!nome.empty() && nome[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        ArquivoEstatico a;
        a.conteudo = le_arquivo(it->path());
        a.tipo = tipo_conteudo(it->path());
        a.etag = etag_de(a.conteudo);
        r.emplace("/" + fs::relative(it->path(), pasta).generic_string(), std::move(a));
    }
}

const ArquivoEstatico* ArquivosEstaticos::procura(const std::string& caminho) const {
    const auto it = m_arquivos.find(caminho);
    return it == m_arquivos.end() ? nullptr : &it->second;
}

}  // namespace ondaria
