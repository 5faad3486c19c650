#include "docflow/Dossiva.Config.hpp"

#include "base/texto.hpp"
#include "data/u_configuracao.hpp"

namespace ondaria {

DossivaAjustes le_ajustes_dossiva(const Configuracao& cfg) {
    DossivaAjustes a;
    const std::string integrado = maiusculas(cfg.le("dossiva", "integrado", "N"));
    a.integrado = integrado == "S" || integrado == "1";
    a.base_url = cfg.le("dossiva", "endereco", a.base_url);
    a.url_web = cfg.le("dossiva", "endereco_web", a.url_web);
    a.sistema = cfg.le("dossiva", "sistema", a.sistema);
    a.ca = cfg.le("dossiva", "ca", a.ca);
    a.tempo_limite_ms = static_cast<long>(cfg.le_inteiro("dossiva", "tempo_limite_ms", a.tempo_limite_ms));
    a.tempo_conexao_ms = static_cast<long>(cfg.le_inteiro("dossiva", "tempo_conexao_ms", a.tempo_conexao_ms));
    return a;
}

TDossivaConfig& TDossivaConfig::GetInstance() {
    static TDossivaConfig instancia;
    return instancia;
}

DossivaAjustes TDossivaConfig::ajustes() const {
    std::lock_guard lk(m_mutex);
    return m_ajustes;
}

void TDossivaConfig::define(DossivaAjustes a) {
    std::lock_guard lk(m_mutex);
    m_ajustes = std::move(a);
}

std::string TDossivaConfig::FBaseURL() const {
    std::lock_guard lk(m_mutex);
    return m_ajustes.base_url;
}

std::string TDossivaTokens::FAccessToken() const {
    std::lock_guard lk(m_mutex);
    return m_access;
}

std::string TDossivaTokens::FRefreshToken() const {
    std::lock_guard lk(m_mutex);
    return m_refresh;
}

void TDossivaTokens::define(const std::string& access, const std::string& refresh) {
    std::lock_guard lk(m_mutex);
    m_access = "Bearer " + access;
    m_refresh = "Bearer " + refresh;
}

void TDossivaTokens::define_access(const std::string& access) {
    std::lock_guard lk(m_mutex);
    m_access = "Bearer " + access;
}

void TDossivaTokens::limpa() {
    std::lock_guard lk(m_mutex);
    m_access.clear();
    m_refresh.clear();
}

bool TDossivaTokens::logado() const {
    std::lock_guard lk(m_mutex);
    return !m_access.empty();
}

}  // namespace ondaria
