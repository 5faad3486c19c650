#pragma once
// A session's logical connection to one database. It leases a physical attachment from the
// process pool on first use and gives it back when the request ends, unless a transaction
// is still open.

#include <functional>
#include <memory>
#include <string>

#include "data/fb.hpp"
#include "data/u_UniClientDataSet.hpp"
#include "data/u_configuracao.hpp"

namespace ondaria {

class Conexao {
public:
    explicit Conexao(std::string nome) : nome(std::move(nome)) {}
    ~Conexao();
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    std::string nome;
    /// The connection text, asked at each connect (so that a later change of path applies).
    std::function<std::string()> texto;
    fb::Credenciais credenciais;
    /// Open a connection text naming this machine in-process (the setting local_embutido).
    bool local_embutido = true;
    std::function<void(Conexao&)> before_connect;
    std::function<void(Conexao&)> after_connect;

    bool connected() const { return m_att != nullptr; }
    /// The attachment, connecting on first use.
    fb::Attachment& att();
    /// Drops the attachment (a later use connects again, maybe to another path).
    void disconnect();
    /// End of a request: gives the attachment back to the pool when no transaction is open.
    void release();

    bool in_transaction() const { return m_td && m_td->active(); }
    /// Starts the open transaction; with espera_travas its waits for other transactions' row
    /// locks end after that long (fb::Transaction), and so do those of em_transacao_propria
    /// while it is open.
    void start_transaction(std::chrono::seconds espera_travas = std::chrono::seconds::zero());
    void commit();
    void rollback();

    /// Runs a SELECT and gives its whole result.
    DataPacket select(const std::string& sql, const Params& p = {});
    /// Runs a statement in the open transaction, or in one of its own that it commits.
    /// Gives the rows affected.
    int64_t execute(const std::string& sql, const Params& p = {});
    /// A prepared statement executed with the given values, in the open transaction or in
    /// the connection's reading transaction; the cursor is left for fetch().
    fb::Statement& run(const std::string& sql, const Params& p = {});

    /// Runs f with a transaction of its own on the same attachment, committed when f returns (rolled
    /// back when it throws); the open transaction, if any, is set aside meanwhile and used again
    /// afterwards. For work that must not wait for the caller's commit, such as drawing keys.
    void em_transacao_propria(const std::function<void()>& f);

    /// The transaction that statements use now: the open one, else the reading one.
    fb::Transaction& transacao_atual();

private:
    void end_leitura();
    std::unique_ptr<fb::Attachment> m_att;
    fb::Pool* m_pool = nullptr;
    std::unique_ptr<fb::Transaction> m_td;
    std::chrono::seconds m_espera_travas{0};  // of the open transaction
};

/// With the setting "local_embutido" on (the default), a connection text naming a server on this
/// machine ("localhost/3050:/path", "127.0.0.1:/path") opens the file in-process instead; any
/// other text is used as it is.
std::string texto_conexao_efetivo(const std::string& texto, bool local_embutido = ajustes().local_embutido);

/// The fields of a result as dataset definitions.
std::vector<FieldDef> definicoes(const fb::Statement& st);

}  // namespace ondaria
