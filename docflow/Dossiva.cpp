/*
 * Implements the operations of the document-flow service client. Each operation builds a
 * TDossivaRequest over the session's tokens, sets a resource, parameters or a body, executes it,
 * and reads fields of the JSON answer through le_int64 and le_texto. The anonymous operations
 * first run the anonymous start on a request and then reuse that same request object for their
 * look-ups. Filter values pass through filtro_igual before anything is sent. Answers with rows are
 * read through linhas, which accepts either a "data" envelope or a bare array.
 */
#include "docflow/Dossiva.hpp"

#include <openssl/evp.h>

#include "base/erros.hpp"
#include "docflow/Dossiva.Request.hpp"

namespace ondaria {

namespace {

std::string base() {
    return TDossivaConfig::GetInstance().FBaseURL();
}

/// The rows of an answer: its "data" array, or the answer itself when it is an array.
const nlohmann::json& linhas(const nlohmann::json& j) {
    // Static, so the returned reference stays valid after the call. An answer that is neither kind
    // yields no rows, for example an object without "data" or one whose "data" is not an array.
    static const nlohmann::json vazio = nlohmann::json::array();
    if (j.is_object() && j.contains("data") && j["data"].is_array()) return j["data"];
    if (j.is_array()) return j;
    return vazio;
}

/// Anonymous access: the request is first used for the anonymous start.
bool anonimo(TDossivaRequest& r) {
    // On success the base goes back to the service root, so the callers' Resource paths are joined
    // to it.
    r.BaseURL(base() + "/api/auth/anonymous");
    if (!r.Get()) return false;
    r.BaseURL(base());
    return true;
}

// Turns Base64url into standard Base64 and pads it to a multiple of four, because EVP_DecodeBlock
// takes only padded standard input. For example, a 6-character part is padded to 8, decoded to 6
// bytes, then cut by its 2 pad bytes to 4.
std::string base64url_decodifica(std::string s) {
    for (char& c : s) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (s.size() % 4) s += '=';
    // Three bytes for every four characters, the most the block can produce.
    std::string r(s.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                  reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    // A character outside the alphabet gives a negative count. The empty result then fails JSON
    // parsing in carga_token, which returns null.
    if (n < 0) return {};
    r.resize(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t pad = 0;
    while (pad < 2 && s.size() > pad && s[s.size() - 1 - pad] == '=') ++pad;
    r.resize(r.size() - std::min(pad, r.size()));
    return r;
}

// Non-empty, at most 18 characters, digits only; any 18-digit number fits in int64.
bool so_digitos(const std::string& s) {
    return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// A value holding ";" or "," is refused, because ";" joins conditions and "," separates the parts
// of one condition, as in the two-condition user filter of PessoaPorDocumento. The column is not
// checked.
std::optional<std::string> filtro_igual(const std::string& coluna, const std::string& valor) {
    if (valor.find_first_of(";,") != std::string::npos) return std::nullopt;
    return coluna + ",eq," + valor;
}

nlohmann::json carga_token(const std::string& token) {
    std::string t = token;
    // Strips the "Bearer " prefix that TDossivaToken puts in front of a token.
    if (t.rfind("Bearer ", 0) == 0) t = t.substr(7);
    const size_t a = t.find('.');
    // A token without a dot gives null. With a single dot, everything after it is taken as the
    // claims part.
    if (a == std::string::npos) return nullptr;
    const size_t b = t.find('.', a + 1);
    const std::string parte = t.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    // Parsed without exceptions, so unreadable claims come back as null instead of raising.
    auto j = nlohmann::json::parse(base64url_decodifica(parte), nullptr, false);
    return j.is_discarded() ? nlohmann::json(nullptr) : j;
}

nlohmann::json TDossivaPessoa::json() const {
    return {{"id_pes", FId},
            {"tipo_pes", FTipo},
            {"documento_pes", FDocumento},
            {"nome_pes", FNome},
            {"status_pes", FStatus}};
}

int64_t TDossiva::NaoLidas() {
    TDossivaRequest r(m_tokens);
    r.Resource("/api/fluxo/inbox/unread");
    // A failed call gives 0, the same as an empty inbox. A success without "count" raises from
    // le_int64.
    if (!r.Get()) return 0;
    return le_int64(r.JSONValue(), "count");
}

bool TDossiva::BaixaFoto(std::ostream& destino) {
    // The photo id comes from the claims of the session's own access token. A token lacking
    // "id_photo" ends with false before any request.
    const nlohmann::json carga = carga_token(m_tokens.FAccessToken());
    if (!carga.is_object() || !carga.contains("id_photo")) return false;
    const auto& v = carga["id_photo"];
    // The claim may be a JSON integer or a string. Any other kind becomes empty and is refused by
    // so_digitos.
    const std::string id = v.is_number_integer() ? std::to_string(v.get<int64_t>())
                           : v.is_string()       ? v.get<std::string>()
                                                 : "";
    // The id goes into the path: digits only.
    if (!so_digitos(id)) return false;
    TDossivaRequest r(m_tokens);
    // The id is placed in a full BaseURL, not a percent-encoded suffix.
    r.BaseURL(base() + "/api/files/arquivos/" + id + "/download");
    // An empty body counts as failure even when the status is below 400.
    if (!r.Get() || r.RawBytes().empty()) return false;
    destino.write(r.RawBytes().data(), static_cast<std::streamsize>(r.RawBytes().size()));
    destino.seekp(0);
    return true;
}

nlohmann::json TDossiva::LeFluxo(int64_t id) {
    TDossivaRequest r(m_tokens);
    // The id goes as the suffix, which url() joins after the resource with "/".
    r.Resource("api/fluxo/fluxos").ResourceSuffix(std::to_string(id));
    // Null on failure, so callers tell a failure from an answer with is_null.
    if (!r.Get()) return nullptr;
    return r.JSONValue();
}

int64_t TDossiva::CriaFluxo(const nlohmann::json& fluxo) {
    TDossivaRequest r(m_tokens);
    r.Resource("api/fluxo/fluxos").Body(fluxo);
    if (!r.Post()) return 0;
    // A successful answer without "id_fxo" raises here instead of giving 0.
    return le_int64(r.JSONValue(), "id_fxo");
}

bool TDossiva::AdicionaTramite(const TDossivaTramite* tramite) {
    if (!tramite) throw ExternalServiceError("Trâmite não instanciado");
    if (tramite->FIdFluxo <= 0) throw ExternalServiceError("Identificador de processo inválido");
    TDossivaRequest r(m_tokens);
    // FDados is sent unchanged as the body; the flow id travels only in the path.
    r.Resource("/api/fluxo/inbox/fluxos/" + std::to_string(tramite->FIdFluxo) + "/tramites").Body(tramite->FDados);
    return r.Post();
}

bool TDossiva::AlteraSenha(const std::string& senha, int64_t id_usuario) {
    TDossivaRequest r(m_tokens);
    r.Resource("/api/auth/users").ResourceSuffix(std::to_string(id_usuario)).Body({{"senha_usr", senha}});
    r.Put();
    // Put's own result is ignored. Only 204 counts, so another success status such as 200 gives
    // false.
    return r.StatusCode() == 204;
}

std::optional<TDossivaPessoa> TDossiva::PessoaPorDocumento(const std::string& documento) {
    const auto filtro = filtro_igual("documento_pes", documento);
    if (!filtro) return std::nullopt;
    TDossivaRequest r(m_tokens);
    // The anonymous start and both look-ups share this one request.
    if (!anonimo(r)) return std::nullopt;
    r.Resource("/api/fluxo/pessoas").AddParam("fields", *filtro);
    if (!r.Get()) return std::nullopt;
    const auto& pessoas = linhas(r.JSONValue());
    if (pessoas.empty()) return std::nullopt;
    // Only the first row is used when several persons match.
    const auto& p = pessoas[0];
    TDossivaPessoa pessoa;
    // id_pes is required, since le_int64 raises without it. The other fields are read only when
    // present and keep their defaults otherwise.
    pessoa.FId = le_int64(p, "id_pes");
    if (p.contains("tipo_pes")) pessoa.FTipo = static_cast<int16_t>(le_int64(p, "tipo_pes"));
    if (p.contains("status_pes")) pessoa.FStatus = static_cast<int16_t>(le_int64(p, "status_pes"));
    if (p.contains("documento_pes")) pessoa.FDocumento = le_texto(p, "documento_pes");
    if (p.contains("nome_pes")) pessoa.FNome = le_texto(p, "nome_pes");
    // The person filter is dropped so it is not sent with the user look-up. The anonymous base
    // stays.
    r.ClearParams();
    // Two conditions joined by ";": the user whose person id matches and whose tipo_usr is 0. FId
    // is a number, so it needs no filtro_igual check.
    r.Resource("/api/auth/users").AddParam("fields", "id_pes_usr,eq," + std::to_string(pessoa.FId) + ";tipo_usr,eq,0");
    // A failed or empty user look-up still returns the person, with FIdUsuario 0 and an empty
    // FLogin.
    if (r.Get()) {
        const auto& usuarios = linhas(r.JSONValue());
        if (!usuarios.empty()) {
            pessoa.FIdUsuario = le_int64(usuarios[0], "id_usr");
            pessoa.FLogin = le_texto(usuarios[0], "login_usr");
        }
    }
    return pessoa;
}

std::optional<TDossivaToken> TDossiva::Login(const std::string& usuario, const std::string& senha,
                                             const std::string& sistema) {
    // The password travels only in the body of the first step, never in an address.
    TDossivaRequest r(m_tokens);
    r.BaseURL(base() + "/api/auth/login");
    r.AddHeader("x-system", sistema);
    r.Body({{"username", usuario}, {"password", senha}});
    if (!r.Post()) return std::nullopt;
    const std::string publica = le_texto(r.JSONValue(), "public_key");
    const std::string privada = le_texto(r.JSONValue(), "private_key");
    // The HMAC is keyed with the private key over "public:user:system". For example, user "u1" and
    // system "S1" sign "<public_key>:u1:S1".
    const std::string assinatura = hmac_sha1_hex(privada, publica + ":" + usuario + ":" + sistema);
    // Second step on the same request: the body is dropped, and the x-system header set above is
    // still sent.
    r.ClearBody();
    r.AddHeader("x-public-key", publica);
    // Replaces the access-token Authorization that the constructor set.
    r.AddHeader("Authorization", assinatura);
    if (!r.Get()) return std::nullopt;
    TDossivaToken token;
    // Both tokens are read before anything is stored. A missing field raises and leaves the
    // session's tokens as they were.
    const std::string access = le_texto(r.JSONValue(), "access");
    const std::string refresh = le_texto(r.JSONValue(), "refresh");
    // TDossivaToken keeps each token with "Bearer " in front, while the session receives them
    // bare.
    token.Access(access);
    token.Refresh(refresh);
    m_tokens.define(access, refresh);
    return token;
}

bool TDossiva::AutorizadoSistema(int64_t id_usuario, const std::string& sigla) {
    const auto filtro = filtro_igual("sigla_sis", sigla);
    // A sigla with a separator gives false without any call.
    if (!filtro) return false;
    TDossivaRequest r(m_tokens);
    if (!anonimo(r)) return false;
    r.Resource("/api/auth/users/" + std::to_string(id_usuario) + "/authorized-systems").AddParam("fields", *filtro);
    if (!r.Get()) return false;
    return !linhas(r.JSONValue()).empty();
}

bool TDossiva::ConcedeSistema(const std::string& sigla, int64_t id_usuario) {
    const auto filtro = filtro_igual("sigla_sis", sigla);
    // An unusable sigla raises the same text as an unknown one.
    if (!filtro) throw ExternalServiceError("Nenhum sistema cadastrado com a sigla " + sigla);
    TDossivaRequest r(m_tokens);
    if (!anonimo(r)) return false;
    r.Resource("/api/auth/systems").AddParam("fields", *filtro);
    r.Get();
    const auto& sistemas = linhas(r.JSONValue());
    if (sistemas.empty()) throw ExternalServiceError("Nenhum sistema cadastrado com a sigla " + sigla);
    // The first system found and the first group of it are used.
    const int64_t id_sistema = le_int64(sistemas[0], "id_sis");
    r.ClearParams();
    r.Resource("/api/auth/groups").AddParam("fields", "id_sis_grp,eq," + std::to_string(id_sistema));
    r.Get();
    const auto& grupos = linhas(r.JSONValue());
    if (grupos.empty()) throw ExternalServiceError("Nenhum grupo de usuário cadastrado para o sistema " + sigla);
    const int64_t id_grupo = le_int64(grupos[0], "id_grp");
    r.ClearParams();
    // The grant is a PUT on the user carrying one group entry marked INSERTED, with the group id
    // sent as a string.
    r.Resource("/api/auth/users").ResourceSuffix(std::to_string(id_usuario));
    r.Body({{"grupos",
             nlohmann::json::array({{{"id_grp_gru", std::to_string(id_grupo)}, {"object_state", "INSERTED"}}})}});
    return r.Put();
}

}  // namespace ondaria
