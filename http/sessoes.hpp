#pragma once
// The session store. A session is cheap until a request needs it: the main module, the
// database connections and the cache folder are created on first use, so thousands of idle
// sessions cost little. A session serves one request at a time.

#include <atomic>
#include <chrono>
#include <condition_variable>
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

class Sessao : public std::enable_shared_from_this<Sessao> {
public:
    /// Sessions are made by the store (Sessoes::cria).
    Sessao(IdSessao id, std::filesystem::path raiz_cache, Relogio relogio);
    ~Sessao();
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;

    const IdSessao& id() const { return m_id; }
    /// The session's tag in the log: a short hash of its id, never the id.
    const std::string& rotulo() const { return m_rotulo; }
    /// The address of the client whose request made the session (per-client counts use it).
    const std::string& endereco_cliente() const { return m_endereco_cliente; }
    void define_endereco_cliente(std::string endereco) { m_endereco_cliente = std::move(endereco); }

    /// Runs the task with the session to itself: at once on this thread when the session is idle,
    /// otherwise after the tasks ahead of it, on the thread that is serving the session. Never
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
    /// in registration order (a module installing itself as the thread's current one, say).
    void ao_iniciar_requisicao(std::function<void()> f) { m_inicio_requisicao.push_back(std::move(f)); }
    /// Runs f at the end of every later request of this session (a module giving its pooled
    /// attachments back, say). Errors are logged, never thrown.
    void ao_fim_requisicao(std::function<void()> f) { m_fim_requisicao.push_back(std::move(f)); }
    /// Starts a request of this session on this thread: the thread's request context
    /// (base/contexto.hpp) gets the session's log tag, then the start hooks run. fim_requisicao
    /// runs the end hooks and puts the thread's context back. The server calls each once per
    /// request.
    void inicia_requisicao();
    void fim_requisicao();

    /// The session's cache folder, created on first use; it goes away with the session.
    const std::filesystem::path& pasta_cache();

    /// The session's single instance of T, created on first use (with Sessao& when T's
    /// constructor takes it). Forms and other per-session UI objects live here; they are
    /// destroyed before the main module, newest first.
    template <class T>
    T& instancia();
    /// The session's instance of T if it exists.
    template <class T>
    T* procura() const;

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
    IdSessao m_id;
    std::string m_rotulo;
    std::string m_endereco_cliente;
    Relogio m_relogio;
    std::atomic<std::chrono::steady_clock::rep> m_ultimo_acesso;
    std::atomic<bool> m_encerrada{false};

    mutable std::mutex m_fila_mutex;
    bool m_ocupada = false;
    std::vector<std::function<void()>> m_fila;

    std::filesystem::path m_raiz_cache;
    std::filesystem::path m_pasta;  // empty until created
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_modulos;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_objetos;
    std::vector<std::function<void()>> m_inicio_requisicao;
    std::vector<std::function<void()>> m_fim_requisicao;
    std::vector<ArquivoPublicado> m_arquivos;
};

struct ConfigSessoes {
    /// Idle time after which a session ends.
    std::chrono::milliseconds tempo_limite = std::chrono::minutes(30);
    /// Root under which each session gets its cache folder.
    std::filesystem::path pasta_temp = "var/temp";
    Relogio relogio = &std::chrono::steady_clock::now;
    /// Runs after each sweep, on the sweeper's thread (the data layer ending idle reads, say).
    std::function<void()> ao_varrer;
};

/// All live sessions of the process.
class Sessoes {
public:
    explicit Sessoes(ConfigSessoes config = {});
    ~Sessoes();
    Sessoes(const Sessoes&) = delete;
    Sessoes& operator=(const Sessoes&) = delete;

    std::shared_ptr<Sessao> cria();
    /// The live session of an id, marked as accessed now; nullptr for an unknown, expired or
    /// ended one.
    std::shared_ptr<Sessao> procura(std::string_view id);
    /// Forgets a session (after it ended).
    void remove(const Sessao& sessao);
    /// Ends the sessions idle for longer than the time limit, and the ended ones; gives how many.
    size_t varre();
    size_t quantidade() const;

    /// Starts a thread that sweeps at the given interval, until para_varredura or destruction.
    void inicia_varredura(std::chrono::milliseconds intervalo);
    void para_varredura();

    const ConfigSessoes& config() const { return m_config; }

private:
    bool expirada(const Sessao& s, std::chrono::steady_clock::time_point agora) const;

    ConfigSessoes m_config;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<Sessao>> m_sessoes;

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

}  // namespace ondaria
