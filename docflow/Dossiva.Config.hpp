#pragma once
// The document-flow service (Dossiva) client's settings, one set per process, and the tokens a
// session holds after it logs in.

#include <mutex>
#include <string>

namespace ondaria {

class Configuracao;

/// What a deployment sets under [dossiva].
struct DossivaAjustes {
    /// Base address of the service's API; only https is accepted.
    std::string base_url = "https://api.dossiva.com.br";
    /// The service's web address, where the operator lands after a sending (_UrlDossiva).
    std::string url_web = "https://app.dossiva.com.br";
    /// Shows the preview's sending button (_IntegradoDossiva).
    bool integrado = false;
    /// System acronym sent at login and on the send page.
    std::string sistema = "VELTO";
    /// File of the certificate authorities that the service's certificate must chain to (empty:
    /// the system's). Verification is never switched off.
    std::string ca;
    /// Time-out of each request and of making the connection.
    long tempo_limite_ms = 900000;
    long tempo_conexao_ms = 30000;
};

/// Reads the [dossiva] section of the settings (keys: integrado, endereco, endereco_web, sistema,
/// ca, tempo_limite_ms, tempo_conexao_ms).
DossivaAjustes le_ajustes_dossiva(const Configuracao& cfg);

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
