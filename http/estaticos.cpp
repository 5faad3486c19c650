/*
 * Loads a folder of static files into memory and chooses which form of a file to send. carrega
 * reads each file once and gives it a content type and an ETag from its SHA-256. For compressible
 * types of at least 1024 bytes, it adds gzip and Brotli forms, taken from or written to a cache
 * folder named by the ETag, and then deletes cache files that no loaded file uses. On a request,
 * procura finds the file by path, forma_aceita picks a form from Accept-Encoding together with an
 * ETag of that form's own, and etag_confere matches If-None-Match against it.
 */
#include "http/estaticos.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <unordered_set>

#include "base/erros.hpp"
#include "base/texto.hpp"

namespace fs = std::filesystem;

namespace ondaria {

namespace {

// Hex of the first `bytes` bytes of the 32-byte digest, so 16 gives 32 hex characters and 6 gives
// 12.
std::string sha256_hex(const std::string& conteudo, unsigned int bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(conteudo.data(), conteudo.size(), md, &n, EVP_sha256(), nullptr);
    return para_hex(std::string_view(reinterpret_cast<const char*>(md), std::min(bytes, n)));
}

std::string etag_de(const std::string& conteudo) {
    // The quotes are stripped again wherever the ETag serves as a cache file name.
    return "\"" + sha256_hex(conteudo, 16) + "\"";
}

// Below this a file goes as it is: the saving would not pay for the work.
constexpr size_t kMinimoComprimir = 1024;

// Any text/ type, and any type naming javascript, json or xml. So image/svg+xml and
// application/json qualify, and image/png does not.
bool comprimivel(const std::string& tipo) {
    return tipo.rfind("text/", 0) == 0 || tipo.find("javascript") != std::string::npos ||
           tipo.find("json") != std::string::npos || tipo.find("xml") != std::string::npos;
}

std::string gzip(const std::string& dados) {
    z_stream z{};
    // 15 + 16: a gzip wrapper, not zlib's own.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound plus slack lets a single deflate call with Z_FINISH complete. Any other outcome
    // yields an empty result, which the caller treats as no form.
    std::string out(deflateBound(&z, dados.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const size_t n = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return {};
    out.resize(n);
    return out;
}

std::string brotli(const std::string& dados) {
    // n starts as the buffer size and is replaced with the bytes actually written. A bound of 0
    // means the input is too large to bound.
    size_t n = BrotliEncoderMaxCompressedSize(dados.size());
    if (n == 0) return {};
    std::string out(n, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, dados.size(),
                               reinterpret_cast<const uint8_t*>(dados.data()), &n,
                               reinterpret_cast<uint8_t*>(out.data())))
        return {};
    out.resize(n);
    return out;
}

/// A compressed form from the cache folder, or made now and left there for the next start.
/// The name is the content's digest, so a changed file never meets an old form.
std::string forma_comprimida(const std::string& conteudo, const std::string& etag, const fs::path& cache,
                             const char* extensao, std::string (*comprime)(const std::string&)) {
    const std::string chave = etag.substr(1, etag.size() - 2);
    std::error_code ec;
    if (!cache.empty()) {
        const fs::path arq = cache / (chave + extensao);
        if (fs::is_regular_file(arq, ec)) {
            try {
                // A cached form is returned as it is, without the saving check below.
                return le_arquivo(arq);
            } catch (const InternalError&) {
                // Unreadable: made again below.
            }
        }
    }
    std::string r = comprime(conteudo);
    // Kept only when it saves a tenth at least.
    if (r.empty() || r.size() * 10 > conteudo.size() * 9) r.clear();
    if (!cache.empty() && !r.empty()) {
        // Written under a name of its own and renamed: a reader never sees half a file.
        fs::create_directories(cache, ec);
        const fs::path tmp = cache / (chave + extensao + "." + std::to_string(std::random_device{}()));
        {
            std::ofstream out(tmp, std::ios::binary);
            out.write(r.data(), static_cast<std::streamsize>(r.size()));
            // A failed write sets ec, so the temporary file is removed instead of renamed.
            if (!out) ec = std::make_error_code(std::errc::io_error);
        }
        if (!ec) fs::rename(tmp, cache / (chave + extensao), ec);
        if (ec) fs::remove(tmp, ec);
    }
    return r;
}

}  // namespace

std::string tipo_conteudo(const fs::path& p) {
    std::string ext = p.extension().string();
    // Lower-cased first, so ".PNG" finds image/png. An unknown or missing extension gives
    // application/octet-stream.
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

std::string versao_arquivo(const fs::path& p) {
    // Reads the file from disk on each call and gives 12 hex characters of its SHA-256.
    return sha256_hex(le_arquivo(p), 6);
}

// The whole files folder is read at start: it is small, and no request then touches the disk.
void ArquivosEstaticos::carrega(const fs::path& pasta, const fs::path& cache) {
    auto& r = m_arquivos;
    // Cleared first, so a missing folder leaves the set empty.
    r.clear();
    std::error_code ec;
    if (!fs::is_directory(pasta, ec)) return;
    for (auto it = fs::recursive_directory_iterator(pasta, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string nome = it->path().filename().string();
        // Hidden entries are skipped. For a hidden folder, disable_recursion_pending also keeps
        // the iterator out of its contents.
        if (!nome.empty() && nome[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        ArquivoEstatico a;
        a.conteudo = le_arquivo(it->path());
        a.tipo = tipo_conteudo(it->path());
        a.etag = etag_de(a.conteudo);
        if (a.conteudo.size() >= kMinimoComprimir && comprimivel(a.tipo)) {
            a.gzip = forma_comprimida(a.conteudo, a.etag, cache, ".gz", gzip);
            a.brotli = forma_comprimida(a.conteudo, a.etag, cache, ".br", brotli);
        }
        // The key is "/" plus the relative path with forward slashes, such as "/css/site.css";
        // procura looks files up by this key.
        r.emplace("/" + fs::relative(it->path(), pasta).generic_string(), std::move(a));
    }
    // Forms of files that changed or went away since an earlier start are of no further use.
    if (cache.empty() || !fs::is_directory(cache, ec)) return;
    // Only forms that exist are listed, since an empty form was never written to the cache.
    std::unordered_set<std::string> atuais;
    for (const auto& [caminho, a] : r) {
        const std::string chave = a.etag.substr(1, a.etag.size() - 2);
        if (!a.gzip.empty()) atuais.insert(chave + ".gz");
        if (!a.brotli.empty()) atuais.insert(chave + ".br");
    }
    for (const auto& e : fs::directory_iterator(cache, ec)) {
        std::error_code ec_item;
        // Any other regular file is deleted, leftover temporary names included. Errors are ignored
        // per entry.
        if (e.is_regular_file(ec_item) && !atuais.contains(e.path().filename().string())) fs::remove(e.path(), ec_item);
    }
}

const ArquivoEstatico* ArquivosEstaticos::procura(const std::string& caminho) const {
    const auto it = m_arquivos.find(caminho);
    // The pointer stays valid until the next carrega, which clears the map.
    return it == m_arquivos.end() ? nullptr : &it->second;
}

FormaEstatica forma_aceita(const ArquivoEstatico& a, std::string_view accept_encoding) {
    // The quality each coding is given: a coding not named takes that of "*", if any.
    double q_br = -1, q_gzip = -1, q_todos = 0;
    std::string_view resto = accept_encoding;
    while (!resto.empty()) {
        const size_t virgula = resto.find(',');
        std::string_view item = resto.substr(0, virgula);
        resto = virgula == std::string_view::npos ? std::string_view() : resto.substr(virgula + 1);
        double q = 1;
        if (const size_t pv = item.find(';'); pv != std::string_view::npos) {
            std::string_view param = aparado(item.substr(pv + 1));
            item = item.substr(0, pv);
            // Only a q= parameter with a value sets the quality. An unreadable number counts as 0,
            // which refuses the coding.
            if (param.size() > 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
                try {
                    q = std::stod(std::string(param.substr(2)));
                } catch (...) {
                    q = 0;
                }
            }
        }
        const std::string_view nome = aparado(item);
        if (iguais_sem_caixa(nome, "br"))
            q_br = q;
        else if (iguais_sem_caixa(nome, "gzip") || iguais_sem_caixa(nome, "x-gzip"))
            q_gzip = q;
        else if (nome == "*")
            q_todos = q;
    }
    if (q_br < 0) q_br = q_todos;
    if (q_gzip < 0) q_gzip = q_todos;
    // The suffix goes inside the quotes, so each form has an ETag of its own, for example "abc"
    // becoming "abc-br".
    const auto com_sufixo = [&](std::string_view sufixo) {
        return a.etag.substr(0, a.etag.size() - 1) + std::string(sufixo) + "\"";
    };
    // Brotli wins ties. With "gzip;q=1, br;q=0.5", gzip is sent when the file has a gzip form.
    if (!a.brotli.empty() && q_br > 0 && q_br >= q_gzip) return {a.brotli, "br", com_sufixo("-br")};
    if (!a.gzip.empty() && q_gzip > 0) return {a.gzip, "gzip", com_sufixo("-gz")};
    // Reached when Brotli lost to gzip but the file has no gzip form.
    if (!a.brotli.empty() && q_br > 0) return {a.brotli, "br", com_sufixo("-br")};
    return {a.conteudo, "", a.etag};
}

bool etag_confere(std::string_view if_none_match, std::string_view etag) {
    std::string_view resto = if_none_match;
    while (!resto.empty()) {
        const size_t virgula = resto.find(',');
        std::string_view item = aparado(resto.substr(0, virgula));
        resto = virgula == std::string_view::npos ? std::string_view() : resto.substr(virgula + 1);
        // A weak validator matches too: the comparison for a GET's If-None-Match is the weak one.
        if (item.substr(0, 2) == "W/") item.remove_prefix(2);
        // "*" matches any ETag. For example, If-None-Match W/"abc-br" matches the ETag "abc-br"
        // once the W/ prefix is removed.
        if (item == "*" || item == etag) return true;
    }
    return false;
}

}  // namespace ondaria
