/*
 * Maps the record, folder and file types to the service's JSON field names and makes the files
 * calls with TDossivaRequest, each built from the session's tokens. Every call stores its HTTP
 * status in m_status before returning, so after a 0 or false result the caller can read
 * ultimo_status. Ids are read from answers with le_int64, which throws ExternalServiceError when
 * the field is missing or is not an integer.
 */
#include "docflow/Dossiva.Files.hpp"

#include <filesystem>

#include "data/valor.hpp"
#include "docflow/Dossiva.Request.hpp"

namespace ondaria {

nlohmann::json TDossivaFilesCadastro::json() const {
    return {{"tabela_cad", FTabela}, {"sistema_cad", FSistema}, {"origem_cad", FOrigem}};
}

TDossivaFilesPasta::TDossivaFilesPasta() {
    const DateTime agora = DateTime::now();
    // The date and time come from the clock when the object is constructed, not when it is sent.
    FDescricao = format_date(agora.data) + " - " + format_time(agora.hora);
}

nlohmann::json TDossivaFilesPasta::json() const {
    return {{"descr_pas", FDescricao}, {"cod_cad_pas", FCadastro}, {"raiz_pas", FRaiz},   {"alterar_pas", FAlterar},
            {"excluir_pas", FExcluir}, {"abrir_pas", FAbrir},      {"criar_pas", FCriar}, {"upload_pas", FUpload}};
}

nlohmann::json TDossivaFilesArquivo::json() const {
    return {{"download_arq", FDownload},   {"alterar_arq", FAlterar},          {"excluir_arq", FExcluir},
            {"status_arq", FStatus},       {"content_type_arq", FContentType}, {"cod_pas_arq", FPasta},
            {"descricao_arq", FDescricao}, {"ocerizar_arq", FOcerizar},        {"assinar_arq", FAssinar}};
}

int64_t TDossivaFiles::UploadArquivo(const TDossivaFilesArquivo& arquivo) {
    // The service gets the bare file name: the server's folders are none of its business.
    const std::string nome = std::filesystem::path(arquivo.FArquivo).filename().string();
    // The request has two parts: the file, which curl reads from disk, and the JSON metadata.
    // FArquivo itself never enters the JSON.
    ParteMultipart arq;
    arq.nome = "file";
    arq.arquivo = arquivo.FArquivo;
    arq.nome_arquivo = nome;
    arq.content_type = arquivo.FContentType;
    ParteMultipart js;
    js.nome = "json";
    // Invalid UTF-8 in the description is replaced instead of making dump throw.
    js.dados = arquivo.json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    js.content_type = "application/json; charset=utf-8";
    js.cabecalhos = {"Content-Transfer-Encoding: 8bit"};
    TDossivaRequest r(m_tokens);
    r.Resource("/api/files/arquivos").Multipart({arq, js});
    r.Post();
    m_status = r.StatusCode();
    // Post's own result is ignored and only these three statuses count, so a 202 also returns 0.
    if (m_status != 200 && m_status != 201 && m_status != 204) return 0;
    // A 204 has no body: the file went into the folder it was sent to.
    if (m_status == 204 || r.RawBytes().empty()) return arquivo.FPasta;
    // When there is a body, cod_pas_arq must be present, or le_int64 throws.
    return le_int64(r.JSONValue(), "cod_pas_arq");
}

int64_t TDossivaFiles::CriaPasta(const TDossivaFilesPasta& pasta) {
    TDossivaRequest r(m_tokens);
    r.Resource("api/files/cadastros/" + std::to_string(pasta.FCadastro) + "/pastas");
    // The filter asks only for the record's root folders, and the first one listed is used.
    r.AddParam("fields", "raiz_pas,eq,S");
    const bool ok = r.Get();
    m_status = r.StatusCode();
    if (!ok) return 0;
    const nlohmann::json& j = r.JSONValue();
    const nlohmann::json* lista = &j;
    // The list is either the bare answer or its data member. A 200 whose body was not JSON leaves
    // a null value, which also ends up returning 0 below.
    if (j.is_object() && j.contains("data")) lista = &j["data"];
    // Without a root folder the record cannot take folders.
    if (!lista->is_array() || lista->empty()) return 0;
    const int64_t raiz = le_int64((*lista)[0], "cod_pas");
    // Clear drops the filter parameter and every header, including the Authorization the
    // constructor added. That header has to be set again, or the POST would go out without it.
    r.Clear();
    r.AddHeader("Authorization", m_tokens.FAccessToken());
    // The new folder is posted to api/files/pastas/<root id>.
    r.Resource("api/files/pastas").ResourceSuffix(std::to_string(raiz)).Body(pasta.json());
    const bool criada = r.Post();
    m_status = r.StatusCode();
    if (!criada) return 0;
    return le_int64(r.JSONValue(), "cod_pas");
}

int64_t TDossivaFiles::CriaCadastro(const TDossivaFilesCadastro& cadastro) {
    TDossivaRequest r(m_tokens);
    r.Resource("api/files/cadastros").Body(cadastro.json());
    const bool ok = r.Post();
    m_status = r.StatusCode();
    if (!ok) return 0;
    // A successful answer without cod_cad throws rather than returning 0.
    return le_int64(r.JSONValue(), "cod_cad");
}

bool TDossivaFiles::AtualizaCadastro(const TDossivaFilesCadastro& cadastro) {
    TDossivaRequest r(m_tokens);
    // FId only names the URL; json() leaves it out of the body.
    r.Resource("api/files/cadastros").ResourceSuffix(std::to_string(cadastro.FId)).Body(cadastro.json());
    const bool ok = r.Put();
    m_status = r.StatusCode();
    return ok;
}

}  // namespace ondaria
