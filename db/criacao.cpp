#include "db/criacao.hpp"

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <sstream>

#include "data/erros.hpp"

namespace ondaria {

std::string pasta_scripts_banco() {
    if (const char* p = std::getenv("ONDARIA_DB_SCRIPTS"); p && *p) return p;
    return std::string(ONDARIA_SOURCE_DIR) + "/db";
}

std::string le_arquivo(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    if (!in) throw InternalError("não foi possível ler " + caminho);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string script_schema(QualBanco qual) {
    const char* nome = qual == QualBanco::Principal ? "schema_main.sql"
                       : qual == QualBanco::Log     ? "schema_log.sql"
                                                    : "schema_fotos.sql";
    return le_arquivo(pasta_scripts_banco() + "/" + nome);
}

void carrega_demo(fb::Attachment& att, QualBanco qual) {
    const char* nome = qual == QualBanco::Principal ? "demo_main.sql"
                       : qual == QualBanco::Log     ? "demo_log.sql"
                                                    : "demo_fotos.sql";
    std::string caminho = pasta_scripts_banco() + "/" + nome;
    std::ifstream teste(caminho);
    if (!teste) return;
    fb::executa_script(att, le_arquivo(caminho));
}

void cria_banco(const std::string& texto, QualBanco qual, const fb::Credenciais& cred, const std::string& charset) {
    auto att = fb::Attachment::create(texto, cred, charset);
    fb::executa_script(*att, script_schema(qual));
}

}  // namespace ondaria
