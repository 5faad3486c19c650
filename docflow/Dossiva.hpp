#pragma once
// The document-flow service (Dossiva) client: one operation per service call.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "docflow/Dossiva.Config.hpp"
#include "docflow/Dossiva.Files.hpp"

namespace ondaria {

/// The answer of a login; the properties hold "Bearer " + the token.
class TDossivaToken {
public:
    void Access(const std::string& valor) { FAccess = "Bearer " + valor; }
    void Refresh(const std::string& valor) { FRefresh = "Bearer " + valor; }
    std::string FAccess, FRefresh;
};

/// A person of the service.
struct TDossivaPessoa {
    int64_t FId = 0;
    int16_t FTipo = 0;
    std::string FDocumento;
    std::string FNome;
    int16_t FStatus = 0;
    int64_t FIdUsuario = 0;  // from the user look-up, not sent
    std::string FLogin;      // from the user look-up, not sent
    nlohmann::json json() const;
};

/// A transit of a flow: the flow it belongs to and the fields the caller supplies.
struct TDossivaTramite {
    int64_t FIdFluxo = 0;
    nlohmann::json FDados = nlohmann::json::object();
};

/// A filter value of the "fields" parameter ("column,eq,value"); nullopt when the value holds a
/// separator that would add a condition of its own.
std::optional<std::string> filtro_igual(const std::string& coluna, const std::string& valor);

class TDossiva {
public:
    /// New: calls made with the tokens of one session.
    explicit TDossiva(TDossivaTokens& tokens) : m_tokens(tokens), m_files(tokens) {}

    /// The count of unread items of the inbox (0 when the call fails).
    int64_t NaoLidas();
    /// The user's photo (its id from the access token) into the stream; true when bytes came.
    bool BaixaFoto(std::ostream& destino);
    /// A flow by id (null when the call fails).
    nlohmann::json LeFluxo(int64_t id);
    /// Creates a flow: its "id_fxo", or 0.
    int64_t CriaFluxo(const nlohmann::json& fluxo);
    /// Adds a transit to its flow. Raises "Trâmite não instanciado" without one and
    /// "Identificador de processo inválido" for a flow id of zero or less.
    bool AdicionaTramite(const TDossivaTramite* tramite);
    TDossivaFiles& Files() { return m_files; }
    /// Changes a user's password (true when the service answers 204).
    bool AlteraSenha(const std::string& senha, int64_t id_usuario);
    /// The person with the document number and its user (anonymous access).
    std::optional<TDossivaPessoa> PessoaPorDocumento(const std::string& documento);
    /// The signed two-step login; on success the session's tokens are replaced.
    std::optional<TDossivaToken> Login(const std::string& usuario, const std::string& senha,
                                       const std::string& sistema);
    /// Whether the user may use the system (anonymous access).
    bool AutorizadoSistema(int64_t id_usuario, const std::string& sigla);
    /// Puts the user into the system's group (anonymous access). Raises "Nenhum sistema
    /// cadastrado com a sigla ..." or "Nenhum grupo de usuário cadastrado para o sistema ...".
    bool ConcedeSistema(const std::string& sigla, int64_t id_usuario);

private:
    TDossivaTokens& m_tokens;
    TDossivaFiles m_files;
};

/// The claims of a JSON web token (the Base64url-decoded second part; null when unreadable).
nlohmann::json carga_token(const std::string& token);

}  // namespace ondaria
