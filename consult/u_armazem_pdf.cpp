#include "consult/u_armazem_pdf.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>

namespace ondaria {

namespace fs = std::filesystem;

namespace {

std::mutex g_mx;
fs::path g_pasta = "var/PDF";

std::string sufixo_aleatorio() {
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s(16, '0');
    for (char& c : s) c = kHex[gen() & 15];
    return s;
}

/// Writes every byte and flushes it to the disk; false on any failure.
bool escreve_tudo(int fd, const std::string& dados) {
    size_t feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        feito += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

/// Moves origem to destino unless destino exists. True when destino now exists (ours or the
/// file another writer put there first).
bool move_sem_substituir(const fs::path& origem, const fs::path& destino) {
    if (::renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // Filesystems without an exclusive rename: a hard link fails when the name exists.
    if (::link(origem.c_str(), destino.c_str()) == 0 || errno == EEXIST) return true;
    return false;
}

}  // namespace

void define_pasta_pdf(fs::path pasta) {
    std::lock_guard lk(g_mx);
    g_pasta = std::move(pasta);
}

fs::path pasta_pdf() {
    std::lock_guard lk(g_mx);
    return g_pasta;
}

std::string NomeArquivoPDF(const std::string& protocolo, bool assinado) {
    return protocolo + (assinado ? "_cert.pdf" : ".pdf");
}

std::optional<fs::path> GravaPDFSeAusente(const fs::path& pasta, const std::string& nome, const std::string& pdf) {
    if (pdf.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path destino = pasta / nome;
    if (fs::is_regular_file(destino, ec) && fs::file_size(destino, ec) > 0 && !ec) return destino;
    fs::create_directories(pasta, ec);
    if (!fs::is_directory(pasta, ec)) return std::nullopt;
    const fs::path temp = pasta / ("." + nome + "." + sufixo_aleatorio() + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::nullopt;
    const bool escrito = escreve_tudo(fd, pdf);
    const bool fechado = ::close(fd) == 0;
    const bool no_lugar = escrito && fechado && move_sem_substituir(temp, destino);
    fs::remove(temp, ec);
    // A file found in place but empty (left by an older writer) is not a document to show.
    if (!no_lugar || fs::file_size(destino, ec) == 0 || ec) return std::nullopt;
    return destino;
}

}  // namespace ondaria
