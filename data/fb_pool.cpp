// The pools of attachments, one per database.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "base/texto.hpp"
#include "data/fb.hpp"
#include "data/fb_detalhe.hpp"
#include "data/fb_motor.hpp"

namespace ondaria::fb {

// ---------------------------------------------------------------- Pool

Pool::Pool(std::string texto, Credenciais cred, size_t max_ociosas)
    : m_texto(std::move(texto)), m_cred(std::move(cred)), m_max(max_ociosas) {}

// The pool's lock guards the list only: commits, attaches, checks and detaches talk to the
// database (a server may be slow to answer) and run outside it, so one slow attachment never
// holds up the sessions leasing others.

std::unique_ptr<Attachment> Pool::lease() {
    for (;;) {
        std::unique_ptr<Attachment> a;
        {
            std::lock_guard lk(m_mx);
            if (m_livres.empty()) break;
            a = std::move(m_livres.back());
            m_livres.pop_back();
        }
        // The server may have restarted since the attachment was given back: one that sat idle for
        // a while, or was given back before a lost connection was seen, is checked first. A dead
        // one is dropped (and the next one looked at), so the request gets a working attachment.
        const bool conferir = std::chrono::steady_clock::now() - a->m_devolvida > kOciosaConferida ||
                              a->m_quedas != g_quedas.load(std::memory_order_relaxed);
        if (conferir && !a->responde()) continue;
        // A request never finds an old read transaction: it starts afresh between requests.
        if (a->idade_leitura() > kIdadeMaxLeitura) a->termina_leitura();
        return a;
    }
    return std::make_unique<Attachment>(m_texto, m_cred);
}

void Pool::give_back(std::unique_ptr<Attachment> att) {
    if (!att) return;
    att->m_devolvida = std::chrono::steady_clock::now();
    att->m_quedas = g_quedas.load(std::memory_order_relaxed);
    guarda(std::move(att));
}

void Pool::guarda(std::unique_ptr<Attachment> att) {
    {
        std::lock_guard lk(m_mx);
        if (m_livres.size() < m_max) {
            m_livres.push_back(std::move(att));
            return;
        }
    }
    // The pool is full: the attachment is detached here, outside the lock.
}

void Pool::define_max_ociosas(size_t n) {
    std::lock_guard lk(m_mx);
    m_max = n;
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
        guarda(std::move(a));  // still idle since it was given back
    }
}

namespace {
std::mutex g_pools_mx;
size_t g_max_ociosas = 8;  // guarded by g_pools_mx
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

size_t fecha_pools() {
    std::vector<Pool*> lista;
    {
        std::lock_guard lk(g_pools_mx);
        // No pool keeps an attachment from now on: one given back is detached at once.
        g_max_ociosas = 0;
        for (auto& [chave, p] : pools()) {
            p->define_max_ociosas(0);
            lista.push_back(p.get());
        }
    }
    // The waiting ones are taken out and detached (lease drops a dead one itself, and may then
    // attach afresh: that one goes at once too).
    size_t n = 0;
    for (Pool* p : lista)
        for (size_t k = p->ociosas(); k > 0 && p->ociosas() > 0; --k) {
            try {
                p->lease().reset();
                ++n;
            } catch (const std::exception&) {
                break;  // the database is gone: nothing of it is left to let go
            }
        }
    return n;
}

size_t anexos_abertos() {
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
    std::string chave = texto + '\x01' + cred.usuario + '\x01' + cred.charset;
    auto& p = pools()[chave];
    if (!p) p = std::make_unique<Pool>(texto, cred, g_max_ociosas);
    return *p;
}

void define_max_ociosas(size_t n) {
    std::lock_guard lk(g_pools_mx);
    g_max_ociosas = n;
    for (auto& [chave, p] : pools()) p->define_max_ociosas(n);
}

}  // namespace ondaria::fb
