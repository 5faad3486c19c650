// Every SQL text the program runs against the shared databases must prepare against the schema,
// on UTF8 and on WIN1252 installations alike. The list lives in tests/data/quoted_sql.tsv.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/fonte.hpp"
#include "data/u_classes.hpp"
#include "db/criacao.hpp"
#include "tests/support/banco_teste.hpp"

using namespace ondaria;

namespace {

// One entry of the list: the database the text runs on, the name printed when it fails, and the
// SQL text itself.
struct Texto {
    std::string banco, id, sql;
};

// Splits each line at its first two tabs, so the SQL may hold tabs of its own; "log\tq1\tSELECT 1
// FROM LOG" becomes {"log", "q1", "SELECT 1 FROM LOG"}. Blank lines, lines starting with '#' and
// lines with fewer than two tabs are skipped.
std::vector<Texto> le_lista() {
    std::ifstream in(std::string(ONDARIA_SOURCE_DIR) + "/tests/data/quoted_sql.tsv");
    std::vector<Texto> out;
    std::string linha;
    while (std::getline(in, linha)) {
        if (linha.empty() || linha[0] == '#') continue;
        size_t a = linha.find('\t'), b = linha.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        out.push_back({linha.substr(0, a), linha.substr(a + 1, b - a - 1), linha.substr(b + 1)});
    }
    return out;
}

class ContratoSql : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(ContratoSql, TodosOsTextosPreparam) {
    auto lista = le_lista();
    // A file that cannot be opened gives an empty list, which would otherwise pass with no text
    // checked.
    ASSERT_GT(lista.size(), 100u);
    teste::BancosTeste b(GetParam());
    fb::Attachment principal(b.principal, credenciais_banco());
    fb::Attachment log(b.log, credenciais_banco());
    fb::Attachment fotos(b.fotos, credenciais_banco());
    int falhas = 0;
    for (auto& t : lista) {
        // Only "log" and "fotos" pick their own database; any other name, unknown ones included,
        // prepares on the main one.
        fb::Attachment& att = t.banco == "log" ? log : t.banco == "fotos" ? fotos : principal;
        try {
            att.prepare(t.sql);
        } catch (const std::exception& e) {
            // Failures are counted and reported one by one instead of stopping, so a single run
            // lists every text that does not prepare.
            ++falhas;
            ADD_FAILURE() << t.id << ": " << e.what() << "\n" << t.sql;
        }
    }
    // The entity classes' own variants too (an empty text is an unknown variant).
    for (const ClasseEntidade* c : classes_do_modulo())
        for (int v = 0; v < 100; ++v) {
            std::string sql = c->Get_SQL(v);
            if (sql.empty()) continue;
            // ANEXOS texts are prepared on the photo database, every other class's on the main
            // one.
            fb::Attachment& att = std::string(c->tabela) == "ANEXOS" ? fotos : principal;
            try {
                att.prepare(sql);
            } catch (const std::exception& e) {
                ++falhas;
                ADD_FAILURE() << (*c->tabela ? c->tabela : "RDB$DATABASE") << " variante " << v << ": " << e.what();
            }
        }
    EXPECT_EQ(falhas, 0);
}

INSTANTIATE_TEST_SUITE_P(Charsets, ContratoSql, ::testing::Values("UTF8", "WIN1252"));
