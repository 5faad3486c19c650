// The pools of attachments, one per database.

#include <cstring>
#include <map>
#include <mutex>

#include "base/texto.hpp"
#include "data/fb.hpp"
#include "data/fb_detalhe.hpp"

namespace ondaria::fb {

// ---------------------------------------------------------------- Pool

Pool::Pool(std::string texto, Credenciais cred, size_t max_ociosas)
    : m_texto(std::move(texto)), m_cred(std::move(cred)), m_max(max_ociosas) {}

// The pool's lock guards the list only: commits, attaches and detaches talk to the database (a
// server may be slow to answer) and run outside it, so one slow attachment never holds up the
// sessions leasing others.

std::unique_ptr<Attachment> Pool::lease() {
    std::unique_ptr<Attachment> a;
    {
        std::lock_guard lk(m_mx);
        if (!m_livres.empty()) {
            a = std::move(m_livres.back());
            m_livres.pop_back();
        }
    }
    if (!a) return std::make_unique<Attachment>(m_texto, m_cred);
    // A request never finds an old read transaction: it starts afresh between requests.
    if (a->idade_leitura() > kIdadeMaxLeitura) a->termina_leitura();
    return a;
}

void Pool::give_back(std::unique_ptr<Attachment> att) {
    if (!att) return;
    {
        std::lock_guard lk(m_mx);
        if (m_livres.size() < m_max) {
            m_livres.push_back(std::move(att));
            return;
        }
    }
    // The pool is full: the attachment is detached here, outside the lock.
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
        give_back(std::move(a));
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
        for (auto& [chave, p] : pools()) lista.push_back(p.get());
    }
    for (Pool* p : lista) p->termina_leituras(idade);
}

Pool& pool_de(const std::string& texto, const Credenciais& cred) {
    std::lock_guard lk(g_pools_mx);
    std::string chave = texto + '\x01' + cred.usuario + '\x01' + cred.charset;
    auto& p = pools()[chave];
    if (!p) p = std::make_unique<Pool>(texto, cred);
    return *p;
}

}  // namespace ondaria::fb
