/*
 * Test helpers for the document-flow tests: a SHA-256 hex digest and DossivaSimulado. The
 * constructor makes a fresh temporary folder and starts node on the simulator script with that
 * folder. It then reads the "PORTA n" line from the child's stdout to learn the port. base, ca and
 * controle build on that port and folder, and controle makes HTTPS calls with libcurl. The object
 * owns both the child process and the folder; its destructor stops the one and deletes the other.
 */
#pragma once
// The local stand-in of the document-flow service (tests/docflow/dossiva_simulado.js), started
// on 127.0.0.1 with a certificate of a test CA, and a small client for its control calls.

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "base/fonte.hpp"

// Handed to posix_spawnp, so node runs with the test process's environment.
extern char** environ;

namespace ondaria::teste {

/// Lower-case hexadecimal SHA-256 of the bytes.
inline std::string sha256_hex(const std::string& dados) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(dados.data(), dados.size(), md, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string r;
    // Each digest byte becomes two hex digits, high nibble first; SHA-256 gives 32 bytes, so 64
    // characters.
    for (unsigned i = 0; i < n; ++i) {
        r += hex[md[i] >> 4];
        r += hex[md[i] & 15];
    }
    return r;
}

class DossivaSimulado {
public:
    DossivaSimulado() {
        // mkdtemp replaces the XXXXXX in the buffer itself, so the buffer holds the folder's real
        // name.
        char modelo[] = "/tmp/ondaria-dossiva-XXXXXX";
        if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
        pasta = modelo;
        int canal[2];
        if (pipe(canal) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        // In the child, stdout becomes the pipe's write end and the read end is closed.
        posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
        posix_spawn_file_actions_addclose(&acoes, canal[0]);
        const std::string script = std::string(ONDARIA_SOURCE_DIR) + "/tests/docflow/dossiva_simulado.js";
        const std::string p = pasta.string();
        char* args[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()), const_cast<char*>(p.c_str()),
                        nullptr};
        if (posix_spawnp(&m_pid, "node", &acoes, nullptr, args, environ) != 0) throw std::runtime_error("node");
        posix_spawn_file_actions_destroy(&acoes);
        // The parent drops its write end, so read returns 0 once node closes its stdout or exits,
        // instead of blocking.
        close(canal[1]);
        std::string linha;
        pollfd pfd{canal[0], POLLIN, 0};
        // Reads until a newline arrives, 30 s pass with no data, or the pipe closes. For "PORTA
        // 44321\n", stoi on substr(6) gives 44321, stopping at the newline.
        while (linha.find('\n') == std::string::npos) {
            if (poll(&pfd, 1, 30000) <= 0) break;
            char buf[128];
            const ssize_t n = read(canal[0], buf, sizeof buf);
            if (n <= 0) break;
            linha.append(buf, n);
        }
        close(canal[0]);
        if (linha.rfind("PORTA ", 0) != 0) throw std::runtime_error("o simulado do Dossiva não iniciou: " + linha);
        porta = std::stoi(linha.substr(6));
    }
    ~DossivaSimulado() {
        if (m_pid > 0) {
            // SIGTERM, then waitpid, so the child is reaped; the error_code form of remove_all
            // keeps the destructor from throwing.
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(pasta, ec);
    }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(porta); }
    std::string ca() const { return (pasta / "ca.pem").string(); }
    std::string outra_ca() const { return (pasta / "outra-ca.pem").string(); }

    /// A control call (/_teste/...): its JSON answer.
    nlohmann::json controle(const std::string& caminho, const nlohmann::json& corpo = nullptr) const {
        // With a body, the call POSTs its JSON. Without one, it POSTs an empty body, except for
        // /_teste/log and /_teste/arquivos, which stay GET. texto must outlive curl_easy_perform,
        // because CURLOPT_POSTFIELDS keeps only the pointer. The server certificate is checked
        // against ca().
        CURL* c = curl_easy_init();
        std::string resposta;
        const std::string url = base() + caminho;
        const std::string texto = corpo.is_null() ? std::string() : corpo.dump();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CAINFO, ca().c_str());
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
        if (!corpo.is_null()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, texto.c_str());
        } else if (caminho != "/_teste/log" && caminho != "/_teste/arquivos") {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        }
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* d) {
                static_cast<std::string*>(d)->append(p, s * n);
                return s * n;
            });
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &resposta);
        const CURLcode rc = curl_easy_perform(c);
        curl_easy_cleanup(c);
        // Only transport failures throw here; any HTTP status still reaches the parse, which
        // throws if the body is not JSON.
        if (rc != CURLE_OK) throw std::runtime_error("controle do simulado: " + std::string(curl_easy_strerror(rc)));
        return nlohmann::json::parse(resposta);
    }
    nlohmann::json log() const { return controle("/_teste/log"); }

    std::filesystem::path pasta;
    int porta = 0;

private:
    // -1 until the spawn succeeds, so the destructor signals no process when there is none.
    pid_t m_pid = -1;
};

}  // namespace ondaria::teste
