// Attachments, transactions and the client library's errors.

#include <algorithm>
#include <cstring>
#include <map>

#include "base/texto.hpp"
#include "data/fb.hpp"
#include "data/fb_detalhe.hpp"

namespace ondaria::fb {

namespace {

// Joins the client library's messages for a status vector, one per line. fb_interpret advances p
// through the vector and returns 0 when no message is left.
std::string texto_status(const ISC_STATUS* status) {
    std::string out;
    const ISC_STATUS* p = status;
    char buf[1024];
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        if (!out.empty()) out += "\n";
        out += buf;
    }
    return out;
}

// Appends one parameter as a tag, a one-byte length and the bytes.
void add_dpb_str(std::string& dpb, char tag, const std::string& v) {
    dpb += tag;
    dpb += static_cast<char>(v.size());
    dpb += v;
}

// Builds the attach parameters: the version first, then user and password only when set, then the
// connection character set (UTF8 when the credentials give none), and last SQL dialect 3 as a tag,
// length 1 and the value.
std::string monta_dpb(const Credenciais& c) {
    std::string dpb;
    dpb += static_cast<char>(isc_dpb_version1);
    if (!c.usuario.empty()) add_dpb_str(dpb, isc_dpb_user_name, c.usuario);
    if (!c.senha.empty()) add_dpb_str(dpb, isc_dpb_password, c.senha);
    add_dpb_str(dpb, isc_dpb_lc_ctype, c.charset.empty() ? std::string("UTF8") : c.charset);
    dpb += static_cast<char>(isc_dpb_sql_dialect);
    dpb += static_cast<char>(1);
    dpb += static_cast<char>(3);
    return dpb;
}

}  // namespace

// Process-wide counts: connections lost, as seen in raised errors, and attachments currently
// attached.
std::atomic<uint64_t> g_quedas{0};
std::atomic<long long> g_abertas{0};

namespace {

bool conexao_perdida(const ISC_STATUS* status) {
    // Walks the status vector by clusters: a cstring argument takes three entries (type, length,
    // pointer) and any other takes two. The walk stops at isc_arg_end or at the end of the array.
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
    // A status vector reports an error when its first entry is 1 and the error code after it is
    // not zero.
    return status[0] == 1 && status[1] != 0;
}

void lanca_erro(const ISC_STATUS* status, const std::string& contexto) {
    std::string msg = texto_status(status);
    long gds = status[1];
    int sqlcode = isc_sqlcode(status);
    // A lost connection is counted once per raised error that reports one, before the throw.
    if (conexao_perdida(status)) g_quedas.fetch_add(1, std::memory_order_relaxed);
    DatabaseError e(msg, gds, sqlcode);
    e.contexto = contexto;
    throw e;
}

bool eh_conflito(const DatabaseError& e) {
    // Time-outs are ruled out first, so an error with a lock-conflict code whose text reports a
    // time-out counts only as a time-out.
    return !eh_tempo_esgotado(e) &&
           (e.gdscode == isc_deadlock || e.gdscode == isc_update_conflict || e.gdscode == isc_lock_conflict);
}

bool eh_tempo_esgotado(const DatabaseError& e) {
    return e.gdscode == isc_lock_timeout || eh_tempo_esgotado(std::string_view(e.what()));
}

bool eh_tempo_esgotado(std::string_view texto) {
    // The client library's own text of isc_lock_timeout (a lock that is not a row's). A wait for a
    // row that runs out is reported as an update conflict, like one whose holder committed: the
    // callers tell the two apart by a deadline of their own or by re-reading the row.
    return texto.find("lock time-out on wait transaction") != std::string_view::npos;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Attachment& att, bool somente_leitura, std::chrono::seconds espera_travas) : m_att(&att) {
    ISC_STATUS_ARRAY st;
    // Defaults to a writing transaction; a read-only one overwrites the entry at index 1.
    std::vector<char> tpb = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                             isc_tpb_wait};
    if (somente_leitura) tpb[1] = isc_tpb_read;
    if (espera_travas > std::chrono::seconds::zero()) {
        // isc_tpb_lock_timeout takes a length and a little-endian integer of seconds.
        const auto s = static_cast<uint32_t>(std::min<int64_t>(espera_travas.count(), 0x7FFF));
        tpb.insert(tpb.end(), {isc_tpb_lock_timeout, 4, static_cast<char>(s & 0xFF), static_cast<char>(s >> 8), 0, 0});
    }
    if (isc_start_transaction(st, &m_handle, 1, att.handle(), static_cast<unsigned short>(tpb.size()), tpb.data()))
        lanca_erro(st);
}

Transaction::~Transaction() {
    // A transaction neither committed nor rolled back is rolled back here, with its status
    // ignored.
    if (m_handle) {
        ISC_STATUS_ARRAY st;
        isc_rollback_transaction(st, &m_handle);
        m_handle = 0;
    }
}

void Transaction::commit() {
    if (!m_handle) return;
    ISC_STATUS_ARRAY st;
    // The handle is zeroed only after a successful commit. A failed commit leaves it set, so the
    // destructor then rolls the transaction back.
    if (isc_commit_transaction(st, &m_handle)) lanca_erro(st);
    m_handle = 0;
}

void Transaction::rollback() {
    if (!m_handle) return;
    ISC_STATUS_ARRAY st;
    if (isc_rollback_transaction(st, &m_handle)) lanca_erro(st);
    m_handle = 0;
}

// ---------------------------------------------------------------- Attachment

Attachment::Attachment(const std::string& texto, const Credenciais& cred) : m_texto(texto) {
    ISC_STATUS_ARRAY st;
    std::string dpb = monta_dpb(cred);
    if (isc_attach_database(st, 0, texto.c_str(), &m_handle, static_cast<short>(dpb.size()), dpb.data()))
        lanca_erro(st, "ao conectar a " + texto);
    // Counted only after a successful attach, which matches the destructor, where the decrement
    // happens only when there is a handle.
    g_abertas.fetch_add(1, std::memory_order_relaxed);
}

Attachment::~Attachment() {
    // Cached statements are freed and the read transaction is ended while the attachment is still
    // attached; only then does it detach.
    m_cache.clear();
    termina_leitura();
    if (m_handle) {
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
    // CREATE DATABASE run through execute_immediate with zero database and transaction handles
    // creates the database and sets a->m_handle.
    if (isc_dsql_execute_immediate(st, &a->m_handle, &tr, 0, sql.c_str(), 3, nullptr)) lanca_erro(st);
    // Reattach with the connection character set of the credentials.
    ISC_STATUS_ARRAY st2;
    // The creating attachment is detached and a new one is opened through monta_dpb, so the
    // connection takes the credentials' character set.
    isc_detach_database(st2, &a->m_handle);
    a->m_handle = 0;
    return std::make_unique<Attachment>(texto, cred);
}

Statement& Attachment::prepare(const std::string& sql) {
    // The cache is keyed by the exact text, so texts that differ only in spacing get separate
    // statements. The returned reference lasts until clear_cache or the attachment's destruction.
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
    // Starts a new read-only transaction when there is none or the last one has ended, and records
    // the start time for idade_leitura.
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
    // Dropped whether or not the commit succeeded.
    m_leitura.reset();
}

std::chrono::steady_clock::duration Attachment::idade_leitura() const {
    if (!m_leitura || !m_leitura->active()) return {};
    return std::chrono::steady_clock::now() - m_inicio_leitura;
}

bool Attachment::responde() {
    ISC_STATUS_ARRAY st;
    // fb_ping returns 0 when the server answered.
    return fb_ping(st, &m_handle) == 0;
}

const std::string& Attachment::versao_servidor() {
    // An empty result is not cached, so a later call asks the server again.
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
    // Asked once, on the first call; C++ runs a static local's initialization once even with
    // concurrent callers.
    static const std::string versao = [] {
        char buf[256] = {};
        isc_get_client_version(buf);
        return std::string(buf);
    }();
    return versao;
}

}  // namespace ondaria::fb
