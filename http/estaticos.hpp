#pragma once
// The files folder served as is (style sheets, scripts, pictures): read whole at start, so that
// no request touches the disk; each file with its content type, a validator and, for text that
// shrinks, its gzip and brotli forms made once (kept in a cache folder between starts).

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ondaria {

struct ArquivoEstatico {
    std::string conteudo;
    std::string tipo;
    std::string etag;
    /// The content compressed, when that saves enough to be worth it (empty otherwise).
    std::string gzip, brotli;
};

/// One representation of a file: its bytes, its Content-Encoding ("" for none) and its validator.
struct FormaEstatica {
    std::string_view corpo;
    std::string_view codificacao;
    std::string etag;
};

class ArquivosEstaticos {
public:
    /// Reads every file under the folder (names starting with a dot are left out) and makes the
    /// compressed forms; with a cache folder they are read from there when an earlier start made
    /// them, and written there otherwise.
    void carrega(const std::filesystem::path& pasta, const std::filesystem::path& cache = {});
    /// The file at a decoded path ("/css/x.css"), nullptr when there is none.
    const ArquivoEstatico* procura(const std::string& caminho) const;

private:
    std::unordered_map<std::string, ArquivoEstatico> m_arquivos;
};

/// The form of a file to send for a request's Accept-Encoding: brotli, else gzip, else as is.
FormaEstatica forma_aceita(const ArquivoEstatico& a, std::string_view accept_encoding);
/// Whether a validator list of If-None-Match names this ETag (or is "*").
bool etag_confere(std::string_view if_none_match, std::string_view etag);
/// A short version of a file's content for its address ("?v=..."): it changes when the file does.
std::string versao_arquivo(const std::filesystem::path& p);

/// The content type a file name's extension tells.
std::string tipo_conteudo(const std::filesystem::path& p);

}  // namespace ondaria
