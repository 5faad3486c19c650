#pragma once
// Password-protected 7z archives through the `7zz` program of 7-Zip. The password always goes
// to 7zz on its standard input (7zz asks for it there when it is not on the command line), so
// it never shows among the process arguments.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondaria {

/// 7zz failed, refused the password, or gave an answer that could not be read.
struct Erro7z : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One member of an archive, as the archive's own listing tells it.
struct Membro7z {
    std::string nome;
    uint64_t tamanho = 0;
    bool pasta = false;
    bool cifrado = false;
    /// Anything but a plain file (a link, a device) by its attributes.
    bool especial = false;
};

/// The program run (a name on the standard program folders or a path); "7zz" unless a test
/// changes it.
void define_programa_7z(std::string programa);

/// Whether the file starts with the 7z signature.
bool TemAssinatura7z(const std::filesystem::path& arquivo);

/// Packs files of one folder into a new archive at level 9, each under its bare file name,
/// contents encrypted with the password. An older archive of the same name is replaced.
void Empacota7z(const std::filesystem::path& arquivo, const std::filesystem::path& pasta,
                const std::vector<std::string>& nomes, const std::string& senha);
/// Packs files and folders (with what they hold) of one folder into a new, unencrypted zip
/// archive under their names in that folder. An older archive of the same name is replaced;
/// a folder holding anything but plain files and folders (a link) is refused.
void EmpacotaZip(const std::filesystem::path& arquivo, const std::filesystem::path& pasta,
                 const std::vector<std::string>& nomes);
/// The members of a 7z archive (the password is used only when the names are encrypted too).
std::vector<Membro7z> Lista7z(const std::filesystem::path& arquivo, const std::string& senha);
/// The members that a listing of 7zz ("l -slt") names; Erro7z when the text is no such listing.
std::vector<Membro7z> LeLista7z(const std::string& saida);
/// Unpacks a 7z archive into a folder that must exist; throws on any error, a wrong password
/// among them.
void Desempacota7z(const std::filesystem::path& arquivo, const std::filesystem::path& pasta, const std::string& senha);

}  // namespace ondaria
