#pragma once
// Signed clinical documents by protocol: the protocol index names the table that holds each
// document; the document's entity class reads its stored PDF.

#include <optional>
#include <string>
#include <string_view>

#include "data/u_Classe_Base.hpp"

namespace ondaria {

class Conexao;

/// The index row of a protocol (the protocol bound as a parameter).
inline constexpr const char* kSQL_DocumentoProtocolo =
    "SELECT * FROM DOCUMENTO_PROTOCOLO WHERE CD_PROTOCOLO = :CD_PROTOCOLO";

/// Longest protocol the index holds (CD_PROTOCOLO is VARCHAR(100)).
inline constexpr size_t kTamanhoMaxProtocolo = 100;

/// The protocol as typed, made fit for a look-up and a file name: trimmed and upper-cased; only
/// the letters A-Z and digits, at most kTamanhoMaxProtocolo of them. nullopt for anything else
/// (an empty text, a blank inside, a dot, a slash, a quote, an accented letter...).
std::optional<std::string> NormalizaProtocolo(std::string_view digitado);

/// The entity class and Get_SQL variant that read a document by protocol, for an ORIGEM of the
/// index ("FICHAATENDIMENTO_PDF" 4, "RECEITA_PDF" 4, "ATESTADO_PDF" 4, "ENCAMINHAMENTO_PDF" 5;
/// compared exactly). nullptr for any other origin.
const ClasseEntidade* ClasseDaOrigem(std::string_view origem, int& variante);

/// What a protocol resolves to.
struct DocumentoAssinado {
    enum class Situacao {
        Desconhecido,  // no index row
        NaoResolvido,  // the index names a table that holds no documents
        SemDocumento,  // no document row, or its PDF is null
        Encontrado,    // the PDF (maybe empty) and the certificate text
    };
    Situacao situacao = Situacao::Desconhecido;
    std::string origem;
    std::string pdf;
    /// PDF_CERTIFICADO: filled when the document was signed with a digital certificate.
    std::optional<std::string> certificado;
    bool assinado() const { return certificado.has_value(); }
};

/// Resolves a protocol (already normalized) on the main database.
DocumentoAssinado ResolveProtocolo(Conexao& conexao, const std::string& protocolo);

}  // namespace ondaria
