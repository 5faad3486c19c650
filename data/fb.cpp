/*
 * Wraps the Firebird client API. Attachment holds a database handle, caches prepared Statement
 * objects by SQL text and keeps a lazily started read-only transaction for reads. Statement turns
 * ":NAME" markers into "?", describes and binds values, executes, fetches and converts columns to
 * Value. Client-library errors become DatabaseError through lanca_erro, which also counts lost
 * connections. Pool keeps idle attachments for each text, user and character set and checks the
 * ones that may be dead before lending them; executa_script splits a script and runs it.
 */
#include "data/fb.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include "base/texto.hpp"

namespace ondaria::fb {

namespace {

// ISC_DATE counts days from 17 November 1858; 40587 of them reach 1 January 1970.
constexpr int64_t kEpochIsc = 40587;

// Any n below 1 is raised to 1. buf owns the memory, so the returned pointer lives only until buf
// is assigned again.
XSQLDA* aloca_sqlda(std::vector<char>& buf, int n) {
    if (n < 1) n = 1;
    buf.assign(XSQLDA_LENGTH(n), 0);
    auto* da = reinterpret_cast<XSQLDA*>(buf.data());
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<short>(n);
    return da;
}

std::string texto_status(const ISC_STATUS* status) {
    std::string out;
    const ISC_STATUS* p = status;
    char buf[1024];
    // fb_interpret moves p past each message, and the messages are joined with newlines until it
    // returns zero.
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        if (!out.empty()) out += "\n";
        out += buf;
    }
    return out;
}

void add_dpb_str(std::string& dpb, char tag, const std::string& v) {
    dpb += tag;
    // Each item is the tag, one length byte, and then the bytes.
    dpb += static_cast<char>(v.size());
    dpb += v;
}

std::string monta_dpb(const Credenciais& c) {
    std::string dpb;
    dpb += static_cast<char>(isc_dpb_version1);
    if (!c.usuario.empty()) add_dpb_str(dpb, isc_dpb_user_name, c.usuario);
    if (!c.senha.empty()) add_dpb_str(dpb, isc_dpb_password, c.senha);
    // An empty charset still connects with UTF8.
    add_dpb_str(dpb, isc_dpb_lc_ctype, c.charset.empty() ? std::string("UTF8") : c.charset);
    // The dialect item is the tag, a length of 1, and then the value 3.
    dpb += static_cast<char>(isc_dpb_sql_dialect);
    dpb += static_cast<char>(1);
    dpb += static_cast<char>(3);
    return dpb;
}

// A blob handle that is closed (read) or cancelled (a write that did not finish) however the
// scope ends.
class Blob {
public:
    Blob() = default;
    // A blob still open at the end of the scope is cancelled if it was being written, so the
    // partial blob is discarded, or closed if it was being read. Errors are ignored here.
    ~Blob() {
        if (!m_h) return;
        ISC_STATUS_ARRAY st;
        if (m_escrita)
            isc_cancel_blob(st, &m_h);
        else
            isc_close_blob(st, &m_h);
    }
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
    isc_blob_handle* handle() { return &m_h; }
    void escrita() { m_escrita = true; }
    /// Closes the blob, raising the client library's error.
    void fecha() {
        ISC_STATUS_ARRAY st;
        if (isc_close_blob(st, &m_h)) lanca_erro(st, "ao fechar um blob");
        m_h = 0;
    }

private:
    isc_blob_handle m_h = 0;
    bool m_escrita = false;
};

std::string le_blob(isc_db_handle* db, isc_tr_handle* tr, ISC_QUAD id) {
    ISC_STATUS_ARRAY st;
    Blob b;
    if (isc_open_blob2(st, db, tr, b.handle(), &id, 0, nullptr)) lanca_erro(st, "ao abrir um blob");
    std::string out;
    char seg[32768];
    unsigned short got = 0;
    for (;;) {
        const ISC_STATUS rc = isc_get_segment(st, b.handle(), &got, sizeof seg, seg);
        // isc_segment means the buffer held only part of a segment and the rest comes on the next
        // call, so both cases append and read on.
        if (rc == 0 || st[1] == isc_segment) {
            out.append(seg, got);
            continue;
        }
        // The end of the blob ends the loop; any other status throws.
        if (st[1] == isc_segstr_eof) break;
        lanca_erro(st, "ao ler um blob");
    }
    b.fecha();
    return out;
}

int bytes_por_caractere(short charset) {
    // The low byte of the subtype is the character set. Byte lengths are divided by this value to
    // give characters, so a 40-byte UTF8 column gets tamanho 10.
    switch (charset & 0xFF) {
        case 4:
            return 4;  // UTF8
        case 3:
            return 3;  // UNICODE_FSS
        default:
            return 1;
    }
}

}  // namespace

namespace {

// How many times a call failed because the connection to the server was lost or the server shut
// the database down. An attachment given back to its pool before the latest such failure is
// checked before it is handed out again.
std::atomic<uint64_t> g_quedas{0};
// Attachments open in the process.
std::atomic<long long> g_abertas{0};

bool conexao_perdida(const ISC_STATUS* status) {
    // The status vector is a sequence of kind/value entries ending at isc_arg_end. An
    // isc_arg_cstring entry holds a length and a pointer and takes three slots; every other kind
    // takes two.
    for (size_t i = 0; i < ISC_STATUS_LENGTH - 1 && status[i] != isc_arg_end;) {
        if (status[i] == isc_arg_gds) {
            switch (status[i + 1]) {
                case isc_network_error:
                case isc_net_read_err:
                case isc_net_write_err:
                case isc_lost_db_connection:
                case isc_conn_lost:
                case isc_shutdown:
                case isc_att_shutdown:
                    return true;
                default:
                    break;
            }
        }
        i += status[i] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

}  // namespace

bool falhou(const ISC_STATUS* status) {
    // status[0] == 1 marks an error vector, and status[1] holds the error code.
    return status[0] == 1 && status[1] != 0;
}

void lanca_erro(const ISC_STATUS* status, const std::string& contexto) {
    std::string msg = texto_status(status);
    long gds = status[1];
    int sqlcode = isc_sqlcode(status);
    // A lost connection increments g_quedas, which makes Pool::lease check every attachment given
    // back before it.
    if (conexao_perdida(status)) g_quedas.fetch_add(1, std::memory_order_relaxed);
    DatabaseError e(msg, gds, sqlcode);
    e.contexto = contexto;
    throw e;
}

bool eh_conflito(const DatabaseError& e) {
    // Deadlocks, update conflicts and lock conflicts count as conflicts.
    return e.gdscode == isc_deadlock || e.gdscode == isc_update_conflict || e.gdscode == isc_lock_conflict;
}

// "UPDATE T SET A = :valor WHERE B = ':x' AND C = :valor" gives "UPDATE T SET A = ? WHERE B = ':x'
// AND C = ?" with nomes {"VALOR","VALOR"}. Names are upper-cased, each occurrence gets its own
// position, and markers inside quotes or comments stay as written.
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
                    // A doubled quote inside a literal is an escaped quote and does not end the
                    // literal.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed literal is copied to the end of the text.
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
        // A colon not followed by a letter or underscore stays as written.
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

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Attachment& att, bool somente_leitura) : m_att(&att) {
    ISC_STATUS_ARRAY st;
    // Read committed with record versions, waiting on locks. Read-only and writing transactions
    // differ only in the access mode.
    char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    if (somente_leitura) tpb[1] = isc_tpb_read;
    if (isc_start_transaction(st, &m_handle, 1, att.handle(), static_cast<unsigned short>(sizeof tpb), tpb))
        lanca_erro(st);
}

Transaction::~Transaction() {
    if (m_handle) {
        ISC_STATUS_ARRAY st;
        // A transaction still open at destruction is rolled back, so leaving a scope through an
        // exception undoes its work.
        isc_rollback_transaction(st, &m_handle);
        m_handle = 0;
    }
}

void Transaction::commit() {
    if (!m_handle) return;
    ISC_STATUS_ARRAY st;
    // If the commit fails, the handle is kept, so the transaction can still be rolled back, by the
    // caller or by the destructor.
    if (isc_commit_transaction(st, &m_handle)) lanca_erro(st);
    m_handle = 0;
}

void Transaction::rollback() {
    if (!m_handle) return;
    ISC_STATUS_ARRAY st;
    if (isc_rollback_transaction(st, &m_handle)) lanca_erro(st);
    m_handle = 0;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Attachment& att, const std::string& sql) : m_att(&att), m_sql(sql) {
    // Only the positional text reaches the server; m_nomes lists the marker names in position
    // order.
    SqlPosicional pos = converte_parametros(sql);
    m_nomes = std::move(pos.nomes);
    ISC_STATUS_ARRAY st;
    if (isc_dsql_allocate_statement(st, att.handle(), &m_handle)) lanca_erro(st, "ao alocar um comando");
    // A constructor that throws runs no destructor: until the statement is whole, a failure at
    // any step below drops the handle here.
    struct Descarta {
        isc_stmt_handle* h;
        bool pronto = false;
        ~Descarta() {
            if (pronto || !*h) return;
            ISC_STATUS_ARRAY s;
            isc_dsql_free_statement(s, h, DSQL_drop);
            *h = 0;
        }
    } descarta{&m_handle};
    // Room for twenty output columns at first; a statement with more is described again at its
    // real count.
    m_out = aloca_sqlda(m_out_buf, 20);
    // Preparing needs a transaction; a short read-only one serves, the statement stays usable
    // with any transaction of the attachment afterwards.
    Transaction tr(att, true);
    // Dialect 3 matches the one monta_dpb sets for the connection.
    if (isc_dsql_prepare(st, tr.handle(), &m_handle, 0, pos.sql.c_str(), 3, m_out)) lanca_erro(st, "ao preparar");
    if (m_out->sqld > m_out->sqln) {
        m_out = aloca_sqlda(m_out_buf, m_out->sqld);
        if (isc_dsql_describe(st, &m_handle, 1, m_out)) lanca_erro(st);
    }
    int nin = static_cast<int>(m_nomes.size());
    m_in = aloca_sqlda(m_in_buf, nin);
    if (isc_dsql_describe_bind(st, &m_handle, 1, m_in)) lanca_erro(st);
    if (m_in->sqld > m_in->sqln) {
        m_in = aloca_sqlda(m_in_buf, m_in->sqld);
        if (isc_dsql_describe_bind(st, &m_handle, 1, m_in)) lanca_erro(st);
    }
    if (static_cast<size_t>(m_in->sqld) != m_nomes.size()) {
        // Positional "?" markers written directly in the text: name them by position.
        m_nomes.clear();
        for (int i = 0; i < m_in->sqld; ++i) m_nomes.push_back(std::to_string(i + 1));
    }
    // Statement type.
    char item = isc_info_sql_stmt_type;
    char res[16] = {};
    if (isc_dsql_sql_info(st, &m_handle, 1, &item, sizeof res, res)) lanca_erro(st);
    int tipo = 0;
    // The reply is the item tag, a two-byte length and the value, each read with isc_vax_integer.
    if (res[0] == isc_info_sql_stmt_type) {
        short len = static_cast<short>(isc_vax_integer(res + 1, 2));
        tipo = static_cast<int>(isc_vax_integer(res + 3, len));
    }
    m_select = (tipo == isc_info_sql_stmt_select || tipo == isc_info_sql_stmt_select_for_upd);
    // A statement that is not a SELECT but has outputs returns its single row from the execute
    // call itself, and fetch then hands that row out once.
    m_has_output = !m_select && m_out->sqld > 0;
    prepare_buffers();
    descarta.pronto = true;
}

Statement::~Statement() {
    if (m_handle) {
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &m_handle, DSQL_drop);
    }
}

void Statement::prepare_buffers() {
    int n = m_out->sqld;
    m_out_ind.assign(n, 0);
    m_out_data.resize(n);
    m_colunas.resize(n);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = m_out->sqlvar[i];
        int t = v.sqltype & ~1;
        size_t len = v.sqllen;
        // A VARCHAR buffer has a two-byte length in front of the text, and one more byte is left
        // spare.
        if (t == SQL_VARYING) len += 2;
        m_out_data[i].assign(len + 1, 0);
        // The SQLDA points into m_out_data and m_out_ind, so these must not be resized outside
        // this method.
        v.sqldata = m_out_data[i].data();
        v.sqlind = &m_out_ind[i];
        v.sqltype |= 1;  // always ask for the null indicator
        Coluna& c = m_colunas[i];
        c.nome.assign(v.aliasname, v.aliasname_length);
        c.tabela.assign(v.relname, v.relname_length);
        c.coluna.assign(v.sqlname, v.sqlname_length);
        c.escala = v.sqlscale;
        c.anulavel = true;
        switch (t) {
            case SQL_TEXT:
                c.tipo = (v.sqlsubtype & 0xFF) == 1 ? FieldType::String : FieldType::FixedChar;
                c.tamanho = v.sqllen / bytes_por_caractere(v.sqlsubtype);
                break;
            case SQL_VARYING:
                c.tipo = FieldType::String;
                c.tamanho = v.sqllen / bytes_por_caractere(v.sqlsubtype);
                break;
            case SQL_SHORT:
                c.tipo = v.sqlscale ? FieldType::BCD : FieldType::Smallint;
                break;
            case SQL_LONG:
                c.tipo = v.sqlscale ? FieldType::BCD : FieldType::Integer;
                break;
            case SQL_INT64:
                c.tipo = v.sqlscale ? FieldType::BCD : FieldType::Largeint;
                break;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                c.tipo = FieldType::Float;
                break;
            case SQL_TYPE_DATE:
                c.tipo = FieldType::Date;
                break;
            case SQL_TYPE_TIME:
                c.tipo = FieldType::Time;
                break;
            case SQL_TIMESTAMP:
                c.tipo = FieldType::DateTime;
                break;
            case SQL_BLOB:
                c.tipo = v.sqlsubtype == 1 ? FieldType::Memo : FieldType::Blob;
                m_tem_blob = true;
                break;
            case SQL_BOOLEAN:
                c.tipo = FieldType::Boolean;
                break;
            default:
                c.tipo = FieldType::String;
                break;
        }
    }
    m_defs.clear();
    for (auto& c : m_colunas) {
        FieldDef d;
        d.name = c.nome;
        d.type = c.tipo;
        // Only text types carry a size, counted in characters.
        d.size = (c.tipo == FieldType::String || c.tipo == FieldType::FixedChar) ? c.tamanho : 0;
        d.scale = c.escala;
        d.origem_tabela = c.tabela;
        d.origem_coluna = c.coluna;
        m_defs.push_back(std::move(d));
    }
    int nin = m_in->sqld;
    m_in_tipo.assign(nin, 0);
    m_in_sub.assign(nin, 0);
    for (int i = 0; i < nin; ++i) {
        // The described input types are saved before the markers are overwritten below, since bind
        // uses them to choose blobs and character sets.
        m_in_tipo[i] = static_cast<short>(m_in->sqlvar[i].sqltype & ~1);
        m_in_sub[i] = m_in->sqlvar[i].sqlsubtype;
    }
    // Every marker starts as a null text, so a parameter that is never bound executes as NULL.
    m_in_ind.assign(nin, -1);
    m_in_strings.assign(nin, {});
    for (int i = 0; i < nin; ++i) {
        XSQLVAR& v = m_in->sqlvar[i];
        v.sqltype = SQL_TEXT | 1;
        v.sqlind = &m_in_ind[i];
        v.sqldata = m_in_strings[i].data();
        v.sqllen = 0;
    }
}

void Statement::bind(size_t i, const Value& val) {
    // i is the zero-based position among the markers.
    if (i >= static_cast<size_t>(m_in->sqld)) throw DatabaseError("Parameter index out of range: " + std::to_string(i));
    XSQLVAR& v = m_in->sqlvar[i];
    std::string& buf = m_in_strings[i];
    // Scale and subtype are reset, so a previous binding of another type does not carry over.
    v.sqlscale = 0;
    v.sqlsubtype = 0;
    if (val.is_null()) {
        m_in_ind[i] = -1;
        v.sqltype = SQL_TEXT | 1;
        v.sqllen = 0;
        v.sqldata = buf.data();
        return;
    }
    m_in_ind[i] = 0;
    // The bytes are copied into the marker's own string, so the SQLDA never points at the caller's
    // Value.
    auto put = [&](const void* p, size_t n, short tipo) {
        buf.assign(static_cast<const char*>(p), n);
        v.sqltype = tipo | 1;
        v.sqllen = static_cast<short>(n);
        v.sqldata = buf.data();
    };
    const auto& s = val.storage();
    if (auto p = std::get_if<int64_t>(&s)) {
        ISC_INT64 x = *p;
        put(&x, sizeof x, SQL_INT64);
    } else if (auto p = std::get_if<double>(&s)) {
        double x = *p;
        put(&x, sizeof x, SQL_DOUBLE);
    } else if (auto p = std::get_if<bool>(&s)) {
        FB_BOOLEAN x = *p ? FB_TRUE : FB_FALSE;
        put(&x, sizeof x, SQL_BOOLEAN);
    } else if (auto p = std::get_if<Date>(&s)) {
        // Days since 1970 plus kEpochIsc give the ISC day number.
        ISC_DATE x = static_cast<ISC_DATE>(p->to_days() + kEpochIsc);
        put(&x, sizeof x, SQL_TYPE_DATE);
    } else if (auto p = std::get_if<Time>(&s)) {
        // ISC_TIME counts ten-thousandths of a second, so 13:05:30.250 gives
        // ((13*60+5)*60+30)*10000 + 250*10 = 471302500.
        ISC_TIME x = static_cast<ISC_TIME>(((p->hora * 60 + p->minuto) * 60 + p->segundo) * 10000 + p->milis * 10);
        put(&x, sizeof x, SQL_TYPE_TIME);
    } else if (auto p = std::get_if<DateTime>(&s)) {
        ISC_TIMESTAMP x;
        x.timestamp_date = static_cast<ISC_DATE>(p->data.to_days() + kEpochIsc);
        x.timestamp_time = static_cast<ISC_TIME>(((p->hora.hora * 60 + p->hora.minuto) * 60 + p->hora.segundo) * 10000 +
                                                 p->hora.milis * 10);
        put(&x, sizeof x, SQL_TIMESTAMP);
    } else if (auto p = std::get_if<std::string>(&s)) {
        // The described type tells whether the marker is a blob; texts for blobs are written
        // into a new blob at execution, everything else travels as text in the connection's
        // character set and the server converts.
        buf = *p;
        // Texts longer than 32765 bytes go as blobs even when the marker was described as text.
        if (m_in_tipo[i] == SQL_BLOB || buf.size() > 32765) {
            v.sqltype = SQL_BLOB | 1;  // marker for execute(): write as a blob
            v.sqllen = sizeof(ISC_QUAD);
        } else {
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = static_cast<short>(buf.size());
            // A text marker takes the described subtype, so the server reads the bytes in that
            // column's character set.
            if (m_in_tipo[i] == SQL_TEXT || m_in_tipo[i] == SQL_VARYING) v.sqlsubtype = m_in_sub[i];
        }
        v.sqldata = buf.data();
    }
}

// A name that appears several times binds every position with that name; a name the statement
// lacks throws.
void Statement::bind(const std::string& nome, const Value& v) {
    bool achou = false;
    for (size_t i = 0; i < m_nomes.size(); ++i)
        if (m_nomes[i] == nome) {
            bind(i, v);
            achou = true;
        }
    if (!achou) throw DatabaseError("Parameter '" + nome + "' not found");
}

void Statement::bind(const Params& p) {
    // A position with no value in p is bound as NULL, so no value stays behind from an earlier
    // execution.
    for (size_t i = 0; i < m_nomes.size(); ++i) {
        const Value* v = p.find(m_nomes[i]);
        bind(i, v ? *v : Value{});
    }
}

void Statement::execute(Transaction& tr) {
    ISC_STATUS_ARRAY st;
    // Executing again closes the previous cursor first. Callers of one cached statement therefore
    // lose any rows the earlier caller left unread.
    close_cursor();
    m_tr = &tr;
    // Blob markers: the described type is a blob, or the text is too long for a text marker.
    std::vector<ISC_QUAD> blob_ids;
    // Reserving sqld ids up front keeps push_back from reallocating, so the sqldata pointers into
    // blob_ids stay valid until the execute call.
    blob_ids.reserve(m_in->sqld);
    for (int i = 0; i < m_in->sqld; ++i) {
        XSQLVAR& v = m_in->sqlvar[i];
        if (m_in_ind[i] != 0) continue;
        bool como_blob = (v.sqltype & ~1) == SQL_BLOB;
        if (!como_blob) continue;
        ISC_QUAD id{};
        Blob b;
        b.escrita();
        if (isc_create_blob2(st, m_att->handle(), tr.handle(), b.handle(), &id, 0, nullptr))
            lanca_erro(st, "ao criar um blob");
        const std::string& data = m_in_strings[i];
        size_t off = 0;
        while (off < data.size()) {
            // The text is written in pieces of at most 32768 bytes.
            unsigned short n = static_cast<unsigned short>(std::min<size_t>(32768, data.size() - off));
            if (isc_put_segment(st, b.handle(), n, data.data() + off)) lanca_erro(st, "ao gravar um blob");
            off += n;
        }
        b.fecha();
        blob_ids.push_back(id);
        v.sqldata = reinterpret_cast<char*>(&blob_ids.back());
        v.sqllen = sizeof(ISC_QUAD);
    }
    ISC_STATUS rc;
    if (m_has_output)
        rc = isc_dsql_execute2(st, tr.handle(), &m_handle, 3, m_in, m_out);
    else
        rc = isc_dsql_execute(st, tr.handle(), &m_handle, 3, m_in);
    // Restore text markers that were turned into blob ids for this execution.
    for (int i = 0; i < m_in->sqld; ++i) {
        // The text stays in m_in_strings, so executing again with the same binding writes a new
        // blob from it.
        XSQLVAR& v = m_in->sqlvar[i];
        if (m_in_ind[i] == 0 && (v.sqltype & ~1) == SQL_BLOB) v.sqldata = m_in_strings[i].data();
    }
    if (rc) lanca_erro(st, "ao executar");
    // Only a SELECT leaves a cursor open; a singleton's row is already in m_out.
    m_cursor_open = m_select;
    m_singleton_pending = m_has_output;
    if (m_has_output) le_blobs();
}

void Statement::le_blobs() {
    if (!m_tem_blob) return;
    m_blobs.assign(m_colunas.size(), Value{});
    for (size_t i = 0; i < m_colunas.size(); ++i) {
        const XSQLVAR& v = m_out->sqlvar[i];
        if ((v.sqltype & ~1) != SQL_BLOB || m_out_ind[i] < 0) continue;
        ISC_QUAD id;
        std::memcpy(&id, v.sqldata, sizeof id);
        m_blobs[i] = Value(le_blob(m_att->handle(), m_tr->handle(), id));
    }
}

bool Statement::fetch() {
    if (m_singleton_pending) {
        m_singleton_pending = false;
        return true;
    }
    if (!m_cursor_open) return false;
    ISC_STATUS_ARRAY st;
    ISC_STATUS rc = isc_dsql_fetch(st, &m_handle, 3, m_out);
    // 100 is the end-of-cursor code. Once the cursor is closed, the next fetch returns false
    // without calling the server.
    if (rc == 100) {
        close_cursor();
        return false;
    }
    if (rc) {
        close_cursor();
        lanca_erro(st, "ao ler a próxima linha");
    }
    // Blob contents are read now, while the transaction that fetched the row is known to be open.
    le_blobs();
    return true;
}

void Statement::close_cursor() {
    m_singleton_pending = false;
    if (!m_cursor_open) return;
    ISC_STATUS_ARRAY st;
    // DSQL_close drops only the result set; the prepared statement stays.
    isc_dsql_free_statement(st, &m_handle, DSQL_close);
    m_cursor_open = false;
    m_tr = nullptr;
    m_blobs.clear();
}

int64_t Statement::rows_affected() {
    ISC_STATUS_ARRAY st;
    char item = isc_info_sql_records;
    char res[64] = {};
    if (isc_dsql_sql_info(st, &m_handle, 1, &item, sizeof res, res)) lanca_erro(st);
    if (res[0] != isc_info_sql_records) return 0;
    int64_t total = 0;
    // After the tag and a two-byte total length come sub-items, each a tag, a two-byte length and
    // a value. Selected-row counts are skipped, so the result is inserts plus updates plus
    // deletes.
    const char* p = res + 3;
    while (*p != isc_info_end) {
        char tag = *p++;
        short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        int64_t n = isc_vax_integer(p, len);
        p += len;
        if (tag == isc_info_req_insert_count || tag == isc_info_req_update_count || tag == isc_info_req_delete_count)
            total += n;
    }
    return total;
}

Value Statement::value(size_t i) const {
    return read_column(i);
}

Value Statement::read_column(size_t i) const {
    const XSQLVAR& v = m_out->sqlvar[i];
    if (m_out_ind[i] < 0) return {};
    int t = v.sqltype & ~1;
    const char* d = v.sqldata;
    auto escala = [&](int64_t x) -> Value {
        // 12345 with scale -2 is divided by ten twice and gives 123.45 as a double.
        if (v.sqlscale == 0) return Value(x);
        double f = static_cast<double>(x);
        for (int k = 0; k < -v.sqlscale; ++k) f /= 10.0;
        return Value(f);
    };
    switch (t) {
        case SQL_TEXT: {
            // CHAR columns come padded with blanks; OCTETS columns (character set 1) are bytes.
            const std::string_view s(d, static_cast<size_t>(v.sqllen));
            return Value((v.sqlsubtype & 0xFF) != 1 ? apara_direita(s) : std::string(s));
        }
        case SQL_VARYING: {
            short len;
            // The first two bytes hold the length actually used.
            std::memcpy(&len, d, 2);
            return Value(std::string(d + 2, len));
        }
        case SQL_SHORT: {
            short x;
            std::memcpy(&x, d, 2);
            return escala(x);
        }
        case SQL_LONG: {
            ISC_LONG x;
            std::memcpy(&x, d, 4);
            return escala(x);
        }
        case SQL_INT64: {
            ISC_INT64 x;
            std::memcpy(&x, d, 8);
            return escala(x);
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, d, 4);
            return Value(static_cast<double>(x));
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, d, 8);
            return Value(x);
        }
        case SQL_BOOLEAN:
            return Value(*reinterpret_cast<const FB_BOOLEAN*>(d) != FB_FALSE);
        case SQL_TYPE_DATE: {
            ISC_DATE x;
            std::memcpy(&x, d, 4);
            return Value(Date::from_days(static_cast<int64_t>(x) - kEpochIsc));
        }
        case SQL_TYPE_TIME: {
            ISC_TIME x;
            std::memcpy(&x, d, 4);
            // This reverses bind: 471302500 gives hour 13, minute 785%60 = 5, second 47130%60 = 30
            // and millisecond 2500/10 = 250.
            Time tm{static_cast<int>(x / 36000000), static_cast<int>(x / 600000 % 60), static_cast<int>(x / 10000 % 60),
                    static_cast<int>(x % 10000 / 10)};
            return Value(tm);
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP x;
            std::memcpy(&x, d, sizeof x);
            ISC_TIME tt = x.timestamp_time;
            DateTime dt{Date::from_days(static_cast<int64_t>(x.timestamp_date) - kEpochIsc),
                        Time{static_cast<int>(tt / 36000000), static_cast<int>(tt / 600000 % 60),
                             static_cast<int>(tt / 10000 % 60), static_cast<int>(tt % 10000 / 10)}};
            return Value(dt);
        }
        case SQL_BLOB:
            // Read when the row was fetched, while its transaction was surely alive.
            return i < m_blobs.size() ? m_blobs[i] : Value{};
        default:
            return {};
    }
}

// ---------------------------------------------------------------- Attachment

Attachment::Attachment(const std::string& texto, const Credenciais& cred) : m_texto(texto) {
    ISC_STATUS_ARRAY st;
    std::string dpb = monta_dpb(cred);
    // User, password, character set and dialect travel in the buffer built by monta_dpb.
    if (isc_attach_database(st, 0, texto.c_str(), &m_handle, static_cast<short>(dpb.size()), dpb.data()))
        lanca_erro(st, "ao conectar a " + texto);
    g_abertas.fetch_add(1, std::memory_order_relaxed);
}

Attachment::~Attachment() {
    // Cached statements are freed and the read transaction ended while the database handle is
    // still valid.
    m_cache.clear();
    termina_leitura();
    if (m_handle) {
        // Only attachments with a handle were counted in the constructor, so only they are
        // uncounted here.
        g_abertas.fetch_sub(1, std::memory_order_relaxed);
        ISC_STATUS_ARRAY st;
        isc_detach_database(st, &m_handle);
    }
}

std::unique_ptr<Attachment> Attachment::create(const std::string& texto, const Credenciais& cred,
                                               const std::string& charset_padrao, int page_size) {
    std::unique_ptr<Attachment> a(new Attachment());
    a->m_texto = texto;
    std::string esc;
    // Single quotes in the path are doubled for the SQL literal, so a'b becomes a''b.
    for (char c : texto) {
        esc += c;
        if (c == '\'') esc += '\'';
    }
    std::string sql = "CREATE DATABASE '" + esc + "'";
    if (!cred.usuario.empty()) sql += " USER '" + cred.usuario + "'";
    if (!cred.senha.empty()) sql += " PASSWORD '" + cred.senha + "'";
    sql += " PAGE_SIZE " + std::to_string(page_size) + " DEFAULT CHARACTER SET " + charset_padrao;
    ISC_STATUS_ARRAY st;
    isc_tr_handle tr = 0;
    // CREATE DATABASE runs without an attachment or transaction and fills a->m_handle with the new
    // database's handle.
    if (isc_dsql_execute_immediate(st, &a->m_handle, &tr, 0, sql.c_str(), 3, nullptr)) lanca_erro(st);
    // Reattach with the connection character set of the credentials.
    ISC_STATUS_ARRAY st2;
    isc_detach_database(st2, &a->m_handle);
    a->m_handle = 0;
    // The temporary a is destroyed with m_handle zero, so its destructor neither detaches nor
    // uncounts anything.
    return std::make_unique<Attachment>(texto, cred);
}

Statement& Attachment::prepare(const std::string& sql) {
    // The key is the exact SQL text, and every caller preparing the same text gets the same
    // Statement. The reference stays valid while the attachment lives.
    auto it = m_cache.find(sql);
    if (it != m_cache.end()) return *it->second;
    auto st = std::make_unique<Statement>(*this, sql);
    auto& ref = *st;
    m_cache.emplace(sql, std::move(st));
    return ref;
}

void Attachment::execute_immediate(Transaction& tr, const std::string& sql) {
    ISC_STATUS_ARRAY st;
    if (isc_dsql_execute_immediate(st, &m_handle, tr.handle(), 0, sql.c_str(), 3, nullptr)) lanca_erro(st);
}

Transaction& Attachment::leitura() {
    // A read transaction that has ended is replaced by a fresh one, and its age starts again.
    if (!m_leitura || !m_leitura->active()) {
        m_leitura = std::make_unique<Transaction>(*this, true);
        m_inicio_leitura = std::chrono::steady_clock::now();
    }
    return *m_leitura;
}

void Attachment::termina_leitura() {
    if (!m_leitura) return;
    try {
        if (m_leitura->active()) m_leitura->commit();
    } catch (...) {
        // A read-only transaction that cannot commit has nothing to lose.
    }
    m_leitura.reset();
}

std::chrono::steady_clock::duration Attachment::idade_leitura() const {
    // Without an active read transaction the age is zero, so lease and termina_leituras leave the
    // attachment alone.
    if (!m_leitura || !m_leitura->active()) return {};
    return std::chrono::steady_clock::now() - m_inicio_leitura;
}

const std::string& Attachment::versao_servidor() {
    if (!m_versao.empty()) return m_versao;
    ISC_STATUS_ARRAY st;
    char item = isc_info_firebird_version;
    char res[256] = {};
    if (isc_database_info(st, &m_handle, 1, &item, sizeof res, res)) lanca_erro(st);
    if (res[0] != isc_info_firebird_version) return m_versao;
    // tag, length(2), count, then counted strings; take the first one.
    int n = static_cast<unsigned char>(res[4]);
    m_versao.assign(res + 5, n);
    return m_versao;
}

const std::string& Attachment::versao_cliente() {
    // The client library is asked only once per process.
    static const std::string versao = [] {
        char buf[256] = {};
        isc_get_client_version(buf);
        return std::string(buf);
    }();
    return versao;
}

// ---------------------------------------------------------------- scripts

void executa(Attachment& att, const std::string& sql, const Params& p) {
    // One statement, committed; an exception rolls it back through tr's destructor.
    Transaction tr(att);
    auto& st = att.prepare(sql);
    st.bind(p);
    st.execute(tr);
    st.close_cursor();
    tr.commit();
}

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
        // Blank pieces, such as whatever follows the last terminator, run nothing.
        size_t a = stmt.find_first_not_of(" \t\r\n");
        if (a == std::string::npos) return;
        size_t b = stmt.find_last_not_of(" \t\r\n");
        stmt = stmt.substr(a, b - a + 1);
        const std::string up = maiusculas(stmt);
        // With term ";", the piece "SET TERM ^ " (its ";" already consumed by the split) makes
        // term "^" for the rest of the script.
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
            // Consecutive data statements share one transaction until a COMMIT, a definition or
            // the end of the script.
            if (!dados) dados = std::make_unique<Transaction>(att);
            att.execute_immediate(*dados, stmt);
            return;
        }
        // Pending data is committed before a definition, which then runs and commits in a
        // transaction of its own.
        fecha_dados();
        Transaction tr(att);
        att.execute_immediate(tr, stmt);
        tr.commit();
    };
    size_t i = 0, n = script.size();
    while (i < n) {
        char c = script[i];
        // Quoted text is copied whole, so a terminator inside a string does not split the
        // statement. Comments are dropped.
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
    // The last statement needs no terminator.
    flush(atual);
    fecha_dados();
}

// ---------------------------------------------------------------- Pool

Pool::Pool(std::string texto, Credenciais cred, size_t max_ociosas)
    : m_texto(std::move(texto)), m_cred(std::move(cred)), m_max(max_ociosas) {}

bool Attachment::responde() {
    ISC_STATUS_ARRAY st;
    // fb_ping asks the server for a round trip; zero means the attachment still works.
    return fb_ping(st, &m_handle) == 0;
}

// The pool's lock guards the list only: commits, attaches, checks and detaches talk to the
// database (a server may be slow to answer) and run outside it, so one slow attachment never
// holds up the sessions leasing others.

std::unique_ptr<Attachment> Pool::lease() {
    for (;;) {
        std::unique_ptr<Attachment> a;
        {
            std::lock_guard lk(m_mx);
            // With no idle attachment left, the loop ends and a new one is attached.
            if (m_livres.empty()) break;
            a = std::move(m_livres.back());
            m_livres.pop_back();
        }
        // The server may have restarted since the attachment was given back: one that sat idle for
        // a while, or was given back before a lost connection was seen, is checked first. A dead
        // one is dropped (and the next one looked at), so the request gets a working attachment.
        const bool conferir = std::chrono::steady_clock::now() - a->m_devolvida > kOciosaConferida ||
                              a->m_quedas != g_quedas.load(std::memory_order_relaxed);
        // A dead attachment is destroyed when a leaves scope at the end of this pass, which
        // detaches it, and the next idle one is tried.
        if (conferir && !a->responde()) continue;
        // A request never finds an old read transaction: it starts afresh between requests.
        if (a->idade_leitura() > kIdadeMaxLeitura) a->termina_leitura();
        return a;
    }
    return std::make_unique<Attachment>(m_texto, m_cred);
}

void Pool::give_back(std::unique_ptr<Attachment> att) {
    if (!att) return;
    // The time and the current loss count stamped here let lease decide later whether this
    // attachment needs a check.
    att->m_devolvida = std::chrono::steady_clock::now();
    att->m_quedas = g_quedas.load(std::memory_order_relaxed);
    guarda(std::move(att));
}

void Pool::guarda(std::unique_ptr<Attachment> att) {
    {
        std::lock_guard lk(m_mx);
        // At most m_max idle attachments are kept. Any other is destroyed with att when this
        // function returns, which detaches it.
        if (m_livres.size() < m_max) {
            m_livres.push_back(std::move(att));
            return;
        }
    }
    // The pool is full: the attachment is detached here, outside the lock.
}

size_t Pool::ociosas() const {
    std::lock_guard lk(m_mx);
    return m_livres.size();
}

void Pool::termina_leituras(std::chrono::steady_clock::duration idade) {
    // The old ones are taken out, ended outside the lock, and given back.
    std::vector<std::unique_ptr<Attachment>> velhas;
    {
        std::lock_guard lk(m_mx);
        for (auto it = m_livres.begin(); it != m_livres.end();) {
            if ((*it)->idade_leitura() > idade) {
                velhas.push_back(std::move(*it));
                it = m_livres.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& a : velhas) {
        a->termina_leitura();
        // guarda keeps the original give-back stamps, so lease's idle check still counts from
        // them.
        guarda(std::move(a));  // still idle since it was given back
    }
}

namespace {
std::mutex g_pools_mx;
std::map<std::string, std::unique_ptr<Pool>>& pools() {
    static std::map<std::string, std::unique_ptr<Pool>> p;
    return p;
}
}  // namespace

void termina_leituras_ociosas(std::chrono::steady_clock::duration idade) {
    // Pools are never removed: the list is copied under the lock and swept without it.
    std::vector<Pool*> lista;
    {
        std::lock_guard lk(g_pools_mx);
        // The raw pointers stay valid because pools are never erased and each Pool lives in its
        // own unique_ptr.
        for (auto& [chave, p] : pools()) lista.push_back(p.get());
    }
    for (Pool* p : lista) p->termina_leituras(idade);
}

size_t anexos_abertos() {
    // The counter is signed; a negative reading shows as zero.
    return static_cast<size_t>(std::max<long long>(0, g_abertas.load(std::memory_order_relaxed)));
}

size_t anexos_ociosos() {
    std::lock_guard lk(g_pools_mx);
    size_t n = 0;
    for (auto& [chave, p] : pools()) n += p->ociosas();
    return n;
}

Pool& pool_de(const std::string& texto, const Credenciais& cred) {
    std::lock_guard lk(g_pools_mx);
    // Pools are keyed by text, user and character set. The first call for a key fixes the
    // credentials its pool attaches with.
    std::string chave = texto + '\x01' + cred.usuario + '\x01' + cred.charset;
    auto& p = pools()[chave];
    // Created on first use with the header's default idle limit.
    if (!p) p = std::make_unique<Pool>(texto, cred);
    return *p;
}

}  // namespace ondaria::fb
