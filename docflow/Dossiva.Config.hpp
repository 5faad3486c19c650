#pragma once
// The document-flow service (Dossiva) client's settings ([dossiva], DossivaAjustes), one set per process, and the
// tokens a session holds after it logs in.

#include <mutex>
#include <string>

#include "data/u_configuracao.hpp"

namespace ondaria {

/// The process-wide configuration: read by every session, written at start (and by tests).
class TDossivaConfig {
public:
    static TDossivaConfig& GetInstance();
    DossivaAjustes ajustes() const;
    void define(DossivaAjustes a);
    std::string FBaseURL() const;

private:
    mutable std::mutex m_mutex;
    DossivaAjustes m_ajustes;
};

/// The tokens of one session (each session logs in with its own operator's credentials). The
/// values are the "Authorization" headers: "Bearer " followed by the token, empty until a login.
/// Guarded by a lock: a session's requests are serial, but a client object may be shared.
class TDossivaTokens {
public:
    std::string FAccessToken() const;
    std::string FRefreshToken() const;
    /// Stores both tokens as "Bearer " + value.
    void define(const std::string& access, const std::string& refresh);
    void define_access(const std::string& access);
    /// Forgets both (a failed refresh means the next sending asks for the password again).
    void limpa();
    bool logado() const;

private:
    mutable std::mutex m_mutex;
    std::string m_access, m_refresh;
};

}  // namespace ondaria
