#pragma once
// The files part of the document-flow service: records, folders and uploads.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "docflow/Dossiva.Config.hpp"

namespace ondaria {

/// A record to which folders belong.
struct TDossivaFilesCadastro {
    std::string FTabela;
    std::string FSistema = "KVZ";
    std::string FOrigem;
    int64_t FId = 0;  // not sent: the suffix of an update
    nlohmann::json json() const;
};

/// A folder; the description defaults to the date and time it was made ("dd/mm/yyyy - hh:nn:ss").
struct TDossivaFilesPasta {
    TDossivaFilesPasta();
    std::string FDescricao;
    int64_t FCadastro = 0;
    std::string FRaiz = "N";
    std::string FAlterar = "S";
    std::string FExcluir = "S";
    std::string FAbrir = "S";
    std::string FCriar = "S";
    std::string FUpload = "S";
    nlohmann::json json() const;
};

/// A file to upload.
struct TDossivaFilesArquivo {
    std::string FDownload = "S";
    std::string FAlterar = "S";
    std::string FExcluir = "S";
    int16_t FStatus = 0;
    std::string FContentType = "application/pdf";
    int64_t FPasta = 0;
    std::string FDescricao;
    std::string FOcerizar = "S";
    std::string FAssinar = "N";
    std::string FArquivo;  // not sent: the local path of the file
    nlohmann::json json() const;
};

class TDossivaFiles {
public:
    explicit TDossivaFiles(TDossivaTokens& tokens) : m_tokens(tokens) {}

    /// Uploads the file with its JSON as multipart: the folder id on 200, 201 or 204, else 0.
    int64_t UploadArquivo(const TDossivaFilesArquivo& arquivo);
    /// Creates the folder under the record's root folder: its id, or 0 (also when the record
    /// has no root folder, in which case nothing is posted).
    int64_t CriaPasta(const TDossivaFilesPasta& pasta);
    /// Creates the record: its id, or 0.
    int64_t CriaCadastro(const TDossivaFilesCadastro& cadastro);
    /// Updates the record named by its FId.
    bool AtualizaCadastro(const TDossivaFilesCadastro& cadastro);

    /// The status of the last call (0 before any), to tell a refused login from other failures.
    int ultimo_status() const { return m_status; }

private:
    TDossivaTokens& m_tokens;
    int m_status = 0;
};

}  // namespace ondaria
