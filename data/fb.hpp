#pragma once
// A thin layer over the Firebird client API: attachments, transactions and prepared
// statements with bound parameters. A plain path opens the database in-process (embedded);
// "host/port:path" reaches a Firebird server.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/erros.hpp"
#include "data/credenciais.hpp"
#include "data/u_UniClientDataSet.hpp"
#include "data/valor.hpp"

namespace ondaria::fb {

/// Turns ":NAME" parameters into positional "?" markers (strings, quoted identifiers and
/// comments are left alone) and gives the names in order.
struct SqlPosicional {
    std::string sql;
    std::vector<std::string> nomes;
};
SqlPosicional converte_parametros(const std::string& sql);

class Attachment;

/// A transaction: read committed, waiting on locks, never commit-retaining. With espera_travas
/// (whole seconds) a wait for another transaction's row lock ends after that long with a
/// lock time-out (eh_tempo_esgotado); without it the wait lasts until the other one ends.
class Transaction {
public:
    explicit Transaction(Attachment& att, bool somente_leitura = false,
                         std::chrono::seconds espera_travas = std::chrono::seconds::zero());
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return m_handle != 0; }
    unsigned int* handle() { return &m_handle; }
    Attachment& attachment() { return *m_att; }

private:
    Attachment* m_att;
    unsigned int m_handle = 0;  // isc_tr_handle
};

/// One column of a result.
struct Coluna {
    std::string nome;    // alias
    std::string tabela;  // relation, when the column comes from one
    std::string coluna;  // column name in that relation
    FieldType tipo = FieldType::String;
    int tamanho = 0;  // characters of a text column
    int escala = 0;
    bool anulavel = true;
};

/// A prepared statement, reusable across executions and transactions of its attachment.
class Statement {
public:
    Statement(Attachment& att, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const std::string& sql() const { return m_sql; }
    const std::vector<std::string>& nomes_parametros() const { return m_nomes; }
    size_t parametros() const { return m_nomes.size(); }
    /// Binds by position (0-based).
    void bind(size_t i, const Value& v);
    /// Binds every marker of that name; throws when the statement has none.
    void bind(const std::string& nome, const Value& v);
    /// Binds from named parameters; a name the statement does not use is ignored, a marker
    /// left without a value binds null.
    void bind(const Params& p);

    /// Runs the statement. A SELECT leaves a cursor open for fetch().
    void execute(Transaction& tr);
    /// Next row of the cursor; false at the end (the cursor is then closed).
    bool fetch();
    void close_cursor();
    /// Rows inserted, updated or deleted by the last execution.
    int64_t rows_affected();

    const std::vector<Coluna>& colunas() const { return m_colunas; }
    /// The result columns as dataset field definitions (made once per statement).
    const std::vector<FieldDef>& definicoes() const { return m_defs; }
    Value value(size_t i) const;
    bool is_select() const { return m_select; }

private:
    void prepare_buffers();
    Value read_column(size_t i) const;
    /// Reads the blob columns of the row just fetched, while its transaction is alive.
    void le_blobs();

    Attachment* m_att;
    std::string m_sql;
    std::vector<std::string> m_nomes;
    unsigned int m_handle = 0;  // isc_stmt_handle
    std::vector<char> m_out_buf, m_in_buf;
    void* m_out = nullptr;                  // XSQLDA in m_out_buf
    void* m_in = nullptr;                   // XSQLDA in m_in_buf
    std::vector<std::string> m_in_strings;  // storage of bound texts
    std::vector<short> m_in_ind, m_out_ind;
    std::vector<short> m_in_tipo, m_in_sub;  // described type and character set of each marker
    std::vector<std::vector<char>> m_out_data;
    std::vector<Coluna> m_colunas;
    std::vector<FieldDef> m_defs;
    bool m_select = false;
    bool m_cursor_open = false;
    bool m_has_output = false;  // EXECUTE PROCEDURE / RETURNING: one row without a cursor
    bool m_singleton_pending = false;
    Transaction* m_tr = nullptr;  // the transaction of the open cursor (nullptr without one)
    bool m_tem_blob = false;      // some result column is a blob
    std::vector<Value> m_blobs;   // the blob columns of the current row
};

/// A physical attachment to one database, with its cache of prepared statements.
class Attachment {
public:
    /// Opens an existing database. Throws DatabaseError.
    Attachment(const std::string& texto_conexao, const Credenciais& cred);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    /// Creates a database (embedded path or server text) and leaves it attached.
    static std::unique_ptr<Attachment> create(const std::string& texto_conexao, const Credenciais& cred,
                                              const std::string& charset_padrao = "UTF8", int page_size = 8192);

    unsigned int* handle() { return &m_handle; }
    const std::string& texto_conexao() const { return m_texto; }
    /// The statement of this text, prepared on first use and reused afterwards.
    Statement& prepare(const std::string& sql);
    /// Runs a statement without keeping it (DDL, scripts).
    void execute_immediate(Transaction& tr, const std::string& sql);
    /// The server's version text (asked once per attachment).
    const std::string& versao_servidor();
    /// The client library's version text (asked once per process).
    static const std::string& versao_cliente();
    void clear_cache() { m_cache.clear(); }

    /// The attachment's read-only read-committed transaction, started on first use. Reads
    /// outside a write transaction run in it. It outlives a request: a read-committed
    /// statement sees what is committed when it runs, and a read-only read-committed
    /// transaction is committed at its start as far as the engine's garbage collection is
    /// concerned, so keeping it saves a transaction start and commit (a header-page write) per
    /// request. The pool ends it when the attachment has been idle or in use for too long.
    Transaction& leitura();
    /// Commits the read transaction, if there is one (its cursors close).
    void termina_leitura();
    /// How long the read transaction has been open (zero without one).
    std::chrono::steady_clock::duration idade_leitura() const;
    /// Whether the server still answers on this attachment (one round trip).
    bool responde();

private:
    friend class Pool;
    Attachment() = default;
    // Set by the pool when the attachment is given back: when, and the count of lost connections then.
    std::chrono::steady_clock::time_point m_devolvida;
    uint64_t m_quedas = 0;
    std::string m_texto;
    std::string m_versao;
    std::unique_ptr<Transaction> m_leitura;
    std::chrono::steady_clock::time_point m_inicio_leitura;
    unsigned int m_handle = 0;  // isc_db_handle
    std::unordered_map<std::string, std::unique_ptr<Statement>> m_cache;
};

/// Raises a DatabaseError with the client library's text of a failed call.
/// contexto says what was being done ("ao preparar"); it travels in DatabaseError::contexto, for
/// the log, and never changes the text that the error translation matches.
/// status is the client library's status vector (ISC_STATUS*).
[[noreturn]] void lanca_erro(const intptr_t* status, const std::string& contexto = {});
bool falhou(const intptr_t* status);
/// True for a lock conflict or a concurrent update of the same row.
bool eh_conflito(const DatabaseError& e);
/// True for a lock time-out (isc_lock_timeout), or for a text that reports one. A row's wait that
/// runs out comes as a conflict instead (eh_conflito), as after the holder's commit.
bool eh_tempo_esgotado(const DatabaseError& e);
/// The same, for an error known only by its text (a provider's update error).
bool eh_tempo_esgotado(std::string_view texto);

/// Runs one statement in a transaction of its own and commits it.
void executa(Attachment& att, const std::string& sql, const Params& p = {});

/// Runs a script of statements separated by ";" (with "SET TERM" blocks for triggers),
/// committing after each DDL statement.
void executa_script(Attachment& att, const std::string& script);

/// How many idle attachments each database's pool keeps (8 unless set), for the pools made
/// before and after: the server sets its handler count, so that handlers busy together give
/// their attachments back without detaching them (attaching again costs more than the request).
void define_max_ociosas(size_t n);

/// A small pool of attachments per database: a request leases one and gives it back when it
/// ends, so an idle session holds none.
class Pool {
public:
    Pool(std::string texto_conexao, Credenciais cred, size_t max_ociosas = 8);
    std::unique_ptr<Attachment> lease();
    void give_back(std::unique_ptr<Attachment> att);
    const std::string& texto_conexao() const { return m_texto; }

    /// Ends the read transactions of the idle attachments open for longer than idade.
    void termina_leituras(std::chrono::steady_clock::duration idade);

    /// A read transaction older than this is ended when its attachment is leased again.
    static constexpr std::chrono::seconds kIdadeMaxLeitura{2};
    /// An attachment idle for longer than this is checked (one round trip) before it is leased.
    static constexpr std::chrono::milliseconds kOciosaConferida{1000};

    /// Attachments waiting in the pool.
    size_t ociosas() const;
    /// The most attachments kept waiting; more given back are detached.
    void define_max_ociosas(size_t n);

private:
    /// Puts an attachment in the idle list (or detaches it when the list is full).
    void guarda(std::unique_ptr<Attachment> att);
    std::string m_texto;
    Credenciais m_cred;
    size_t m_max;
    mutable std::mutex m_mx;
    std::vector<std::unique_ptr<Attachment>> m_livres;
};

/// The pool of a connection text (one per process).
Pool& pool_de(const std::string& texto_conexao, const Credenciais& cred);
/// Attachments open in the process, and those of them waiting in a pool (for GET /metrics).
size_t anexos_abertos();
size_t anexos_ociosos();
/// Ends, in every pool, the read transactions of idle attachments open for longer than idade
/// (called periodically, so that a quiet server keeps none open for long).
void termina_leituras_ociosas(std::chrono::steady_clock::duration idade = Pool::kIdadeMaxLeitura);

}  // namespace ondaria::fb
