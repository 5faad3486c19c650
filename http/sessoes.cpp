#include "http/sessoes.hpp"

#include <openssl/rand.h>

#include <algorithm>

#include "base/erros.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"

namespace fs = std::filesystem;

namespace ondaria {

std::string hex_aleatorio(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1)
        throw InternalError("gerador de números aleatórios indisponível");
    return para_hex(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
}

IdSessao IdSessao::novo() {
    return IdSessao(hex_aleatorio(16));
}

std::optional<IdSessao> IdSessao::de_texto(std::string_view texto) {
    if (texto.size() != 32) return std::nullopt;
    for (char c : texto)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return IdSessao(std::string(texto));
}

Sessao::Sessao(IdSessao id, fs::path raiz_cache, Relogio relogio)
    : m_id(std::move(id)),
      m_rotulo(registro::rotulo_sessao(m_id.texto())),
      m_relogio(relogio),
      m_ultimo_acesso(relogio().time_since_epoch().count()),
      m_raiz_cache(std::move(raiz_cache)) {}

Sessao::~Sessao() {
    descarta();
}

void Sessao::descarta() {
    // The forms may still refer to the main module, so they go first, newest first.
    while (!m_objetos.empty()) m_objetos.pop_back();
    m_inicio_requisicao.clear();
    m_fim_requisicao.clear();
    while (!m_modulos.empty()) m_modulos.pop_back();
    m_arquivos.clear();
    if (!m_pasta.empty()) {
        std::error_code ec;
        fs::remove_all(m_pasta, ec);
        m_pasta.clear();
    }
}

void Sessao::em_serie(std::function<void()> tarefa) {
    {
        std::lock_guard lk(m_fila_mutex);
        if (m_ocupada) {
            m_fila.push_back(std::move(tarefa));
            return;
        }
        m_ocupada = true;
    }
    // The last owner of the session may be a task; keep it alive until the queue is drained.
    const auto eu = shared_from_this();
    for (;;) {
        try {
            tarefa();
        } catch (const std::exception& e) {
            registro::erro(std::string("tarefa de sessão terminou com erro: ") + e.what());
        } catch (...) {
            registro::erro("tarefa de sessão terminou com erro desconhecido");
        }
        tarefa = nullptr;
        std::lock_guard lk(m_fila_mutex);
        if (m_fila.empty()) {
            m_ocupada = false;
            toca();
            return;
        }
        tarefa = std::move(m_fila.front());
        m_fila.erase(m_fila.begin());
    }
}

bool Sessao::ocupada() const {
    std::lock_guard lk(m_fila_mutex);
    return m_ocupada;
}

void Sessao::inicia_requisicao() {
    contexto::inicia(m_rotulo);
    for (const auto& f : m_inicio_requisicao) f();
}

void Sessao::fim_requisicao() {
    for (const auto& f : m_fim_requisicao) {
        try {
            f();
        } catch (const std::exception& e) {
            registro::erro(std::string("falha ao encerrar a requisição: ") + e.what());
        }
    }
    contexto::termina();
}

const fs::path& Sessao::pasta_cache() {
    if (m_pasta.empty()) {
        // The folder name is not the session id: the id is a secret, folder names are not.
        fs::path p = m_raiz_cache / ("sessao-" + hex_aleatorio(8));
        fs::create_directories(p);
        m_pasta = std::move(p);
    }
    return m_pasta;
}

std::string Sessao::publica_arquivo(const fs::path& arquivo, Disposicao disposicao, std::string nome) {
    ArquivoPublicado a;
    a.token = hex_aleatorio(16);
    a.caminho = arquivo;
    a.nome = nome.empty() ? arquivo.filename().string() : std::move(nome);
    a.disposicao = disposicao;
    std::string url = "/sessao/arquivo/" + a.token;
    m_arquivos.push_back(std::move(a));
    return url;
}

const ArquivoPublicado* Sessao::arquivo_publicado(std::string_view token) const {
    for (const auto& a : m_arquivos)
        if (a.token == token) return &a;
    return nullptr;
}

std::chrono::steady_clock::time_point Sessao::ultimo_acesso() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_ultimo_acesso.load()));
}

void Sessao::toca() {
    m_ultimo_acesso = m_relogio().time_since_epoch().count();
}

Sessoes::Sessoes(ConfigSessoes config) : m_config(std::move(config)) {}

Sessoes::~Sessoes() {
    para_varredura();
    std::unordered_map<std::string, std::shared_ptr<Sessao>> todas;
    {
        std::lock_guard lk(m_mutex);
        todas.swap(m_sessoes);
    }
}

std::shared_ptr<Sessao> Sessoes::cria() {
    auto s = std::make_shared<Sessao>(IdSessao::novo(), m_config.pasta_temp, m_config.relogio);
    std::lock_guard lk(m_mutex);
    m_sessoes.emplace(s->id().texto(), s);
    return s;
}

bool Sessoes::expirada(const Sessao& s, std::chrono::steady_clock::time_point agora) const {
    if (s.ocupada()) return false;
    return s.encerrada() || agora - s.ultimo_acesso() > m_config.tempo_limite;
}

std::shared_ptr<Sessao> Sessoes::procura(std::string_view id) {
    std::shared_ptr<Sessao> achada;
    {
        std::lock_guard lk(m_mutex);
        auto it = m_sessoes.find(std::string(id));
        if (it == m_sessoes.end()) return nullptr;
        if (it->second->encerrada() || expirada(*it->second, m_config.relogio())) {
            // Destroyed outside the lock: closing its connections may take a while.
            achada = std::move(it->second);
            m_sessoes.erase(it);
        } else {
            it->second->toca();
            return it->second;
        }
    }
    return nullptr;
}

void Sessoes::remove(const Sessao& sessao) {
    std::shared_ptr<Sessao> removida;
    std::lock_guard lk(m_mutex);
    auto it = m_sessoes.find(sessao.id().texto());
    if (it != m_sessoes.end() && it->second.get() == &sessao) {
        removida = std::move(it->second);
        m_sessoes.erase(it);
    }
}

size_t Sessoes::varre() {
    std::vector<std::shared_ptr<Sessao>> vencidas;
    {
        std::lock_guard lk(m_mutex);
        const auto agora = m_config.relogio();
        for (auto it = m_sessoes.begin(); it != m_sessoes.end();) {
            if (expirada(*it->second, agora)) {
                vencidas.push_back(std::move(it->second));
                it = m_sessoes.erase(it);
            } else {
                ++it;
            }
        }
    }
    return vencidas.size();
}

size_t Sessoes::quantidade() const {
    std::lock_guard lk(m_mutex);
    return m_sessoes.size();
}

void Sessoes::inicia_varredura(std::chrono::milliseconds intervalo) {
    para_varredura();
    {
        std::lock_guard lk(m_varredura_mutex);
        m_parar_varredura = false;
    }
    m_varredor = std::thread([this, intervalo] {
        std::unique_lock lk(m_varredura_mutex);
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
    if (m_varredor.joinable()) m_varredor.join();
}

}  // namespace ondaria
