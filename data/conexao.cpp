/*
 * Implements Conexao. A session's connection leases an attachment from the process pool on first
 * use through att(). It runs statements in its open transaction or in the attachment's read-only
 * one. At the end of a request it either gives the attachment back (release) or detaches it
 * (disconnect), and a text naming this machine is rewritten so the file opens in-process.
 */
#include "data/conexao.hpp"

#include "base/registro.hpp"

namespace ondaria {

std::string texto_conexao_efetivo(const std::string& texto, bool local_embutido) {
    if (!local_embutido) return texto;
    // A Windows drive ("C:\\...") is no server part.
    size_t p = texto.find(':');
    // "C:\\db.fdb" has ':' at position 1, below 2, so it is left as it is.
    // "localhost/3050:/dados/a.fdb" has host "localhost" and gives "/dados/a.fdb".
    if (p == std::string::npos || p < 2) return texto;
    std::string servidor = texto.substr(0, p);
    std::string host = servidor.substr(0, servidor.find('/'));
    // The host is compared without case, so "LocalHost" matches too.
    for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost" || host == "127.0.0.1") return texto.substr(p + 1);
    return texto;
}

Conexao::~Conexao() {
    try {
        disconnect();
    } catch (const std::exception& e) {
        registro::aviso(std::string("conexão encerrada com erro: ") + e.what());
    }
}

fb::Attachment& Conexao::att() {
    if (!m_att) {
        // before_connect runs before texto is read, so it can still change the path or the
        // credentials.
        if (before_connect) before_connect(*this);
        std::string t = texto_conexao_efetivo(texto ? texto() : std::string(), local_embutido);
        // The pool pointer is kept for release; pool_de never removes pools.
        m_pool = &fb::pool_de(t, credenciais);
        m_att = m_pool->lease();
        if (after_connect) after_connect(*this);
    }
    return *m_att;
}

void Conexao::end_leitura() {
    if (m_att) m_att->termina_leitura();
}

void Conexao::disconnect() {
    // The read transaction is committed and any open one rolled back before m_att is reset.
    // Resetting destroys the attachment, which detaches it instead of returning it to the pool.
    end_leitura();
    if (m_td) {
        try {
            m_td->rollback();
        } catch (const std::exception& e) {
            registro::aviso(std::string("desfazer a transação ao desconectar falhou: ") + e.what());
        }
        m_td.reset();
    }
    m_att.reset();
    m_pool = nullptr;
}

void Conexao::release() {
    // The attachment keeps its read transaction for the next request that leases it.
    if (!m_att || in_transaction()) return;
    // Drops an ended transaction object, so the next lease starts without one.
    m_td.reset();
    m_pool->give_back(std::move(m_att));
    m_att.reset();
    m_pool = nullptr;
}

void Conexao::start_transaction(std::chrono::seconds espera_travas) {
    if (in_transaction()) return;
    m_td = std::make_unique<fb::Transaction>(att(), false, espera_travas);
    m_espera_travas = espera_travas;
}

void Conexao::commit() {
    if (m_td) {
        m_td->commit();
        m_td.reset();
    }
}

void Conexao::rollback() {
    if (m_td) {
        m_td->rollback();
        m_td.reset();
    }
}

void Conexao::em_transacao_propria(const std::function<void()>& f) {
    std::unique_ptr<fb::Transaction> externa = std::move(m_td);
    // Work done for a save with a bounded wait (its key) waits no longer than the save itself.
    const std::chrono::seconds espera = externa && externa->active() ? m_espera_travas : std::chrono::seconds::zero();
    try {
        m_td = std::make_unique<fb::Transaction>(att(), false, espera);
        f();
        m_td->commit();
    } catch (...) {
        if (m_td) {
            try {
                m_td->rollback();
            } catch (...) {
            }
        }
        // On failure, the caller's transaction is put back before the exception is rethrown, so it
        // stays usable and can still be rolled back.
        m_td = std::move(externa);
        throw;
    }
    m_td = std::move(externa);
}

fb::Transaction& Conexao::transacao_atual() {
    if (in_transaction()) return *m_td;
    return att().leitura();
}

fb::Statement& Conexao::run(const std::string& sql, const Params& p) {
    fb::Statement& st = att().prepare(sql);
    st.bind(p);
    st.execute(transacao_atual());
    return st;
}

std::vector<FieldDef> definicoes(const fb::Statement& st) {
    return st.definicoes();
}

DataPacket Conexao::select(const std::string& sql, const Params& p) {
    fb::Statement& st = run(sql, p);
    DataPacket pk;
    pk.nulo = false;
    pk.campos = st.definicoes();
    size_t n = pk.campos.size();
    while (st.fetch()) {
        Row r;
        r.atual.reserve(n);
        for (size_t i = 0; i < n; ++i) r.atual.push_back(st.value(i));
        pk.linhas.push_back(std::move(r));
    }
    return pk;
}

int64_t Conexao::execute(const std::string& sql, const Params& p) {
    fb::Statement& st = att().prepare(sql);
    st.bind(p);
    if (in_transaction()) {
        st.execute(*m_td);
        int64_t n = st.rows_affected();
        st.close_cursor();
        return n;
    }
    // Without an open transaction, the statement gets its own, committed here. If anything throws
    // first, that transaction's destructor rolls it back.
    fb::Transaction tr(att());
    st.execute(tr);
    int64_t n = st.rows_affected();
    st.close_cursor();
    tr.commit();
    return n;
}

}  // namespace ondaria
