/*
 * Wraps one HTTPS call to the document-flow service on top of libcurl. A TDossivaRequest collects
 * base address, resource, suffix, query parameters, headers and a JSON or multipart body through
 * chained setters, and Get, Post, Put or Delete send it. Each send builds a fresh curl handle,
 * keeps the status, raw body and parsed JSON, and throws ExternalServiceError on transport faults.
 * A 403 triggers one refresh with the session's refresh token and one resend. With a dataset
 * attached, the JSON answer becomes its rows and columns.
 */
#include "docflow/Dossiva.Request.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/erros.hpp"
#include "base/texto.hpp"
#include "data/u_UniClientDataSet.hpp"

namespace ondaria {

namespace {

void inicia_curl() {
    static std::once_flag uma_vez;
    // call_once runs the global curl setup a single time, even when several threads send at once.
    std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t acumula(char* p, size_t tamanho, size_t n, void* destino) {
    static_cast<std::string*>(destino)->append(p, tamanho * n);
    // Returning the full count tells curl that every byte was taken. Any other count would make
    // curl abort the transfer.
    return tamanho * n;
}

// These deleters let unique_ptr free the handle, the header list and the mime tree on every exit,
// including a throw.
struct FechaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct FechaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct FechaMime {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

bool tem_quebra(std::string_view s) {
    // A CR or LF inside a header would end the line early and start another header line.
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The address without its query, for error texts.
std::string sem_consulta(const std::string& url) {
    return url.substr(0, url.find('?'));
}

std::string texto_erro(CURLcode rc, const char* buffer, long tempo_ms, const std::string& url) {
    // curl's error buffer is more specific than the generic text for the code, so it is used when
    // filled.
    std::string detalhe = buffer && *buffer ? buffer : curl_easy_strerror(rc);
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            return "O Dossiva não respondeu em " + std::to_string(tempo_ms) + " ms (" + sem_consulta(url) + ").";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
            return "Certificado do Dossiva recusado: " + detalhe;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return "Não foi possível conectar ao Dossiva: " + detalhe;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "O endereço do Dossiva precisa usar https: " + sem_consulta(url);
        default:
            return "Falha na comunicação com o Dossiva: " + detalhe;
    }
}

}  // namespace

std::string codifica_url(std::string_view texto) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    r.reserve(texto.size() * 3);
    // Only unreserved characters pass through. Every other byte becomes %XX on its own: "a b"
    // gives "a%20b", and the two UTF-8 bytes of é give %C3%A9.
    for (unsigned char c : texto) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

std::string hmac_sha1_hex(std::string_view chave, std::string_view mensagem) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // SHA-1 yields 20 bytes, so the result is 40 lower-case hex digits.
    if (!HMAC(EVP_sha1(), chave.data(), static_cast<int>(chave.size()),
              reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size(), md, &n))
        throw InternalError("HMAC-SHA1 indisponível");
    static const char* hex = "0123456789abcdef";
    std::string r;
    for (unsigned i = 0; i < n; ++i) {
        r += hex[md[i] >> 4];
        r += hex[md[i] & 15];
    }
    return r;
}

int64_t le_int64(const nlohmann::json& objeto, const std::string& chave) {
    if (!objeto.is_object() || !objeto.contains(chave)) throw ExternalServiceError("Value '" + chave + "' not found");
    const auto& v = objeto[chave];
    if (v.is_number_integer()) return v.get<int64_t>();
    // A float passes only with no fractional part: 7.0 gives 7, while 7.5 throws.
    if (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<int64_t>(v.get<double>())))
        return static_cast<int64_t>(v.get<double>());
    if (v.is_string()) {
        // Numbers sent as text are accepted when they are plain digits.
        const std::string s = v.get<std::string>();
        // At most 18 digits keeps stoll below the int64 limit. A sign, a space or an empty text is
        // refused and falls through to the throw.
        if (!s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos)
            return std::stoll(s);
    }
    throw ExternalServiceError(std::string("Conversion from ") + v.type_name() + " to Int64 is not supported");
}

std::string le_texto(const nlohmann::json& objeto, const std::string& chave) {
    if (!objeto.is_object() || !objeto.contains(chave)) throw ExternalServiceError("Value '" + chave + "' not found");
    const auto& v = objeto[chave];
    if (v.is_string()) return v.get<std::string>();
    // A number becomes its JSON text, so 42 gives "42". Null, booleans, objects and arrays throw.
    if (v.is_number()) return v.dump();
    throw ExternalServiceError(std::string("Conversion from ") + v.type_name() + " to string is not supported");
}

TDossivaRequest::TDossivaRequest(TDossivaTokens& tokens)
    : TDossivaRequest(tokens, TDossivaConfig::GetInstance().ajustes()) {}

TDossivaRequest::TDossivaRequest(TDossivaTokens& tokens, const DossivaAjustes& ajustes)
    : m_tokens(tokens), m_ajustes(ajustes), m_base(ajustes.base_url), m_timeout_ms(900000) {
    // A zero or negative setting keeps the 900000 ms default.
    if (ajustes.tempo_limite_ms > 0) m_timeout_ms = ajustes.tempo_limite_ms;
    // The token is read once, here. With no login the value is empty, and envia then sends the
    // header as "Authorization;".
    AddHeader("Authorization", m_tokens.FAccessToken());
}

TDossivaRequest& TDossivaRequest::Body(nlohmann::json json) {
    // Text that is not UTF-8 (a record read in another charset) is sent with replacement marks
    // rather than failing the call.
    m_body = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return *this;
}

TDossivaRequest& TDossivaRequest::AddHeader(const std::string& nome, const std::string& valor) {
    // Names compare without case, so each header name holds one value and a later call replaces
    // it.
    for (auto& [n, v] : m_headers)
        if (iguais_sem_caixa(n, nome)) {
            v = valor;
            return *this;
        }
    m_headers.emplace_back(nome, valor);
    return *this;
}

TDossivaRequest& TDossivaRequest::AddParam(const std::string& nome, const std::string& valor) {
    // Parameters are appended, so a repeated name is sent once per call, in the order added.
    m_params.emplace_back(nome, valor);
    return *this;
}

TDossivaRequest& TDossivaRequest::ClearBody() {
    // Drops both the JSON body and the multipart parts.
    m_body.reset();
    m_partes.clear();
    return *this;
}
TDossivaRequest& TDossivaRequest::ClearHeaders() {
    m_headers.clear();
    return *this;
}
TDossivaRequest& TDossivaRequest::ClearParams() {
    m_params.clear();
    return *this;
}
TDossivaRequest& TDossivaRequest::Clear() {
    // Base, resource, suffix, timeout and dataset stay as they are; only body, parameters and
    // headers are cleared.
    return ClearBody().ClearParams().ClearHeaders();
}
TDossivaRequest& TDossivaRequest::Multipart(std::vector<ParteMultipart> partes) {
    m_partes = std::move(partes);
    return *this;
}
TDossivaRequest& TDossivaRequest::BaseURL(std::string url) {
    m_base = std::move(url);
    return *this;
}
TDossivaRequest& TDossivaRequest::Resource(std::string recurso) {
    m_recurso = std::move(recurso);
    return *this;
}
TDossivaRequest& TDossivaRequest::ResourceSuffix(std::string sufixo) {
    m_sufixo = std::move(sufixo);
    return *this;
}
TDossivaRequest& TDossivaRequest::DataSetAdapter(TUniClientDataSet* ds) {
    m_dataset = ds;
    return *this;
}
TDossivaRequest& TDossivaRequest::Timeout(long ms) {
    m_timeout_ms = ms;
    return *this;
}

const std::string& TDossivaRequest::header(const std::string& nome) const {
    static const std::string vazio;
    for (const auto& [n, v] : m_headers)
        if (iguais_sem_caixa(n, nome)) return v;
    return vazio;
}

std::string TDossivaRequest::url() const {
    std::string u = m_base;
    while (!u.empty() && u.back() == '/') u.pop_back();
    if (!m_recurso.empty()) {
        std::string_view r = m_recurso;
        while (!r.empty() && r.front() == '/') r.remove_prefix(1);
        u += '/';
        u += r;
    }
    // The suffix is encoded as a single path segment, so a '/' inside it becomes %2F.
    if (!m_sufixo.empty()) u += "/" + codifica_url(m_sufixo);
    char sep = '?';
    // fields=raiz_pas,eq,S becomes ?fields=raiz_pas%2Ceq%2CS, and each later pair is joined with
    // &.
    for (const auto& [n, v] : m_params) {
        u += sep;
        u += codifica_url(n) + "=" + codifica_url(v);
        sep = '&';
    }
    return u;
}

bool TDossivaRequest::Get() {
    return executa("GET");
}
bool TDossivaRequest::Delete() {
    return executa("DELETE");
}
bool TDossivaRequest::Post() {
    return executa("POST");
}
bool TDossivaRequest::Put() {
    return executa("PUT");
}

bool TDossivaRequest::executa(const char* metodo) {
    envia(metodo);
    // One refresh and one repeat per call: a service that keeps answering 403 fails the call
    // instead of spinning.
    if (m_status == 403 && renova_token()) {
        // The header was filled at construction, so the refreshed token must be copied into it
        // before the resend.
        AddHeader("Authorization", m_tokens.FAccessToken());
        envia(metodo);
    }
    // The dataset is filled from the final answer even when that answer is an error status.
    if (m_dataset) preenche_dataset();
    // Any status below 400 counts as success. That includes 3xx answers, because redirects are
    // never followed.
    return m_status < 400;
}

bool TDossivaRequest::renova_token() {
    const std::string refresh = m_tokens.FRefreshToken();
    // Without a login there is nothing to refresh with.
    if (refresh.empty()) return false;
    // A separate request with the same settings. It calls envia directly, so a 403 there cannot
    // start another refresh.
    TDossivaRequest r(m_tokens, m_ajustes);
    // The full refresh address is placed in the base, with no resource.
    r.BaseURL(m_ajustes.base_url + "/api/auth/refresh");
    // Overwrites the access-token header that the constructor added.
    r.AddHeader("Authorization", refresh);
    r.Timeout(m_timeout_ms);
    r.envia("GET");
    if (r.StatusCode() != 200) return false;
    const auto& j = r.JSONValue();
    if (!j.is_object() || !j.contains("access") || !j["access"].is_string()) return false;
    // Only the access token changes; the stored refresh token is kept for the next refresh.
    m_tokens.define_access(j["access"].get<std::string>());
    return true;
}

void TDossivaRequest::envia(const char* metodo) {
    inicia_curl();
    const std::string endereco = url();
    // Only https reaches the service; curl is told so too, and never follows a redirect.
    if (maiusculas(endereco.substr(0, 8)) != "HTTPS://")
        throw ExternalServiceError("O endereço do Dossiva precisa usar https: " + sem_consulta(endereco));
    std::unique_ptr<CURL, FechaCurl> c(curl_easy_init());
    if (!c) throw ExternalServiceError("Falha na comunicação com o Dossiva: sem cliente HTTP");
    CURL* h = c.get();
    char erro[CURL_ERROR_SIZE] = {0};
    // The previous answer is cleared first, so a throw below leaves status 0 and an empty body
    // instead of stale data.
    m_corpo.clear();
    m_json = nullptr;
    m_status = 0;

    curl_easy_setopt(h, CURLOPT_URL, endereco.c_str());
    // curl also refuses any protocol other than https, on top of the check above.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_ajustes.ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, m_ajustes.ca.c_str());
    // Without NOSIGNAL, curl's timeouts may use signals, which do not mix with threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, m_timeout_ms);
    // The connect limit never exceeds the total: 5000 ms in total with a 10000 ms connect setting
    // gives 5000.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(m_timeout_ms, m_ajustes.tempo_conexao_ms));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, acumula);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &m_corpo);

    std::unique_ptr<curl_slist, FechaLista> lista;
    // curl_slist_append returns the new head, or null while leaving the old list intact. Ownership
    // moves to the returned head, so after a failure lista still frees the old list.
    auto acrescenta = [&lista](const std::string& linha) {
        curl_slist* n = curl_slist_append(lista.get(), linha.c_str());
        if (!n) throw ExternalServiceError("Falha na comunicação com o Dossiva: sem memória");
        lista.release();
        lista.reset(n);
    };
    for (const auto& [n, v] : m_headers) {
        if (tem_quebra(n) || tem_quebra(v) || n.empty())
            throw ExternalServiceError("Cabeçalho inválido para o Dossiva: " + n);
        // "Name;" is how curl sends a header with an empty value.
        acrescenta(v.empty() ? n + ";" : n + ": " + v);
    }
    // An empty "Expect:" stops curl from adding its own "Expect: 100-continue" to bodies.
    acrescenta("Accept: application/json");
    acrescenta("Expect:");

    std::unique_ptr<curl_mime, FechaMime> mime;
    const std::string m = metodo;
    if (!m_partes.empty()) {
        mime.reset(curl_mime_init(h));
        for (const auto& p : m_partes) {
            curl_mimepart* parte = curl_mime_addpart(mime.get());
            curl_mime_name(parte, p.nome.c_str());
            if (!p.arquivo.empty()) {
                if (curl_mime_filedata(parte, p.arquivo.c_str()) != CURLE_OK)
                    throw ExternalServiceError("Arquivo não encontrado para envio ao Dossiva: " + p.nome_arquivo);
                // Only the bare nome_arquivo is sent as the part's filename, never the local path.
                curl_mime_filename(parte, p.nome_arquivo.c_str());
            } else {
                curl_mime_data(parte, p.dados.data(), p.dados.size());
            }
            if (!p.content_type.empty()) curl_mime_type(parte, p.content_type.c_str());
            if (!p.cabecalhos.empty()) {
                curl_slist* cab = nullptr;
                for (const auto& linha : p.cabecalhos) cab = curl_slist_append(cab, linha.c_str());
                // Passing 1 hands the list to curl, which frees it together with the mime tree.
                curl_mime_headers(parte, cab, 1);
            }
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
        // A mime body makes curl send POST; any other verb is set by name.
        if (m != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, metodo);
    } else if (m == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // Content-Type goes out only when there is a JSON body.
        if (m_body) acrescenta("Content-Type: application/json; charset=utf-8");
        // The size is set explicitly, and a request without a body sends an empty one. m_body must
        // stay alive until perform returns.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body ? m_body->size() : 0));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, m_body ? m_body->c_str() : "");
        if (m != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, metodo);
    }
    // The list is attached after every append, including the Content-Type above.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lista.get());

    // The handle, header list and mime tree are still alive here and are freed when the scope
    // ends.
    const CURLcode rc = curl_easy_perform(h);
    // Only transport failures throw. HTTP error statuses do not throw; they stay in m_status.
    if (rc != CURLE_OK) throw ExternalServiceError(texto_erro(rc, erro, m_timeout_ms, endereco));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    m_status = static_cast<int>(status);
    // Parsed without exceptions. A body that is not JSON, including an empty one, leaves m_json
    // null while m_corpo keeps the raw bytes.
    m_json = nlohmann::json::parse(m_corpo, nullptr, false);
    if (m_json.is_discarded()) m_json = nullptr;
}

namespace {

FieldType tipo_json(const nlohmann::json& v) {
    // Objects, arrays and null all fall through to String.
    if (v.is_number_integer()) return FieldType::Largeint;
    if (v.is_number_float()) return FieldType::Float;
    if (v.is_boolean()) return FieldType::Boolean;
    return FieldType::String;
}

Value valor_json(const nlohmann::json& v, FieldType tipo) {
    if (v.is_null()) return {};
    if (tipo == FieldType::Largeint && v.is_number_integer()) return Value(v.get<int64_t>());
    if (tipo == FieldType::Float && v.is_number()) return Value(v.get<double>());
    if (tipo == FieldType::Boolean && v.is_boolean()) return Value(v.get<bool>());
    if (v.is_string()) return Value(v.get<std::string>());
    // Any other pairing is stored as its JSON text: an integer in a String column gives "5", and
    // an object gives its serialized form.
    return Value(v.dump());
}

}  // namespace

void TDossivaRequest::preenche_dataset() {
    // The rows: the "data" array when the answer has one, otherwise the whole answer (an array
    // of objects, or one object as one row).
    std::vector<const nlohmann::json*> linhas;
    const nlohmann::json* origem = &m_json;
    if (m_json.is_object() && m_json.contains("data") && m_json["data"].is_array()) origem = &m_json["data"];
    if (origem->is_array()) {
        for (const auto& e : *origem)
            if (e.is_object()) linhas.push_back(&e);
    } else if (origem->is_object()) {
        linhas.push_back(origem);
    }
    DataPacket pk;
    pk.nulo = false;
    std::vector<std::string> nomes;
    // Columns take the order in which keys first appear across all rows, so a later row can add a
    // column.
    for (const auto* l : linhas)
        for (const auto& [k, v] : l->items()) {
            auto it = std::find(nomes.begin(), nomes.end(), k);
            if (it == nomes.end()) {
                nomes.push_back(k);
                FieldDef d;
                d.name = k;
                // A column first seen as null starts as String and stays String, because any later
                // type differs from String.
                d.type = v.is_null() ? FieldType::String : tipo_json(v);
                pk.campos.push_back(d);
            } else {
                FieldDef& d = pk.campos[it - nomes.begin()];
                // Conflicting types fall back to String. An id of 1 in one row and "A7" in another
                // gives a String column holding "1" and "A7".
                if (!v.is_null() && d.type != tipo_json(v)) d.type = FieldType::String;
            }
        }
    for (const auto* l : linhas) {
        Row r;
        for (auto& d : pk.campos) {
            // A row without the key gets an empty value.
            Value v = l->contains(d.name) ? valor_json((*l)[d.name], d.type) : Value{};
            if (d.type == FieldType::String && !v.is_null())
                d.size = std::max<int>(d.size, static_cast<int>(v.as_string().size()));
            r.atual.push_back(std::move(v));
        }
        pk.linhas.push_back(std::move(r));
    }
    for (auto& d : pk.campos)
        if (d.type == FieldType::String && d.size == 0) d.size = 1;
    // The dataset is closed before its data is replaced.
    m_dataset->close();
    m_dataset->set_data(std::move(pk));
}

}  // namespace ondaria
