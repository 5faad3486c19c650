#pragma once
// The shared folder of stored PDFs that the authentication shows: one file per protocol,
// written once by whichever session asks first and never rewritten. Several sessions (and
// several processes on shared storage) may ask for the same protocol at once.

#include <filesystem>
#include <optional>
#include <string>

namespace ondaria {

/// The folder of stored PDFs (setting [consultas] pasta_pdf).
void define_pasta_pdf(std::filesystem::path pasta);
std::filesystem::path pasta_pdf();

/// The file name of a protocol's PDF: the protocol and ".pdf", or "_cert.pdf" when the document
/// was signed with a digital certificate. The protocol must be normalized (letters and digits).
std::string NomeArquivoPDF(const std::string& protocolo, bool assinado);

/// Makes sure pasta/nome holds the PDF: when the file is missing, the bytes go to a temporary
/// file of the same folder that is then moved into place without replacing anything, so no
/// reader ever sees a half-written file and a concurrent writer's file is kept. An existing file
/// is left as it is. Gives the final path, or nullopt when the folder or the file cannot be
/// written (nothing is left behind) or when the PDF is empty (no empty file is ever written).
std::optional<std::filesystem::path> GravaPDFSeAusente(const std::filesystem::path& pasta, const std::string& nome,
                                                       const std::string& pdf);

}  // namespace ondaria
