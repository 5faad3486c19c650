// SQL text: named parameters to positional markers, and scripts of statements.

#include <cstring>
#include <map>

#include "base/texto.hpp"
#include "data/fb.hpp"
#include "data/fb_detalhe.hpp"

namespace ondaria::fb {

// Copies the text in one pass, turning each :name into ? and adding the upper-cased name to nomes,
// one entry per marker in order, so a name used twice appears twice. Quoted text and comments are
// copied untouched, so a colon inside them is kept: "a = :id AND b = ':x'" gives "a = ? AND b =
// ':x'" with nomes {"ID"}.
SqlPosicional converte_parametros(const std::string& sql) {
    SqlPosicional r;
    r.sql.reserve(sql.size());
    size_t i = 0, n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote inside a quoted text stands for the quote itself and does
                    // not end it.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote copies the rest of the text; i then passes n and the loop ends.
            r.sql.append(sql, i, (j < n ? j + 1 : n) - i);
            i = j + 1;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            if (j == std::string::npos) j = n;
            r.sql.append(sql, i, j - i);
            i = j;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            j = (j == std::string::npos) ? n : j + 2;
            r.sql.append(sql, i, j - i);
            i = j;
            continue;
        }
        // A colon not followed by a letter or underscore, as in "::" or ":1", is copied as it is.
        if (c == ':' && i + 1 < n && (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
            size_t j = i + 1;
            while (j < n && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' || sql[j] == '$')) ++j;
            std::string nome = sql.substr(i + 1, j - i - 1);
            r.nomes.push_back(maiusculas(nome));
            r.sql += '?';
            i = j;
            continue;
        }
        r.sql += c;
        ++i;
    }
    return r;
}

// ---------------------------------------------------------------- scripts

void executa(Attachment& att, const std::string& sql, const Params& p) {
    // Runs one statement with bound parameters in a transaction of its own, committed only after
    // the cursor is closed.
    Transaction tr(att);
    auto& st = att.prepare(sql);
    st.bind(p);
    st.execute(tr);
    st.close_cursor();
    tr.commit();
}

// Splits the script at the current terminator outside quotes and comments, which are dropped, and
// runs each piece through flush; a last piece without a terminator still runs.
void executa_script(Attachment& att, const std::string& script) {
    std::string term = ";";
    std::string atual;
    // Data statements share one transaction; definitions are committed one by one, since
    // later statements need them.
    std::unique_ptr<Transaction> dados;
    auto fecha_dados = [&] {
        if (dados) dados->commit();
        dados.reset();
    };
    auto flush = [&](std::string stmt) {
        size_t a = stmt.find_first_not_of(" \t\r\n");
        if (a == std::string::npos) return;
        size_t b = stmt.find_last_not_of(" \t\r\n");
        stmt = stmt.substr(a, b - a + 1);
        const std::string up = maiusculas(stmt);
        // With ";" as terminator, "SET TERM ^ ;" reaches flush as "SET TERM ^", and "^" is the
        // terminator from then on.
        if (up.rfind("SET TERM", 0) == 0) {
            std::string t = stmt.substr(8);
            size_t x = t.find_first_not_of(" \t");
            size_t y = t.find_last_not_of(" \t");
            term = t.substr(x, y - x + 1);
            return;
        }
        if (up == "COMMIT" || up == "COMMIT WORK") {
            fecha_dados();
            return;
        }
        bool dml = up.rfind("INSERT", 0) == 0 || up.rfind("UPDATE", 0) == 0 || up.rfind("DELETE", 0) == 0 ||
                   up.rfind("MERGE", 0) == 0 || up.rfind("EXECUTE BLOCK", 0) == 0 ||
                   up.rfind("UPDATE OR INSERT", 0) == 0;
        if (dml) {
            // The shared transaction opens at the first data statement and stays open across the
            // next ones until a COMMIT, a definition or the end of the script.
            if (!dados) dados = std::make_unique<Transaction>(att);
            att.execute_immediate(*dados, stmt);
            return;
        }
        // Pending data is committed first, so the definition runs after it; the definition is then
        // committed on its own.
        fecha_dados();
        Transaction tr(att);
        att.execute_immediate(tr, stmt);
        tr.commit();
    };
    size_t i = 0, n = script.size();
    while (i < n) {
        char c = script[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n && script[j] != c) ++j;
            atual.append(script, i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            size_t j = script.find('\n', i);
            i = (j == std::string::npos) ? n : j;
            continue;
        }
        if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            size_t j = script.find("*/", i + 2);
            i = (j == std::string::npos) ? n : j + 2;
            continue;
        }
        // "SET TERM x y" ends with the current terminator; catch it before splitting.
        if (script.compare(i, term.size(), term) == 0) {
            flush(atual);
            atual.clear();
            i += term.size();
            continue;
        }
        atual += c;
        ++i;
    }
    flush(atual);
    // Commits data statements still pending at the end of the script.
    fecha_dados();
}

}  // namespace ondaria::fb
