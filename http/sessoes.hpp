#pragma once
// The session store. Each page load (each browser tab) has a session of its own, named by a key
// the page sends with every event; the browser's cookie names the browser, and a session answers
// only to the browser it was made for. A session is cheap until a request needs it: its modules
// and cache folder are created on first use, so thousands of idle sessions cost little. A session
// serves one request at a time, on the worker pool the store is given.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ondaria {

/// A session id: 128 random bits from the system's cryptographic generator, as 32 hex digits.
class IdSessao {
public:
    static IdSessao novo();
    /// The id written in a cookie; nullopt unless it has the exact form of an id.
    static std::optional<IdSessao> de_texto(std::string_view texto);
    const std::string& texto() const { return m_texto; }
    bool operator==(const IdSessao&) const = default;

private:
    explicit IdSessao(std::string t) : m_texto(std::move(t)) {}
    std::string m_texto;
};

/// Random bytes from the system's cryptographic generator, as lower-case hex.
std::string hex_aleatorio(size_t bytes);

using Relogio = std::chrono::steady_clock::time_point (*)();

/// How a published file reaches the browser.
enum class Disposicao { Inline, Anexo };

/// A file of the session's cache folder that the session has made reachable by URL.
struct ArquivoPublicado {
    std::string token;
    std::filesystem::path caminho;
    std::string nome;  // name offered to the browser
    Disposicao disposicao = Disposicao::Inline;
};

class Sessoes;

class Sessao : public std::enable_shared_from_this<Sessao> {
public:
    /// Sessions are made by the store (Sessoes::cria).
    Sessao(IdSessao id, std::filesystem::path raiz_cache, Relogio relogio, Sessoes* loja = nullptr,
           std::string navegador = {}, std::string endereco = {});
    ~Sessao();
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;

    /// The session's key: the page sends it with every event.
    const IdSessao& id() const { return m_id; }
    /// The session's tag in the log: a short hash of its id, never the id.
    const std::string& rotulo() const { return m_rotulo; }
    /// The address of the client whose request made the session (per-client counts use it).
    const std::string& endereco_cliente() const { return m_endereco; }
    void define_endereco_cliente(std::string endereco) { m_endereco = std::move(endereco); }

    /// Gives the session a new key, and its browser a new id (the identification calls it, so
    /// that a key or cookie known before stops working). Used from inside a task; the answer to
    /// the current request carries both to the browser.
    void renova_id();
    /// The browser id that renova_id gave, once (the server sends it as the cookie).
    std::optional<std::string> tira_renovacao() { return std::exchange(m_renovacao, std::nullopt); }

    /// Runs the task with the session to itself, after the tasks ahead of it: on the store's
    /// worker pool, or on this thread when the store has none (and the session is idle). Never
    /// blocks the caller. Everything below is used only from inside such a task.
    void em_serie(std::function<void()> tarefa);
    /// True while a task runs or waits.
    bool ocupada() const;

    /// The session's module of type T (made with Sessao&), created on first use. Modules are
    /// what the instances below build on: they go last, newest first.
    template <class T>
    T& modulo();
    /// The session's module of type T if a request has created it.
    template <class T>
    T* modulo_criado() const;

    /// Runs f at the start of every later request of this session, on the thread that serves it,
    /// in registration order (a module installing itself as the thread's current one, say). dono:
    /// the object f refers to, whose hooks esquece_ganchos takes off.
    void ao_iniciar_requisicao(std::function<void()> f, const void* dono = nullptr) {
        m_inicio_requisicao.push_back({dono, std::move(f)});
    }
    /// Runs f at the end of every later request of this session (a module giving its pooled
    /// attachments back, say). Errors are logged, never thrown.
    void ao_fim_requisicao(std::function<void()> f, const void* dono = nullptr) {
        m_fim_requisicao.push_back({dono, std::move(f)});
    }
    /// Takes off the start and end hooks registered for dono (an object let go before the session
    /// ends). Never from inside a hook.
    void esquece_ganchos(const void* dono);
    /// Starts a request of this session on this thread: the thread's request context
    /// (base/contexto.hpp) gets the session's log tag, then the start hooks run. fim_requisicao
    /// runs the end hooks and puts the thread's context back. The server calls each once per
    /// request.
    void inicia_requisicao();
    void fim_requisicao();

    /// The session's cache folder, created on first use; it goes away with the session.
    const std::filesystem::path& pasta_cache();
    /// Where the cache folder is (or will be), without creating it: for modules that only
    /// remember the place and create it when they first write there.
    const std::filesystem::path& caminho_cache();

    /// The session's single instance of T, created on first use (with Sessao& when T's
    /// constructor takes it). Forms and other per-session UI objects live here; they are
    /// destroyed before the main module, newest first.
    template <class T>
    T& instancia();
    /// The session's instance of T if it exists.
    template <class T>
    T* procura() const;
    /// Lets go of the session's instance of T now (nothing may refer to it any more).
    template <class T>
    void descarta_instancia();
    /// Lets go of the session's module of T now (no instance may refer to it any more).
    template <class T>
    void descarta_modulo();
    /// How many instances the session holds.
    size_t instancias() const { return m_objetos.size(); }

    /// Makes a file of the cache folder reachable at the returned URL ("/sessao/arquivo/<token>"),
    /// for this session only. nome: the file name offered to the browser (default: the file's).
    std::string publica_arquivo(const std::filesystem::path& arquivo, Disposicao disposicao = Disposicao::Inline,
                                std::string nome = {});
    const ArquivoPublicado* arquivo_publicado(std::string_view token) const;

    /// Ends the session ("Finalizar", a refused launch): it is forgotten when the current
    /// request ends; its modules and cache folder go with it.
    void encerra() { m_encerrada = true; }
    bool encerrada() const { return m_encerrada; }
    /// Lets go of what an ended session holds (forms, main module, connections, cache folder)
    /// without waiting for the last reference to it.
    void descarta();

    std::chrono::steady_clock::time_point ultimo_acesso() const;
    void toca();

private:
    friend class Sessoes;
    void drena();

    IdSessao m_id;
    std::string m_rotulo;
    Sessoes* m_loja;
    std::string m_navegador;  // changed under the store's lock
    std::string m_endereco;
    std::string m_endereco_contado;  // the one the store counts the session under
    std::optional<std::string> m_renovacao;
    Relogio m_relogio;
    std::atomic<std::chrono::steady_clock::rep> m_ultimo_acesso;
    std::atomic<bool> m_encerrada{false};

    mutable std::mutex m_fila_mutex;
    bool m_ocupada = false;
    std::deque<std::function<void()>> m_fila;

    std::filesystem::path m_raiz_cache;
    std::filesystem::path m_pasta;  // empty until first asked for
    bool m_pasta_criada = false;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_modulos;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_objetos;
    struct Gancho {
        const void* dono;
        std::function<void()> f;
    };
    std::vector<Gancho> m_inicio_requisicao;
    std::vector<Gancho> m_fim_requisicao;
    mutable std::mutex m_arquivos_mutex;  // the store looks for a download's session from outside
    std::vector<ArquivoPublicado> m_arquivos;
    /// Takes the object of type t out of lista and destroys it.
    static void descarta(std::vector<std::pair<std::type_index, std::shared_ptr<void>>>& lista, std::type_index t);
};

struct ConfigSessoes {
    /// Idle time after which a session ends.
    std::chrono::milliseconds tempo_limite = std::chrono::minutes(30);
    /// Root under which each session gets its cache folder.
    std::filesystem::path pasta_temp = "var/temp";
    Relogio relogio = &std::chrono::steady_clock::now;
    /// Runs after each sweep, on the sweeper's thread (the data layer ending idle reads, say).
    std::function<void()> ao_varrer;
    /// Live sessions at most, in all and per client address (an IPv6 client by its /64
    /// network; 0: no limit).
    size_t max_sessoes = 0;
    size_t max_por_endereco = 0;
    /// Where the sessions' tasks run (the server's worker pool); empty: on the calling thread.
    std::function<void(std::function<void()>)> executor;
};

/// All live sessions of the process.
class Sessoes {
public:
    explicit Sessoes(ConfigSessoes config = {});
    ~Sessoes();
    Sessoes(const Sessoes&) = delete;
    Sessoes& operator=(const Sessoes&) = delete;

    /// A new session for a page load of the browser `navegador` from the client address
    /// `endereco`; nullptr beyond the limits.
    std::shared_ptr<Sessao> cria(std::string navegador = {}, std::string endereco = {});
    /// The live session of a key made for that browser, marked as accessed now; nullptr for an
    /// unknown, expired or ended one, or one of another browser.
    std::shared_ptr<Sessao> procura(std::string_view id, std::string_view navegador = {});
    /// Whether procura would find the session (without marking it accessed).
    bool existe(std::string_view id, std::string_view navegador) const;
    /// Whether the browser id has a live session (ids the server never gave are not reused).
    bool navegador_conhecido(std::string_view navegador) const;
    /// The live session of that browser that published the download token.
    std::shared_ptr<Sessao> procura_por_arquivo(std::string_view navegador, std::string_view token);
    /// A new key for the session and a new id for its browser, which every session of that
    /// browser moves to; gives the new browser id.
    std::string renova_id(Sessao& sessao);
    /// Forgets a session (after it ended).
    void remove(const Sessao& sessao);
    /// Ends the sessions idle for longer than the time limit, and the ended ones; gives how many.
    size_t varre();
    size_t quantidade() const;

    /// Starts a thread that sweeps at the given interval, until para_varredura or destruction.
    void inicia_varredura(std::chrono::milliseconds intervalo);
    void para_varredura();

    const ConfigSessoes& config() const { return m_config; }
    /// Sends a task to the worker pool (or runs it here when there is none).
    void executa(std::function<void()> tarefa) const;

private:
    using Mapa = std::unordered_map<std::string, std::shared_ptr<Sessao>>;
    bool expirada(const Sessao& s, std::chrono::steady_clock::time_point agora) const;
    /// Takes a session out of the map (under the lock); it is destroyed by the caller, outside.
    std::shared_ptr<Sessao> retira(Mapa::iterator it);

    ConfigSessoes m_config;
    mutable std::mutex m_mutex;
    Mapa m_sessoes;
    std::unordered_map<std::string, size_t> m_por_endereco;

    std::mutex m_varredura_mutex;
    std::condition_variable m_varredura_cv;
    bool m_parar_varredura = false;
    std::thread m_varredor;
};

template <class T>
T& Sessao::instancia() {
    if (T* existente = procura<T>()) return *existente;
    std::shared_ptr<T> novo;
    if constexpr (std::is_constructible_v<T, Sessao&>)
        novo = std::make_shared<T>(*this);
    else
        novo = std::make_shared<T>();
    T& ref = *novo;
    m_objetos.emplace_back(std::type_index(typeid(T)), std::move(novo));
    return ref;
}

template <class T>
T& Sessao::modulo() {
    if (T* existente = modulo_criado<T>()) return *existente;
    auto novo = std::make_shared<T>(*this);
    T& ref = *novo;
    m_modulos.emplace_back(std::type_index(typeid(T)), std::move(novo));
    return ref;
}

template <class T>
T* Sessao::modulo_criado() const {
    for (const auto& [tipo, obj] : m_modulos)
        if (tipo == std::type_index(typeid(T))) return static_cast<T*>(obj.get());
    return nullptr;
}

template <class T>
T* Sessao::procura() const {
    for (const auto& [tipo, obj] : m_objetos)
        if (tipo == std::type_index(typeid(T))) return static_cast<T*>(obj.get());
    return nullptr;
}

template <class T>
void Sessao::descarta_instancia() {
    descarta(m_objetos, std::type_index(typeid(T)));
}

template <class T>
void Sessao::descarta_modulo() {
    descarta(m_modulos, std::type_index(typeid(T)));
}

}  // namespace ondaria
