/*
 * Runs the external 7zz program through ExecutaPrograma to pack 7z and zip archives, list their
 * members and extract them, with each run capped at 120 seconds. roda sends the password, followed
 * by a newline, to the program's standard input instead of passing it as an argument. Failures
 * throw Erro7z with the exit status and only the ERROR lines of the output. LeLista7z turns the
 * technical listing from Lista7z into Membro7z records, which callers can inspect before
 * Desempacota7z. The program name is shared state, read and replaced under a mutex.
 */
#include "reports/arquivo_7z.hpp"

#include <fstream>
#include <mutex>

#include "reports/programa_externo.hpp"

namespace ondaria {

namespace {

std::mutex g_mutex;
std::string g_programa = "7zz";

std::string programa() {
    std::lock_guard<std::mutex> g(g_mutex);
    // Returns a copy taken under the lock, so each run uses one whole name even while another
    // thread replaces it.
    return g_programa;
}

// What 7zz says went wrong, for an error message: its ERROR lines only, without paths (the
// session's folder is no business of the log). 7zz never echoes the password.
std::string resumo(const std::string& saida) {
    std::string r;
    size_t ini = 0;
    // Lines are read only while the summary is under 400 characters, so the last line added can
    // take it past that.
    while (ini < saida.size() && r.size() < 400) {
        size_t fim = saida.find('\n', ini);
        if (fim == std::string::npos) fim = saida.size();
        std::string linha = saida.substr(ini, fim - ini);
        ini = fim + 1;
        if (linha.rfind("ERROR", 0) != 0) continue;
        // For example, "ERROR: /tmp/s1/a.7z : Can not open" becomes "ERROR: …"; when no ERROR line
        // remains, the answer is "sem mensagem".
        if (const size_t barra = linha.find('/'); barra != std::string::npos) linha = linha.substr(0, barra) + "…";
        if (!r.empty()) r += "; ";
        r += linha;
    }
    return r.empty() ? "sem mensagem" : r;
}

ResultadoPrograma roda(const std::vector<std::string>& args, const std::string& senha,
                       const std::filesystem::path& pasta = {}) {
    OpcoesPrograma op;
    // 7zz reads one line when it asks for the password, and asks only when it needs it.
    op.entrada = senha + "\n";
    op.pasta = pasta;
    op.limite = std::chrono::seconds(120);
    return ExecutaPrograma(programa(), args, op);
}

// Turns off the progress indicator, sets UTF-8 for console text and fixes the archive type to 7z;
// EmpacotaZip leaves these out because it needs the zip type.
const std::vector<std::string> kComuns = {"-bd", "-sccUTF-8", "-t7z"};

}  // namespace

void define_programa_7z(std::string p) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_programa = std::move(p);
}

bool TemAssinatura7z(const std::filesystem::path& arquivo) {
    static constexpr unsigned char kAssinatura[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    std::ifstream in(arquivo, std::ios::binary);
    char cab[6] = {};
    if (!in.read(cab, 6)) return false;
    for (int i = 0; i < 6; ++i)
        if (static_cast<unsigned char>(cab[i]) != kAssinatura[i]) return false;
    return true;
}

void Empacota7z(const std::filesystem::path& arquivo, const std::filesystem::path& pasta,
                const std::vector<std::string>& nomes, const std::string& senha) {
    std::error_code ec;
    // The "a" command adds to an existing archive, so the old file is removed first; a failed
    // removal, such as for a file that is absent, is ignored.
    std::filesystem::remove(arquivo, ec);
    // "-p" with no value makes 7zz ask for the password (on its standard input); "-spd" takes
    // the names as they are (no wildcards); "--" ends the switches before the names.
    std::vector<std::string> args = {"a", "-mx=9", "-p", "-spd", "-y"};
    args.insert(args.end(), kComuns.begin(), kComuns.end());
    args.push_back("--");
    args.push_back(std::filesystem::absolute(arquivo).string());
    for (const std::string& n : nomes) args.push_back(n);
    const ResultadoPrograma r = roda(args, senha, pasta);
    // Success needs both a successful run and a regular file at the archive path; otherwise any
    // partial file is removed before throwing.
    if (!r.ok() || !std::filesystem::is_regular_file(arquivo)) {
        std::filesystem::remove(arquivo, ec);
        throw Erro7z("7zz não criou o arquivo (" + std::to_string(r.status) + "): " + resumo(r.saida));
    }
}

void EmpacotaZip(const std::filesystem::path& arquivo, const std::filesystem::path& pasta,
                 const std::vector<std::string>& nomes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove(arquivo, ec);
    // Only what is there: a link would make 7zz pack whatever it points to.
    for (const std::string& n : nomes) {
        const fs::path p = pasta / n;
        // A top-level link throws, a missing name or plain file passes, and only directories are
        // walked, so a link or device file anywhere below one also throws.
        if (fs::is_symlink(p, ec)) throw Erro7z("ligação simbólica entre os arquivos a compactar");
        if (!fs::is_directory(p, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(p); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_symlink() || !(it->is_regular_file() || it->is_directory()))
                throw Erro7z("arquivo especial entre os arquivos a compactar");
    }
    std::vector<std::string> args = {"a",    "-tzip", "-bd", "-sccUTF-8",
                                     "-spd", "-y",    "--",  fs::absolute(arquivo).string()};
    for (const std::string& n : nomes) args.push_back(n);
    // With no password given, the zip is written without encryption.
    const ResultadoPrograma r = roda(args, {}, pasta);
    if (!r.ok() || !fs::is_regular_file(arquivo)) {
        fs::remove(arquivo, ec);
        throw Erro7z("7zz não criou o zip (" + std::to_string(r.status) + "): " + resumo(r.saida));
    }
}

std::vector<Membro7z> LeLista7z(const std::string& saida) {
    // After the line of dashes, one block of "Key = value" lines per member, blank-separated.
    std::vector<Membro7z> membros;
    // Everything before the first line of dashes, such as the archive's own properties, is
    // skipped.
    const size_t ini = saida.find("\n----------");
    if (ini == std::string::npos) throw Erro7z("resposta do 7zz sem lista de membros");
    size_t pos = saida.find('\n', ini + 1);
    Membro7z* atual = nullptr;
    // pos always points at the newline before the next line; the last line, which has no newline
    // after it, ends the loop by setting pos to npos.
    while (pos != std::string::npos && pos < saida.size()) {
        const size_t fim = saida.find('\n', pos + 1);
        std::string linha = saida.substr(pos + 1, fim == std::string::npos ? std::string::npos : fim - pos - 1);
        pos = fim;
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        const size_t igual = linha.find(" = ");
        if (igual == std::string::npos) {
            // A blank line ends the current member, so keys that come before the next "Path" are
            // ignored; other lines without " = " are skipped.
            if (linha.empty()) atual = nullptr;
            continue;
        }
        const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 3);
        if (chave == "Path") {
            membros.emplace_back();
            atual = &membros.back();
            atual->nome = valor;
        } else if (!atual) {
            continue;
        } else if (chave == "Size") {
            try {
                // stoull throws on text that is not a number or that overflows, and either case
                // becomes an Erro7z.
                atual->tamanho = std::stoull(valor);
            } catch (...) {
                throw Erro7z("tamanho ilegível na lista do 7zz");
            }
        } else if (chave == "Folder") {
            atual->pasta = valor == "+";
        } else if (chave == "Encrypted") {
            atual->cifrado = valor == "+";
        } else if (chave == "Attributes") {
            // Windows letters, then (from Unix) the file mode as ls writes it: "A -rw-r--r--".
            if (valor.find('D') != std::string::npos && valor.find(' ') == std::string::npos) atual->pasta = true;
            const size_t esp = valor.find(' ');
            if (esp != std::string::npos && esp + 1 < valor.size()) {
                // The first mode character is the file type: "A -rw-r--r--" is a plain file, "D
                // drwxr-xr-x" is a folder, and "A lrwxrwxrwx" or any other type letter marks the
                // member as especial.
                const char tipo = valor[esp + 1];
                if (tipo == 'd')
                    atual->pasta = true;
                else if (tipo != '-')
                    atual->especial = true;
            }
        } else if (chave == "Symbolic Link" || chave == "Hard Link") {
            // Any link target, symbolic or hard, marks the member as especial.
            if (!valor.empty()) atual->especial = true;
        }
    }
    return membros;
}

std::vector<Membro7z> Lista7z(const std::filesystem::path& arquivo, const std::string& senha) {
    // "-slt" asks for the technical listing, one "Key = value" block per member, which is the form
    // LeLista7z parses.
    std::vector<std::string> args = {"l", "-slt"};
    args.insert(args.end(), kComuns.begin(), kComuns.end());
    args.push_back("--");
    args.push_back(std::filesystem::absolute(arquivo).string());
    const ResultadoPrograma r = roda(args, senha);
    if (!r.ok()) throw Erro7z("7zz não listou o arquivo (" + std::to_string(r.status) + "): " + resumo(r.saida));
    return LeLista7z(r.saida);
}

void Desempacota7z(const std::filesystem::path& arquivo, const std::filesystem::path& pasta, const std::string& senha) {
    // "x" recreates the archive's stored folders below pasta, and "-y" answers yes to every
    // prompt, so existing files are overwritten.
    std::vector<std::string> args = {"x", "-y", "-o" + std::filesystem::absolute(pasta).string()};
    args.insert(args.end(), kComuns.begin(), kComuns.end());
    args.push_back("--");
    args.push_back(std::filesystem::absolute(arquivo).string());
    const ResultadoPrograma r = roda(args, senha);
    if (!r.ok()) throw Erro7z("7zz não extraiu o arquivo (" + std::to_string(r.status) + "): " + resumo(r.saida));
}

}  // namespace ondaria
