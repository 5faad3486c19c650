#pragma once
// One call to the document-flow service: address, headers, query parameters, a JSON body or
// multipart parts, the time-out; executed with one of the four methods. A 403 answer gets one
// token refresh and one repeat. Network failures, time-outs and refused certificates raise
// ExternalServiceError with a text for the operator.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docflow/Dossiva.Config.hpp"

namespace ondaria {

class TUniClientDataSet;

/// One part of a multipart upload: a file read from disk, or text.
struct ParteMultipart {
    std::string nome;
    std::string arquivo;       // local path of the file (empty: the part holds `dados`)
    std::string nome_arquivo;  // file name offered to the service
    std::string dados;
    std::string content_type;
    std::vector<std::string> cabecalhos;  // extra part headers, "Name: value"
};

class TDossivaRequest {
public:
    /// New: a request of the session whose tokens are given; "Authorization" is set to the
    /// access token and the time-out to the configured one (900000 ms unless set).
    explicit TDossivaRequest(TDossivaTokens& tokens);
    TDossivaRequest(TDossivaTokens& tokens, const DossivaAjustes& ajustes);

    TDossivaRequest& Body(nlohmann::json json);
    /// Sets a header (replacing one of the same name).
    TDossivaRequest& AddHeader(const std::string& nome, const std::string& valor);
    TDossivaRequest& AddParam(const std::string& nome, const std::string& valor);
    TDossivaRequest& ClearBody();
    TDossivaRequest& ClearHeaders();
    TDossivaRequest& ClearParams();
    TDossivaRequest& Clear();
    /// Multipart parts sent instead of the JSON body.
    TDossivaRequest& Multipart(std::vector<ParteMultipart> partes);

    /// The last answer's body parsed as JSON (null when it is empty or not JSON).
    const nlohmann::json& JSONValue() const { return m_json; }
    const std::string& RawBytes() const { return m_corpo; }
    int StatusCode() const { return m_status; }

    TDossivaRequest& BaseURL(std::string url);
    TDossivaRequest& Resource(std::string recurso);
    TDossivaRequest& ResourceSuffix(std::string sufixo);
    TDossivaRequest& DataSetAdapter(TUniClientDataSet* ds);
    TDossivaRequest& Timeout(long ms);

    /// Execute; true when the final status is below 400.
    bool Get();
    bool Delete();
    bool Post();
    bool Put();

    /// The address as it is sent: base, resource and suffix joined by "/", each suffix and
    /// parameter value percent-encoded.
    std::string url() const;
    const std::string& header(const std::string& nome) const;

private:
    bool executa(const char* metodo);
    void envia(const char* metodo);
    bool renova_token();
    void preenche_dataset();

    TDossivaTokens& m_tokens;
    DossivaAjustes m_ajustes;
    std::string m_base, m_recurso, m_sufixo;
    std::vector<std::pair<std::string, std::string>> m_headers, m_params;
    std::optional<std::string> m_body;
    std::vector<ParteMultipart> m_partes;
    TUniClientDataSet* m_dataset = nullptr;
    long m_timeout_ms;
    int m_status = 0;
    std::string m_corpo;
    nlohmann::json m_json;
};

/// Percent-encodes every byte outside the unreserved set (RFC 3986).
std::string codifica_url(std::string_view texto);
/// Lower-case hexadecimal HMAC-SHA1 of the UTF-8 bytes of the message with the UTF-8 bytes of
/// the key.
std::string hmac_sha1_hex(std::string_view chave, std::string_view mensagem);

/// A 64-bit number of an answer object: raises "Value '<key>' not found" when it is missing and
/// "Conversion from <type> to Int64 is not supported" when it is not a whole number.
int64_t le_int64(const nlohmann::json& objeto, const std::string& chave);
/// A text of an answer object ("Value '<key>' not found" when missing).
std::string le_texto(const nlohmann::json& objeto, const std::string& chave);

}  // namespace ondaria
