// The Firebird layer on real embedded databases: parameters, types, character sets.
#include "data/fb.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "data/u_dm.hpp"
#include "tests/support/banco_teste.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

// Each instance creates a new database file in its own temporary folder and attaches to it with
// the character set given. The folder name joins the process id and a counter, so two instances in
// one process never share a folder: the second instance in process 4321 uses "ondaria-fb-4321-2".
struct BancoVazio {
    explicit BancoVazio(const std::string& charset) {
        static int seq = 0;
        pasta = (fs::temp_directory_path() / ("ondaria-fb-" + std::to_string(::getpid()) + "-" + std::to_string(++seq)))
                    .string();
        fs::create_directories(pasta);
        att = fb::Attachment::create(pasta + "/t.fdb", credenciais_banco(), charset);
    }
    ~BancoVazio() {
        // The attachment is released before the folder is removed, so the database is detached
        // before its file is deleted.
        att.reset();
        fs::remove_all(pasta);
    }
    std::string pasta;
    std::unique_ptr<fb::Attachment> att;
};

}  // namespace

// Named parameters become "?" markers, with one name per marker in the order they appear. Text
// inside single quotes, double-quoted identifiers and "--" comments is left as it is. The second
// case shows that names come out upper-cased (":a" gives "A") and that a repeated name is listed
// again. In the last case the doubled quote keeps ":x" inside the literal, so no name is found.
TEST(Parametros, NomesViramMarcadores) {
    struct Caso {
        const char* sql;
        const char* esperado;
        std::vector<std::string> nomes;
    } casos[] = {
        {"SELECT * FROM PK WHERE TABELA = :TABELA", "SELECT * FROM PK WHERE TABELA = ?", {"TABELA"}},
        {"UPDATE X SET A = :a, B = ':nao' WHERE C = :A", "UPDATE X SET A = ?, B = ':nao' WHERE C = ?", {"A", "A"}},
        {"SELECT \":Q\" FROM T -- :comentario\nWHERE X=:X", "SELECT \":Q\" FROM T -- :comentario\nWHERE X=?", {"X"}},
        {"SELECT 'it''s :x' FROM T", "SELECT 'it''s :x' FROM T", {}},
    };
    for (auto& c : casos) {
        auto r = fb::converte_parametros(c.sql);
        EXPECT_EQ(r.sql, c.esperado);
        EXPECT_EQ(r.nomes, c.nomes);
    }
}

// One row fills every column type and a second row sets only I. Both rows are read back through
// the same statement to check each type's round trip.
TEST(Firebird, TiposIdaEVolta) {
    BancoVazio b("UTF8");
    teste::executa(*b.att,
                   "CREATE TABLE T (I INTEGER, BI BIGINT, N NUMERIC(15,2), D DOUBLE PRECISION, DT DATE, HR TIME, "
                   "TS TIMESTAMP, V VARCHAR(20), C CHAR(5), M BLOB SUB_TYPE 1, BL BLOB SUB_TYPE 0, BO BOOLEAN)");
    std::string binario("\x89PNG\0\x01\xff", 7);
    std::string longo(70000, 'x');
    Params p;
    p.set("I", 42);
    p.set("BI", int64_t{9000000000});
    p.set("N", 12.34);
    p.set("D", 0.5);
    p.set("DT", Date{2024, 3, 5});
    p.set("HR", Time{10, 30, 15, 0});
    p.set("TS", DateTime{{2024, 12, 31}, {23, 59, 58, 0}});
    p.set("V", "Conceição");
    p.set("C", "ab");
    p.set("M", longo);
    p.set("BL", binario);
    p.set("BO", true);
    teste::executa(*b.att, "INSERT INTO T VALUES (:I, :BI, :N, :D, :DT, :HR, :TS, :V, :C, :M, :BL, :BO)", p);
    // An empty Value binds SQL NULL to I, and the columns left out of the INSERT are null as well.
    teste::executa(*b.att, "INSERT INTO T (I) VALUES (:I)", [] {
        Params q;
        q.set("I", Value{});
        return q;
    }());

    fb::Transaction tr(*b.att, true);
    auto& st = b.att->prepare("SELECT * FROM T ORDER BY I NULLS LAST");
    st.execute(tr);
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).as_int(), 42);
    // 9000000000 does not fit in 32 bits, so this checks that BIGINT keeps its full width.
    EXPECT_EQ(st.value(1).as_int(), 9000000000);
    EXPECT_DOUBLE_EQ(st.value(2).as_double(), 12.34);
    // NUMERIC(15,2) is reported as BCD, yet it still reads back as a double.
    EXPECT_EQ(st.colunas()[2].tipo, FieldType::BCD);
    EXPECT_EQ(st.value(4).as_date(), (Date{2024, 3, 5}));
    EXPECT_EQ(st.value(5).as_time(), (Time{10, 30, 15, 0}));
    EXPECT_EQ(st.value(6).as_datetime(), (DateTime{{2024, 12, 31}, {23, 59, 58, 0}}));
    EXPECT_EQ(st.value(7).get<std::string>(), "Conceição");
    // The reported size is the declared length of VARCHAR(20), even in a UTF8 database.
    EXPECT_EQ(st.colunas()[7].tamanho, 20);
    EXPECT_EQ(st.value(8).get<std::string>(), "ab");  // CHAR padding is not part of the value
    // The 70000-byte text is longer than 65535 bytes, so it cannot fit in one blob segment.
    EXPECT_EQ(st.value(9).get<std::string>(), longo);
    // The binary value, with its embedded zero and 0xff bytes, comes back byte for byte.
    EXPECT_EQ(st.value(10).get<std::string>(), binario);
    EXPECT_EQ(st.value(11).as_bool(), true);
    ASSERT_TRUE(st.fetch());
    EXPECT_TRUE(st.value(0).is_null());
    EXPECT_TRUE(st.value(7).is_null());
    EXPECT_FALSE(st.fetch());
}

// Installations whose databases are WIN1252 with CHAR columns: accented names round-trip.
TEST(Firebird, BancoWin1252ComColunasChar) {
    BancoVazio b("WIN1252");
    teste::executa(*b.att, "CREATE TABLE P (NOME CHAR(40), OBS VARCHAR(30))");
    Params p;
    p.set("NOME", "JOÃO DA CONCEIÇÃO");
    p.set("OBS", "açaí é ótimo");
    // The values passed in are UTF-8 strings, while the database stores them as WIN1252.
    teste::executa(*b.att, "INSERT INTO P VALUES (:NOME, :OBS)", p);
    Params q;
    q.set("NOME", "JOÃO DA CONCEIÇÃO");
    // The parameter must match the CHAR(40) value stored in the row for the OBS lookup to succeed.
    EXPECT_EQ(teste::escalar(*b.att, "SELECT OBS FROM P WHERE NOME = :NOME", q).as_string(), "açaí é ótimo");
    EXPECT_EQ(teste::escalar(*b.att, "SELECT NOME FROM P").as_string(), "JOÃO DA CONCEIÇÃO");
    EXPECT_EQ(teste::escalar(*b.att, "SELECT OCTET_LENGTH(OBS) FROM P").as_int(), 12);  // one byte a letter
}

TEST(Firebird, ErroDoBancoTrazTextoECodigo) {
    BancoVazio b("UTF8");
    try {
        b.att->prepare("SELECT NADA FROM TABELA_QUE_NAO_EXISTE");
        // This line is reached only if prepare does not throw.
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Table unknown"), std::string::npos) << e.what();
        // The numeric SQL code travels with the error, next to the engine's message text.
        EXPECT_EQ(e.sql_code, -204);
        EXPECT_EQ(e.contexto, "ao preparar");  // what was being done travels with the error
    }
}

TEST(Firebird, BlobDaLinhaSobreviveATransacao) {
    // A blob column is read with its row: the value stays readable after the transaction that
    // fetched it is gone (it used to be read later, through a pointer to that transaction).
    BancoVazio b("UTF8");
    fb::executa_script(*b.att, "CREATE TABLE D (ID INTEGER, DOC BLOB SUB_TYPE 0, TXT BLOB SUB_TYPE 1);");
    const std::string grande(100000, 'x');
    Params p;
    // The length is given explicitly, so the embedded zero byte stays in the 13-byte value.
    p.set("DOC", std::string("%PDF-\0binario", 13));
    p.set("TXT", grande);
    fb::executa(*b.att, "INSERT INTO D (ID, DOC, TXT) VALUES (1, :DOC, :TXT)", p);
    // The second row has both blob columns null, which the second transaction below checks.
    fb::executa(*b.att, "INSERT INTO D (ID) VALUES (2)");
    auto& st = b.att->prepare("SELECT DOC, TXT FROM D ORDER BY ID");
    {
        auto tr = std::make_unique<fb::Transaction>(*b.att, true);
        st.execute(*tr);
        ASSERT_TRUE(st.fetch());
        // The transaction is committed and destroyed before the values are read, so the blob
        // contents must already be held by the statement.
        tr->commit();
        tr.reset();
        EXPECT_EQ(st.value(0).as_string(), std::string("%PDF-\0binario", 13));
        EXPECT_EQ(st.value(1).as_string(), grande);
    }
    fb::Transaction tr(*b.att, true);
    // The same prepared statement runs again in a new transaction. The first fetch skips row 1.
    st.execute(tr);
    ASSERT_TRUE(st.fetch());
    ASSERT_TRUE(st.fetch());
    EXPECT_TRUE(st.value(0).is_null());
    EXPECT_TRUE(st.value(1).is_null());
    EXPECT_FALSE(st.fetch());
    tr.commit();
}

TEST(Firebird, ScriptComBlocoSetTerm) {
    BancoVazio b("UTF8");
    // The script is split at its terminators. A semicolon inside a "--" comment does not split it.
    // SET TERM switches the terminator to ^, so the semicolon in the trigger body stays inside the
    // CREATE TRIGGER statement.
    fb::executa_script(*b.att, R"(
CREATE TABLE A (ID INTEGER NOT NULL, QTD INTEGER);
-- a comment ; with a semicolon
SET TERM ^ ;
CREATE TRIGGER A_BI FOR A BEFORE INSERT AS
BEGIN
  NEW.QTD = COALESCE(NEW.QTD, 0) + 1;
END^
SET TERM ; ^
INSERT INTO A (ID) VALUES (1);
)");
    // The trigger ran on the insert with QTD null, so COALESCE(NULL, 0) + 1 gives 1.
    EXPECT_EQ(teste::escalar(*b.att, "SELECT QTD FROM A").as_int(), 1);
}
