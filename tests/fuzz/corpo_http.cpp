// What handlers decode of a request: a multipart body under its Content-Type (the first line of
// the input), the same bytes as an url-encoded form and the first line as a Cookie header.
#include "http/detalhe.hpp"
#include "http/requisicao.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace ondaria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    const std::string entrada = fuzz::texto(dados, n);
    const size_t quebra = entrada.find('\n');
    const std::string_view tipo = std::string_view(entrada).substr(0, quebra);
    const std::string_view corpo =
        quebra == std::string::npos ? std::string_view{} : std::string_view(entrada).substr(quebra + 1);

    Parametros campos;
    std::vector<ArquivoEnviado> arquivos;
    if (le_multipart(tipo, corpo, campos, arquivos)) {
        for (const ArquivoEnviado& a : arquivos) {
            // A file's name never carries a folder, whatever the browser sent.
            fuzz::exige(a.nome.find_first_of("/\\") == std::string::npos, "nome de arquivo com pasta");
            fuzz::exige(corpo.find(a.conteudo) != std::string_view::npos, "conteúdo que não está no corpo");
        }
        for (const auto& [nome, valor] : campos.todos())
            fuzz::exige(corpo.find(valor) != std::string_view::npos, "campo que não está no corpo");
    }

    const Parametros form = Parametros::de_urlencoded(corpo);
    size_t total = 0;
    for (const auto& [nome, valor] : form.todos()) total += nome.size() + valor.size();
    fuzz::exige(total <= corpo.size(), "a forma decodificada é maior que o corpo");

    const auto cookie = detalhe::le_cookie({{"Cookie", std::string(tipo)}}, "ondaria");
    if (cookie) fuzz::exige(tipo.find(*cookie) != std::string_view::npos, "cookie que não está no cabeçalho");
    return 0;
}
