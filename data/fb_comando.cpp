// Prepared statements: parameters bound by name, result columns, blobs.

#include <cstring>
#include <map>

#include "base/texto.hpp"
#include "data/fb.hpp"
#include "data/fb_detalhe.hpp"

namespace ondaria::fb {

namespace {

// ISC_DATE counts days from 17 November 1858; 40587 of them reach 1 January 1970.
constexpr int64_t kEpochIsc = 40587;

// Sizes buf for an XSQLDA of n variables and returns a pointer into buf, so the descriptor lives
// only while the vector is not reassigned. An n below 1 is raised to 1, so a statement with no
// columns or markers still gets a descriptor, with sqln of 1.
XSQLDA* aloca_sqlda(std::vector<char>& buf, int n) {
    if (n < 1) n = 1;
    buf.assign(XSQLDA_LENGTH(n), 0);
    auto* da = reinterpret_cast<XSQLDA*>(buf.data());
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<short>(n);
    return da;
}

// A blob handle that is closed (read) or cancelled (a write that did not finish) however the
// scope ends.
class Blob {
public:
    Blob() = default;
    // A handle still set here means the scope ended before fecha(). A write is cancelled so its
    // partial blob is discarded, and a read is just closed. The status is not checked, since a
    // destructor cannot throw.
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
    // Called before a blob is created for writing, so that a failure before fecha() cancels it
    // instead of closing it.
    void escrita() { m_escrita = true; }
    /// Closes the blob, raising the client library's error.
    void fecha() {
        // The handle is zeroed only after a successful close, which leaves the destructor nothing
        // to do. A failed close keeps it set, so the destructor acts on it again.
        ISC_STATUS_ARRAY st;
        if (isc_close_blob(st, &m_h)) lanca_erro(st, "ao fechar um blob");
        m_h = 0;
    }

private:
    isc_blob_handle m_h = 0;
    bool m_escrita = false;
};

// Reads a whole blob into a string through a handle that closes itself on any exception. tr is the
// transaction of the row the id was read from.
std::string le_blob(isc_db_handle* db, isc_tr_handle* tr, ISC_QUAD id) {
    ISC_STATUS_ARRAY st;
    Blob b;
    if (isc_open_blob2(st, db, tr, b.handle(), &id, 0, nullptr)) lanca_erro(st, "ao abrir um blob");
    std::string out;
    char seg[32768];
    unsigned short got = 0;
    for (;;) {
        // isc_segment in st[1] means the segment was larger than seg and got holds only part of
        // it; the rest comes on later calls. Both a full and a partial read therefore append and
        // loop, isc_segstr_eof ends the loop, and any other status throws.
        const ISC_STATUS rc = isc_get_segment(st, b.handle(), &got, sizeof seg, seg);
        if (rc == 0 || st[1] == isc_segment) {
            out.append(seg, got);
            continue;
        }
        if (st[1] == isc_segstr_eof) break;
        lanca_erro(st, "ao ler um blob");
    }
    b.fecha();
    return out;
}

// Gives the maximum bytes per character of a character set id, taken from its low byte, to turn a
// described byte length into characters. For example, a UTF8 VARCHAR(10) is described with sqllen
// 40, which gives 40 / 4 = 10.
int bytes_por_caractere(short charset) {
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

// ---------------------------------------------------------------- Statement

Statement::Statement(Attachment& att, const std::string& sql) : m_att(&att), m_sql(sql) {
    // Named markers become "?" in pos.sql, and m_nomes[i] keeps the name of the i-th marker.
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
            // pronto is set as the constructor's last step; from then on ~Statement owns the
            // handle.
            if (pronto || !*h) return;
            ISC_STATUS_ARRAY s;
            isc_dsql_free_statement(s, h, DSQL_drop);
            *h = 0;
        }
    } descarta{&m_handle};
    // Twenty output slots are a first guess; prepare sets sqld to the real column count even when
    // that exceeds sqln.
    m_out = aloca_sqlda(m_out_buf, 20);
    // Preparing needs a transaction; a short read-only one serves, the statement stays usable
    // with any transaction of the attachment afterwards.
    Transaction tr(att, true);
    if (isc_dsql_prepare(st, tr.handle(), &m_handle, 0, pos.sql.c_str(), 3, sqlda(m_out)))
        lanca_erro(st, "ao preparar");
    // When there are more columns than slots (say 25 against 20), the descriptor is reallocated
    // for 25 and described again, because the first describe filled only the slots it had.
    if (sqlda(m_out)->sqld > sqlda(m_out)->sqln) {
        m_out = aloca_sqlda(m_out_buf, sqlda(m_out)->sqld);
        if (isc_dsql_describe(st, &m_handle, 1, sqlda(m_out))) lanca_erro(st);
    }
    int nin = static_cast<int>(m_nomes.size());
    // The input descriptor is sized from the named-marker count, then enlarged the same way if the
    // server describes more markers.
    m_in = aloca_sqlda(m_in_buf, nin);
    if (isc_dsql_describe_bind(st, &m_handle, 1, sqlda(m_in))) lanca_erro(st);
    if (sqlda(m_in)->sqld > sqlda(m_in)->sqln) {
        m_in = aloca_sqlda(m_in_buf, sqlda(m_in)->sqld);
        if (isc_dsql_describe_bind(st, &m_handle, 1, sqlda(m_in))) lanca_erro(st);
    }
    // When the server's marker count differs from the names found, as with "?" markers written in
    // the text, the names become "1", "2" and so on, so bind by name still works with those
    // strings.
    if (static_cast<size_t>(sqlda(m_in)->sqld) != m_nomes.size()) {
        // Positional "?" markers written directly in the text: name them by position.
        m_nomes.clear();
        for (int i = 0; i < sqlda(m_in)->sqld; ++i) m_nomes.push_back(std::to_string(i + 1));
    }
    // Statement type.
    char item = isc_info_sql_stmt_type;
    char res[16] = {};
    // The reply is the tag, a two-byte length and a value of that length. A reply with another
    // first byte leaves tipo at 0, which matches neither select type.
    if (isc_dsql_sql_info(st, &m_handle, 1, &item, sizeof res, res)) lanca_erro(st);
    int tipo = 0;
    if (res[0] == isc_info_sql_stmt_type) {
        short len = static_cast<short>(isc_vax_integer(res + 1, 2));
        tipo = static_cast<int>(isc_vax_integer(res + 3, len));
    }
    // Only SELECT and SELECT ... FOR UPDATE open a cursor. A non-select that describes output
    // columns gets its single row from isc_dsql_execute2 instead.
    m_select = (tipo == isc_info_sql_stmt_select || tipo == isc_info_sql_stmt_select_for_upd);
    m_has_output = !m_select && sqlda(m_out)->sqld > 0;
    prepare_buffers();
    descarta.pronto = true;
}

// Drops the server-side statement; a zero handle means nothing was allocated.
Statement::~Statement() {
    if (m_handle) {
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &m_handle, DSQL_drop);
    }
}

// Gives every output column its own buffer and null indicator, and derives the column and field
// definitions. It also resets every input marker to null text.
void Statement::prepare_buffers() {
    int n = sqlda(m_out)->sqld;
    m_out_ind.assign(n, 0);
    m_out_data.resize(n);
    m_colunas.resize(n);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = sqlda(m_out)->sqlvar[i];
        int t = v.sqltype & ~1;
        size_t len = v.sqllen;
        // A VARCHAR arrives as a two-byte length followed by the text, so its buffer gets sqllen +
        // 2 bytes. Every buffer has one zeroed byte more than the value needs.
        if (t == SQL_VARYING) len += 2;
        m_out_data[i].assign(len + 1, 0);
        v.sqldata = m_out_data[i].data();
        v.sqlind = &m_out_ind[i];
        // With the nullable bit forced, the client library writes a negative indicator into
        // m_out_ind for a null, and read_column checks that before the data.
        v.sqltype |= 1;  // always ask for the null indicator
        Coluna& c = m_colunas[i];
        c.nome.assign(v.aliasname, v.aliasname_length);
        c.tabela.assign(v.relname, v.relname_length);
        c.coluna.assign(v.sqlname, v.sqlname_length);
        c.escala = v.sqlscale;
        c.anulavel = true;
        switch (t) {
            case SQL_TEXT:
                // CHAR in character set 1 (OCTETS) is reported as String, any other CHAR as
                // FixedChar; tamanho counts characters, not bytes.
                c.tipo = (v.sqlsubtype & 0xFF) == 1 ? FieldType::String : FieldType::FixedChar;
                c.tamanho = v.sqllen / bytes_por_caractere(v.sqlsubtype);
                break;
            case SQL_VARYING:
                c.tipo = FieldType::String;
                c.tamanho = v.sqllen / bytes_por_caractere(v.sqlsubtype);
                break;
            case SQL_SHORT:
                // An integer column with a non-zero sqlscale is reported as BCD, whatever its
                // width.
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
                // Blob subtype 1 becomes Memo and any other subtype Blob. m_tem_blob makes
                // le_blobs read the contents with each row.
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
        // Only text fields carry a size; every other type gets 0.
        d.size = (c.tipo == FieldType::String || c.tipo == FieldType::FixedChar) ? c.tamanho : 0;
        d.scale = c.escala;
        d.origem_tabela = c.tabela;
        d.origem_coluna = c.coluna;
        m_defs.push_back(std::move(d));
    }
    // The described type and character set of each marker are kept before the loop below
    // overwrites the descriptor. bind needs them to choose between text and blob and to pass the
    // character set on.
    int nin = sqlda(m_in)->sqld;
    m_in_tipo.assign(nin, 0);
    m_in_sub.assign(nin, 0);
    for (int i = 0; i < nin; ++i) {
        m_in_tipo[i] = static_cast<short>(sqlda(m_in)->sqlvar[i].sqltype & ~1);
        m_in_sub[i] = sqlda(m_in)->sqlvar[i].sqlsubtype;
    }
    // Every marker starts as null text of length 0, so executing without binding sends nulls.
    // m_in_strings is sized once here and never resized, so each marker keeps its own string.
    m_in_ind.assign(nin, -1);
    m_in_strings.assign(nin, {});
    for (int i = 0; i < nin; ++i) {
        XSQLVAR& v = sqlda(m_in)->sqlvar[i];
        v.sqltype = SQL_TEXT | 1;
        v.sqlind = &m_in_ind[i];
        v.sqldata = m_in_strings[i].data();
        v.sqllen = 0;
    }
}

// Each bind rewrites the marker's type, length and data to fit the value, leaving the conversion
// to the described type to the server. Scale and subtype are reset first so that a previous
// value's settings do not carry over.
void Statement::bind(size_t i, const Value& val) {
    if (i >= static_cast<size_t>(sqlda(m_in)->sqld))
        throw DatabaseError("Parameter index out of range: " + std::to_string(i));
    XSQLVAR& v = sqlda(m_in)->sqlvar[i];
    std::string& buf = m_in_strings[i];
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
    // Copies the value's bytes into this marker's string and points the descriptor at them. The
    // pointer is refreshed on every call because assigning may move the string's storage.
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
        // Days since 1970 are shifted to the ISC day count.
        ISC_DATE x = static_cast<ISC_DATE>(p->to_days() + kEpochIsc);
        put(&x, sizeof x, SQL_TYPE_DATE);
    } else if (auto p = std::get_if<Time>(&s)) {
        // ISC_TIME counts ten-thousandths of a second. For example, 13:45:30.250 gives ((13 * 60 +
        // 45) * 60 + 30) * 10000 + 250 * 10 = 495302500.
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
        // A text for a blob marker, or any text longer than 32765 bytes, is flagged SQL_BLOB and
        // kept in buf. execute() writes it into a new blob and passes the blob id instead.
        if (m_in_tipo[i] == SQL_BLOB || buf.size() > 32765) {
            v.sqltype = SQL_BLOB | 1;  // marker for execute(): write as a blob
            v.sqllen = sizeof(ISC_QUAD);
        } else {
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = static_cast<short>(buf.size());
            // For a CHAR or VARCHAR marker the described character set is passed on; for any other
            // marker the subtype stays 0.
            if (m_in_tipo[i] == SQL_TEXT || m_in_tipo[i] == SQL_VARYING) v.sqlsubtype = m_in_sub[i];
        }
        v.sqldata = buf.data();
    }
}

// Binds every marker with that name, so a name used at two positions gets the value at both.
void Statement::bind(const std::string& nome, const Value& v) {
    bool achou = false;
    for (size_t i = 0; i < m_nomes.size(); ++i)
        if (m_nomes[i] == nome) {
            bind(i, v);
            achou = true;
        }
    if (!achou) throw DatabaseError("Parameter '" + nome + "' not found");
}

// Every marker is bound, so a name missing from p is set to null rather than keeping an earlier
// execution's value.
void Statement::bind(const Params& p) {
    for (size_t i = 0; i < m_nomes.size(); ++i) {
        const Value* v = p.find(m_nomes[i]);
        bind(i, v ? *v : Value{});
    }
}

void Statement::execute(Transaction& tr) {
    ISC_STATUS_ARRAY st;
    // Closing first releases a cursor left open by an earlier execution. It also clears m_tr,
    // which is why m_tr is set after it.
    close_cursor();
    m_tr = &tr;
    // Blob markers: the described type is a blob, or the text is too long for a text marker.
    std::vector<ISC_QUAD> blob_ids;
    // Reserved to the marker count so that push_back never reallocates while earlier entries'
    // addresses are held in sqldata.
    blob_ids.reserve(sqlda(m_in)->sqld);
    for (int i = 0; i < sqlda(m_in)->sqld; ++i) {
        XSQLVAR& v = sqlda(m_in)->sqlvar[i];
        // Null markers and markers not flagged as blobs are sent as bound; each remaining marker
        // is written into a new blob in this transaction.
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
            // Writes in segments of at most 32768 bytes. For example, 70000 bytes go as 32768,
            // 32768 and 4464.
            unsigned short n = static_cast<unsigned short>(std::min<size_t>(32768, data.size() - off));
            if (isc_put_segment(st, b.handle(), n, data.data() + off)) lanca_erro(st, "ao gravar um blob");
            off += n;
        }
        // If any step above throws, Blob's destructor cancels the partial blob.
        b.fecha();
        blob_ids.push_back(id);
        v.sqldata = reinterpret_cast<char*>(&blob_ids.back());
        v.sqllen = sizeof(ISC_QUAD);
    }
    ISC_STATUS rc;
    // A non-select with output columns has no cursor, so execute2 fills m_out directly with its
    // single row.
    if (m_has_output)
        rc = isc_dsql_execute2(st, tr.handle(), &m_handle, 3, sqlda(m_in), sqlda(m_out));
    else
        rc = isc_dsql_execute(st, tr.handle(), &m_handle, 3, sqlda(m_in));
    // Restore text markers that were turned into blob ids for this execution.
    for (int i = 0; i < sqlda(m_in)->sqld; ++i) {
        XSQLVAR& v = sqlda(m_in)->sqlvar[i];
        // blob_ids is local, so each blob marker is pointed back at its text before the function
        // ends. This leaves the bindings usable for the next execute, and it happens before the
        // error check, so a failed execution gets it as well.
        if (m_in_ind[i] == 0 && (v.sqltype & ~1) == SQL_BLOB) v.sqldata = m_in_strings[i].data();
    }
    if (rc) lanca_erro(st, "ao executar");
    // A cursor is open only for a select. A single row from execute2 is handed out once by
    // fetch().
    m_cursor_open = m_select;
    m_singleton_pending = m_has_output;
    // The single row's blob contents are read now, while m_tr is the transaction that produced it.
    if (m_has_output) le_blobs();
}

void Statement::le_blobs() {
    // Blob contents go into m_blobs so that value() never opens a blob itself. Null blobs and
    // non-blob columns stay as empty values.
    if (!m_tem_blob) return;
    m_blobs.assign(m_colunas.size(), Value{});
    for (size_t i = 0; i < m_colunas.size(); ++i) {
        const XSQLVAR& v = sqlda(m_out)->sqlvar[i];
        if ((v.sqltype & ~1) != SQL_BLOB || m_out_ind[i] < 0) continue;
        ISC_QUAD id;
        std::memcpy(&id, v.sqldata, sizeof id);
        m_blobs[i] = Value(le_blob(m_att->handle(), m_tr->handle(), id));
    }
}

bool Statement::fetch() {
    // The row from execute2 is already in the buffers, so the first fetch only reports it. The
    // next fetch returns false, since no cursor was opened.
    if (m_singleton_pending) {
        m_singleton_pending = false;
        return true;
    }
    if (!m_cursor_open) return false;
    ISC_STATUS_ARRAY st;
    ISC_STATUS rc = isc_dsql_fetch(st, &m_handle, 3, sqlda(m_out));
    // 100 means no more rows. The cursor is closed before returning false, so a later close_cursor
    // does nothing.
    if (rc == 100) {
        close_cursor();
        return false;
    }
    if (rc) {
        close_cursor();
        lanca_erro(st, "ao ler a próxima linha");
    }
    le_blobs();
    return true;
}

void Statement::close_cursor() {
    m_singleton_pending = false;
    if (!m_cursor_open) return;
    ISC_STATUS_ARRAY st;
    // DSQL_close only closes the cursor and keeps the prepared statement, unlike DSQL_drop in the
    // destructor.
    isc_dsql_free_statement(st, &m_handle, DSQL_close);
    m_cursor_open = false;
    m_tr = nullptr;
    m_blobs.clear();
}

// Sums the insert, update and delete counts in the records info of the last execution; select
// counts are skipped.
int64_t Statement::rows_affected() {
    ISC_STATUS_ARRAY st;
    char item = isc_info_sql_records;
    char res[64] = {};
    if (isc_dsql_sql_info(st, &m_handle, 1, &item, sizeof res, res)) lanca_erro(st);
    if (res[0] != isc_info_sql_records) return 0;
    int64_t total = 0;
    // Skips the records tag and its two-byte length. Each entry after that is a one-byte tag, a
    // two-byte length and a value of that length, up to isc_info_end.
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
    const XSQLVAR& v = sqlda(m_out)->sqlvar[i];
    // A negative indicator means null, which is returned as an empty Value.
    if (m_out_ind[i] < 0) return {};
    int t = v.sqltype & ~1;
    const char* d = v.sqldata;
    // A scaled integer becomes a double by dividing by ten -sqlscale times, so 12345 with scale -2
    // gives 123.45. With scale 0 the integer is kept as it is.
    auto escala = [&](int64_t x) -> Value {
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
            std::memcpy(&len, d, 2);
            // The two-byte prefix gives the text's length in bytes.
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
            // Splits ten-thousandths of a second back into parts. For example, 495302500 gives 13
            // hours, 825 % 60 = 45 minutes, 49530 % 60 = 30 seconds and 2500 / 10 = 250 ms.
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
        // Types without a mapping read as null.
        default:
            return {};
    }
}

}  // namespace ondaria::fb
