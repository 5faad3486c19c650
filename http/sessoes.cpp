/*
 * Implements the session store and its sessions. Ids, cache folder names and download tokens come
 * from OpenSSL's random generator as hex. The store keeps sessions in a map keyed by id under one
 * mutex, with a count per client address, and gives a session only to the browser id it was made
 * for. Each session runs its tasks one at a time through a queue drained on the store's executor,
 * and marks itself accessed when the queue empties. A sweeper thread drops idle or ended sessions
 * that are not busy. Sessions taken out of the map are handed back so that they are destroyed
 * after the lock is released.
 */
#include "http/sessoes.hpp"

#include <openssl/rand.h>

#include <algorithm>

#include "base/erros.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"
#include "http/enderecos.hpp"

namespace fs = std::filesystem;

namespace ondaria {

// Any result of RAND_bytes other than 1 throws rather than returning a weaker value. The text has
// two digits per byte: 16 bytes give the 32 digits that IdSessao::de_texto accepts.
std::string hex_aleatorio(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1)
        throw InternalError("gerador de números aleatórios indisponível");
    return para_hex(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
}

IdSessao IdSessao::novo() {
    return IdSessao(hex_aleatorio(16));
}

// Only exactly 32 lower-case hex digits pass, the form that novo produces. "ABC…" in upper case or
// a 31-digit value gives nullopt.
std::optional<IdSessao> IdSessao::de_texto(std::string_view texto) {
    if (texto.size() != 32) return std::nullopt;
    for (char c : texto)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return IdSessao(std::string(texto));
}

// The address is copied into m_endereco, not moved, because endereco_contado reads the parameter
// afterwards. The counted form is fixed here, so a later define_endereco_cliente does not move the
// store's count.
Sessao::Sessao(IdSessao id, fs::path raiz_cache, Relogio relogio, Sessoes* loja, std::string navegador,
               std::string endereco)
    : m_id(std::move(id)),
      m_rotulo(registro::rotulo_sessao(m_id.texto())),
      m_loja(loja),
      m_navegador(std::move(navegador)),
      m_endereco(endereco),
      m_endereco_contado(endereco_contado(endereco)),
      m_relogio(relogio),
      m_ultimo_acesso(relogio().time_since_epoch().count()),
      m_raiz_cache(std::move(raiz_cache)) {}

Sessao::~Sessao() {
    descarta();
}

// The destructor calls this again after Sessoes' destructor has already called it. The second call
// finds empty lists and an empty m_pasta and does nothing.
void Sessao::descarta() {
    // The forms may still refer to the main module, so they go first, newest first.
    while (!m_objetos.empty()) m_objetos.pop_back();
    // The hooks are dropped before the modules because they may call into them.
    m_inicio_requisicao.clear();
    m_fim_requisicao.clear();
    while (!m_modulos.empty()) m_modulos.pop_back();
    {
        std::lock_guard lk(m_arquivos_mutex);
        m_arquivos.clear();
    }
    // Modules may have created the folder themselves (see caminho_cache).
    if (!m_pasta.empty()) {
        std::error_code ec;
        fs::remove_all(m_pasta, ec);
        m_pasta.clear();
        m_pasta_criada = false;
    }
}

// Only the call that finds the session idle starts a drain, so at most one thread runs the
// session's tasks at a time. Other calls only enqueue.
void Sessao::em_serie(std::function<void()> tarefa) {
    {
        std::lock_guard lk(m_fila_mutex);
        m_fila.push_back(std::move(tarefa));
        if (m_ocupada) return;
        m_ocupada = true;
    }
    // The last owner of the session may be a task; keep it alive until the queue is drained.
    auto eu = shared_from_this();
    if (m_loja)
        m_loja->executa([eu = std::move(eu)] { eu->drena(); });
    else
        drena();
}

// Clearing m_ocupada and touching happen under the queue lock, at the moment the queue is found
// empty. A concurrent em_serie therefore either has its task taken by this loop or starts a new
// drain.
void Sessao::drena() {
    for (;;) {
        std::function<void()> tarefa;
        {
            std::lock_guard lk(m_fila_mutex);
            if (m_fila.empty()) {
                m_ocupada = false;
                // Idle time counts from the end of the last task. While a task runs, ocupada keeps
                // the sweeper away, even for a 40-minute task under a 30-minute limit.
                toca();
                return;
            }
            tarefa = std::move(m_fila.front());
            m_fila.pop_front();
        }
        // A failing task is logged, and the tasks queued behind it still run.
        try {
            tarefa();
        } catch (const std::exception& e) {
            registro::erro(std::string("tarefa de sessão terminou com erro: ") + e.what());
        } catch (...) {
            registro::erro("tarefa de sessão terminou com erro desconhecido");
        }
    }
}

void Sessao::renova_id() {
    // A session outside a store (a test's, a benchmark's) is reachable by no id.
    if (m_loja) m_renovacao = m_loja->renova_id(*this);
}

bool Sessao::ocupada() const {
    std::lock_guard lk(m_fila_mutex);
    return m_ocupada;
}

void Sessao::inicia_requisicao() {
    contexto::inicia(m_rotulo);
    for (const auto& g : m_inicio_requisicao) g.f();
}

// Only the first entry of type t is taken; if none matches, nothing happens. The entry is erased
// before the object is destroyed.
void Sessao::descarta(std::vector<std::pair<std::type_index, std::shared_ptr<void>>>& lista, std::type_index t) {
    std::shared_ptr<void> vai;
    for (auto it = lista.begin(); it != lista.end(); ++it)
        if (it->first == t) {
            vai = std::move(it->second);
            lista.erase(it);
            break;
        }
    // Destroyed outside the list: its destructor may look the session's objects up.
    vai.reset();
}

// Hooks registered with dono nullptr are removed only by a call with nullptr.
void Sessao::esquece_ganchos(const void* dono) {
    std::erase_if(m_inicio_requisicao, [dono](const Gancho& g) { return g.dono == dono; });
    std::erase_if(m_fim_requisicao, [dono](const Gancho& g) { return g.dono == dono; });
}

void Sessao::fim_requisicao() {
    // Each hook's std::exception is logged, and the remaining hooks still run.
    for (const auto& g : m_fim_requisicao) {
        try {
            g.f();
        } catch (const std::exception& e) {
            registro::erro(std::string("falha ao encerrar a requisição: ") + e.what());
        }
    }
    contexto::termina();
}

// The path is chosen once. Its 8 random bytes give a name such as "sessao-" followed by 16 hex
// digits.
const fs::path& Sessao::caminho_cache() {
    // The folder name is not the session id: the id is a secret, folder names are not.
    if (m_pasta.empty()) m_pasta = m_raiz_cache / ("sessao-" + hex_aleatorio(8));
    return m_pasta;
}

const fs::path& Sessao::pasta_cache() {
    const fs::path& p = caminho_cache();
    // The flag is set only after create_directories succeeds, so a failed attempt is retried on
    // the next call.
    if (!m_pasta_criada) {
        fs::create_directories(p);
        m_pasta_criada = true;
    }
    return p;
}

// The token is 16 random bytes, 32 hex digits. Only the push into the list is done under the lock.
std::string Sessao::publica_arquivo(const fs::path& arquivo, Disposicao disposicao, std::string nome) {
    ArquivoPublicado a;
    a.token = hex_aleatorio(16);
    a.caminho = arquivo;
    a.nome = nome.empty() ? arquivo.filename().string() : std::move(nome);
    a.disposicao = disposicao;
    std::string url = "/sessao/arquivo/" + a.token;
    std::lock_guard lk(m_arquivos_mutex);
    m_arquivos.push_back(std::move(a));
    return url;
}

const ArquivoPublicado* Sessao::arquivo_publicado(std::string_view token) const {
    std::lock_guard lk(m_arquivos_mutex);
    for (const auto& a : m_arquivos)
        if (a.token == token) return &a;
    return nullptr;
}

// Last access is kept as the clock's tick count in an atomic. toca, called under the store's lock
// or from a drain, and the readers need no common lock.
std::chrono::steady_clock::time_point Sessao::ultimo_acesso() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_ultimo_acesso.load()));
}

void Sessao::toca() {
    m_ultimo_acesso = m_relogio().time_since_epoch().count();
}

Sessoes::Sessoes(ConfigSessoes config) : m_config(std::move(config)) {}

// The sweeper is stopped first so that no varre runs during teardown. The map is swapped out under
// the lock, and the sessions are ended outside it.
Sessoes::~Sessoes() {
    para_varredura();
    std::unordered_map<std::string, std::shared_ptr<Sessao>> todas;
    {
        std::lock_guard lk(m_mutex);
        todas.swap(m_sessoes);
    }
    // What the sessions hold (their database connections among it) goes now, even if a reference
    // to one of them is still about: the program shuts the database engine down next.
    for (auto& [id, s] : todas) {
        s->encerra();
        s->descarta();
    }
}

void Sessoes::executa(std::function<void()> tarefa) const {
    if (m_config.executor)
        m_config.executor(std::move(tarefa));
    else
        tarefa();
}

// An address's entry is erased when its count reaches zero, so m_por_endereco holds only addresses
// with live sessions.
std::shared_ptr<Sessao> Sessoes::retira(Mapa::iterator it) {
    std::shared_ptr<Sessao> s = std::move(it->second);
    m_sessoes.erase(it);
    if (!s->m_endereco_contado.empty()) {
        auto e = m_por_endereco.find(s->m_endereco_contado);
        if (e != m_por_endereco.end() && --e->second == 0) m_por_endereco.erase(e);
    }
    return s;
}

// The limits are checked under the same lock as the insert, so two page loads cannot both take the
// last slot. With max_por_endereco 2000 and a count of 2000, the result is nullptr. An empty
// counted address is neither limited nor counted.
std::shared_ptr<Sessao> Sessoes::cria(std::string navegador, std::string endereco) {
    std::lock_guard lk(m_mutex);
    if (m_config.max_sessoes && m_sessoes.size() >= m_config.max_sessoes) return nullptr;
    // One subscriber's IPv6 addresses are one client: its share is counted per /64 network.
    const std::string contado = endereco_contado(endereco);
    if (m_config.max_por_endereco && !contado.empty()) {
        auto e = m_por_endereco.find(contado);
        if (e != m_por_endereco.end() && e->second >= m_config.max_por_endereco) return nullptr;
    }
    auto s = std::make_shared<Sessao>(IdSessao::novo(), m_config.pasta_temp, m_config.relogio, this,
                                      std::move(navegador), std::move(endereco));
    m_sessoes.emplace(s->id().texto(), s);
    if (!contado.empty()) ++m_por_endereco[contado];
    return s;
}

// A busy session never expires, even once ended. An idle ended one expires at once. With a
// 30-minute limit, a session idle for 31 minutes expires.
bool Sessoes::expirada(const Sessao& s, std::chrono::steady_clock::time_point agora) const {
    if (s.ocupada()) return false;
    return s.encerrada() || agora - s.ultimo_acesso() > m_config.tempo_limite;
}

std::shared_ptr<Sessao> Sessoes::procura(std::string_view id, std::string_view navegador) {
    std::shared_ptr<Sessao> achada;
    {
        std::lock_guard lk(m_mutex);
        auto it = m_sessoes.find(std::string(id));
        // A wrong browser id gets nullptr without removing the session, so a guessed key cannot
        // end another browser's session.
        if (it == m_sessoes.end() || it->second->m_navegador != navegador) return nullptr;
        if (it->second->encerrada() || expirada(*it->second, m_config.relogio())) {
            // Destroyed outside the lock: closing its connections may take a while.
            achada = retira(it);
        } else {
            it->second->toca();
            return it->second;
        }
    }
    return nullptr;
}

// Unlike procura, this neither touches nor removes the session.
bool Sessoes::existe(std::string_view id, std::string_view navegador) const {
    std::lock_guard lk(m_mutex);
    auto it = m_sessoes.find(std::string(id));
    return it != m_sessoes.end() && it->second->m_navegador == navegador && !it->second->encerrada() &&
           !expirada(*it->second, m_config.relogio());
}

// This is a linear scan over all sessions, under the store's lock.
bool Sessoes::navegador_conhecido(std::string_view navegador) const {
    if (navegador.empty()) return false;
    std::lock_guard lk(m_mutex);
    for (const auto& [id, s] : m_sessoes)
        if (s->m_navegador == navegador) return true;
    return false;
}

// The token is looked up only among this browser's unexpired sessions, scanned one by one.
std::shared_ptr<Sessao> Sessoes::procura_por_arquivo(std::string_view navegador, std::string_view token) {
    if (navegador.empty()) return nullptr;
    std::lock_guard lk(m_mutex);
    const auto agora = m_config.relogio();
    for (const auto& [id, s] : m_sessoes)
        if (s->m_navegador == navegador && !expirada(*s, agora) && s->arquivo_publicado(token)) {
            s->toca();
            return s;
        }
    return nullptr;
}

// The new browser id is generated before the lock is taken. The pointer check refuses a different
// session that happens to share the id.
std::string Sessoes::renova_id(Sessao& sessao) {
    std::string novo_navegador = hex_aleatorio(16);
    std::lock_guard lk(m_mutex);
    auto it = m_sessoes.find(sessao.id().texto());
    if (it == m_sessoes.end() || it->second.get() != &sessao) throw InternalError("sessão desconhecida");
    const std::string antigo = sessao.m_navegador;
    // The browser's other tabs go on under the new cookie.
    if (!antigo.empty())
        for (auto& [id, s] : m_sessoes)
            if (s->m_navegador == antigo) s->m_navegador = novo_navegador;
    sessao.m_navegador = novo_navegador;
    // The entry is re-keyed by moving the shared_ptr out, erasing, giving a new id and emplacing
    // again. The per-address count stays as it is because the counted address does not change.
    auto s = std::move(it->second);
    m_sessoes.erase(it);
    sessao.m_id = IdSessao::novo();
    m_sessoes.emplace(sessao.id().texto(), std::move(s));
    return novo_navegador;
}

void Sessoes::remove(const Sessao& sessao) {
    // removida is declared before the lock_guard, so it is destroyed after the lock is released.
    std::shared_ptr<Sessao> removida;
    std::lock_guard lk(m_mutex);
    auto it = m_sessoes.find(sessao.id().texto());
    if (it != m_sessoes.end() && it->second.get() == &sessao) removida = retira(it);
}

size_t Sessoes::varre() {
    std::vector<std::shared_ptr<Sessao>> vencidas;
    {
        std::lock_guard lk(m_mutex);
        const auto agora = m_config.relogio();
        for (auto it = m_sessoes.begin(); it != m_sessoes.end();) {
            if (expirada(*it->second, agora)) {
                // The next iterator is taken before retira erases the current one.
                auto proximo = std::next(it);
                vencidas.push_back(retira(it));
                it = proximo;
            } else {
                ++it;
            }
        }
    }
    // The removed sessions are destroyed here, outside the lock, unless a caller still holds one.
    return vencidas.size();
}

size_t Sessoes::quantidade() const {
    std::lock_guard lk(m_mutex);
    return m_sessoes.size();
}

// para_varredura first joins any earlier sweeper, then the stop flag is reset for the new thread.
void Sessoes::inicia_varredura(std::chrono::milliseconds intervalo) {
    para_varredura();
    {
        std::lock_guard lk(m_varredura_mutex);
        m_parar_varredura = false;
    }
    m_varredor = std::thread([this, intervalo] {
        std::unique_lock lk(m_varredura_mutex);
        // wait_for returns true when stopped, which ends the loop, and false on timeout, which
        // sweeps. The lock is released during a sweep, so a stop takes effect once the current
        // sweep and ao_varrer finish.
        while (!m_varredura_cv.wait_for(lk, intervalo, [this] { return m_parar_varredura; })) {
            lk.unlock();
            varre();
            if (m_config.ao_varrer) m_config.ao_varrer();
            lk.lock();
        }
    });
}

void Sessoes::para_varredura() {
    {
        std::lock_guard lk(m_varredura_mutex);
        m_parar_varredura = true;
    }
    m_varredura_cv.notify_all();
    // join waits for a sweep already in progress. Without a running thread, it does nothing.
    if (m_varredor.joinable()) m_varredor.join();
}

}  // namespace ondaria
