/*
 * Implements the mutex-guarded accessors of the single process-wide Dossiva settings and of one
 * session's tokens. Every read returns a copy taken under the lock, so no caller keeps a reference
 * into data that another thread may replace.
 */
#include "docflow/Dossiva.Config.hpp"

namespace ondaria {

TDossivaConfig& TDossivaConfig::GetInstance() {
    // A function-local static is initialised once, even when the first calls arrive concurrently.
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
    // The prefix is added here, so callers pass the bare token and readers get a value ready for
    // the Authorization header.
    m_refresh = "Bearer " + refresh;
}

void TDossivaTokens::define_access(const std::string& access) {
    std::lock_guard lk(m_mutex);
    // The refresh token is kept, so a later refresh can still run.
    m_access = "Bearer " + access;
}

void TDossivaTokens::limpa() {
    std::lock_guard lk(m_mutex);
    m_access.clear();
    m_refresh.clear();
}

bool TDossivaTokens::logado() const {
    std::lock_guard lk(m_mutex);
    // Only the access token decides this, so a session whose access token was set by define_access
    // alone counts as logged in.
    return !m_access.empty();
}

}  // namespace ondaria
