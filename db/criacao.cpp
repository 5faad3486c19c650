/*
 * Locates the folder of SQL scripts and runs them on fb attachments. The folder comes from the
 * ONDARIA_DB_SCRIPTS environment variable, or else from the db folder of the source tree.
 * cria_banco creates a database and runs the schema script that QualBanco selects. carrega_demo
 * runs that database's demo scripts on an attachment that is already open.
 */
#include "db/criacao.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/erros.hpp"
#include "base/fonte.hpp"
#include "base/texto.hpp"

namespace ondaria {

std::string pasta_scripts_banco() {
    // An empty variable counts as unset, so the source tree's folder is used instead.
    if (const char* p = std::getenv("ONDARIA_DB_SCRIPTS"); p && *p) return p;
    return std::string(ONDARIA_SOURCE_DIR) + "/db";
}

std::string script_schema(QualBanco qual) {
    const char* nome = qual == QualBanco::Principal ? "schema_main.sql"
                       : qual == QualBanco::Log     ? "schema_log.sql"
                                                    : "schema_fotos.sql";
    return le_arquivo(pasta_scripts_banco() + "/" + nome);
}

void carrega_demo(fb::Attachment& att, QualBanco qual) {
    const std::string base = qual == QualBanco::Principal ? "demo_main"
                             : qual == QualBanco::Log     ? "demo_log"
                                                          : "demo_fotos";
    // The generated script first, then each area's own additions ("demo_main_<area>.sql"), in
    // name order so that every creation loads the same rows.
    std::vector<std::filesystem::path> scripts;
    std::error_code ec;
    // The error-code overload makes a missing or unreadable folder end the loop without throwing,
    // so no demo script runs.
    for (const auto& e : std::filesystem::directory_iterator(pasta_scripts_banco(), ec)) {
        const std::string nome = e.path().filename().string();
        if (e.path().extension() != ".sql") continue;
        // Both the plain script and prefixed ones match. demo_main.sql and demo_main_estoque.sql
        // match, but demo_mainx.sql does not.
        if (nome == base + ".sql" || nome.rfind(base + "_", 0) == 0) scripts.push_back(e.path());
    }
    // Sorting puts demo_main.sql before demo_main_a.sql, because '.' sorts below '_'.
    std::sort(scripts.begin(), scripts.end());
    for (const auto& caminho : scripts) fb::executa_script(att, le_arquivo(caminho));
}

void cria_banco(const std::string& texto, QualBanco qual, const fb::Credenciais& cred, const std::string& charset) {
    // The database is created first. The schema script then runs on the same attachment, which
    // lives until this function returns.
    auto att = fb::Attachment::create(texto, cred, charset);
    fb::executa_script(*att, script_schema(qual));
}

}  // namespace ondaria
