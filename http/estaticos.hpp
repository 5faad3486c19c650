#pragma once
// The files folder served as is (style sheets, scripts, pictures): read whole at start, so that
// no request touches the disk; each file with its content type and a validator.

#include <filesystem>
#include <string>
#include <unordered_map>

namespace ondaria {

struct ArquivoEstatico {
    std::string conteudo;
    std::string tipo;
    std::string etag;
};

class ArquivosEstaticos {
public:
    /// Reads every file under the folder (names starting with a dot are left out).
    void carrega(const std::filesystem::path& pasta);
    /// The file at a decoded path ("/css/x.css"), nullptr when there is none.
    const ArquivoEstatico* procura(const std::string& caminho) const;

private:
    std::unordered_map<std::string, ArquivoEstatico> m_arquivos;
};

/// The content type a file name's extension tells.
std::string tipo_conteudo(const std::filesystem::path& p);

}  // namespace ondaria
