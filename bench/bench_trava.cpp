// Static files while sessions wait on the database: the web server in this process with four
// sessions whose requests wait on a row that another transaction holds locked, and wrk fetching
// a static file meanwhile; then the same wrk run with nothing waiting, as the anchor.
//
//   build/bench/bench_trava [seconds=10]      (needs wrk: apt-get install wrk)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "data/fb.hpp"
#include "data/u_dm.hpp"
#include "db/criacao.hpp"
#include "http/servidor.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

extern char** environ;

namespace {

int conecta(uint16_t porta) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_port = htons(porta);
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0) throw std::runtime_error("sem conexão");
    return fd;
}

/// Sends a request and leaves the connection open; the answer is read by espera.
int envia(uint16_t porta, const std::string& alvo) {
    const int fd = conecta(porta);
    const std::string req = "GET " + alvo + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    return fd;
}

std::string espera(int fd) {
    std::string r;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) r.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return r;
}

/// Runs wrk on the address and gives its summary lines.
std::string wrk(const std::string& url, int segundos) {
    int tubo[2];
    if (::pipe(tubo) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
    posix_spawn_file_actions_addclose(&acoes, tubo[0]);
    const std::string dur = std::to_string(segundos) + "s";
    std::vector<std::string> args = {"wrk", "-t2", "-c50", "-d" + dur, "--latency", url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "wrk", &acoes, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("wrk não encontrado: apt-get install wrk");
    ::close(tubo[1]);
    std::string saida;
    char buf[4096];
    for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) > 0;) saida.append(buf, static_cast<size_t>(n));
    ::close(tubo[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    posix_spawn_file_actions_destroy(&acoes);
    std::string r;
    for (const std::regex& linha : {std::regex("Requests/sec:.*"), std::regex(" +99%.*"), std::regex("Non-2xx.*"),
                                    std::regex("Socket errors.*")}) {
        std::smatch m;
        if (std::regex_search(saida, m, linha)) r += "  " + m.str() + "\n";
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int segundos = argc > 1 ? std::atoi(argv[1]) : 10;
    const fs::path pasta = fs::temp_directory_path() / ("ondaria-bench-trava-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const std::string banco = (pasta / "TRAVA.FDB").string();
    cria_banco(banco, QualBanco::Log, credenciais_banco());
    {
        fb::Attachment att(banco, credenciais_banco());
        fb::executa(att, "CREATE TABLE TRAVA (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)");
        for (int i = 1; i <= 4; ++i)
            fb::executa(att, "INSERT INTO TRAVA (ID, N) VALUES (" + std::to_string(i) + ", 0)");
    }

    ConfigServidor c;
    c.porta = 0;
    c.pasta_temp = pasta / "temp";
    Servidor servidor(c);
    // Each request its own session, as four citizens booking on the same day would.
    servidor.rota("GET", "/trava", UsoSessao::Cria, [&](Requisicao& req) {
        fb::Attachment att(banco, credenciais_banco());
        Params p;
        p.set("ID", Value(static_cast<int64_t>(std::stoll(req.query.valor("id")))));
        fb::executa(att, "UPDATE TRAVA SET N = N + 1 WHERE ID = :ID", p);
        return Resposta::texto("ok");
    });
    servidor.inicia();
    const uint16_t porta = servidor.porta();
    const std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/files/js/marvento.js";

    std::cout << "== static file with nothing waiting (anchor), wrk -t2 -c50 -d" << segundos << "s\n"
              << wrk(url, segundos);

    fb::Attachment dono(banco, credenciais_banco());
    fb::Transaction tr(dono);
    dono.execute_immediate(tr, "UPDATE TRAVA SET N = N + 1");
    std::vector<int> presas;
    for (int i = 1; i <= 4; ++i) presas.push_back(envia(porta, "/trava?id=" + std::to_string(i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::cout << "== static file while 4 sessions wait on a locked row, wrk -t2 -c50 -d" << segundos << "s\n"
              << wrk(url, segundos);

    // Rolled back, so that the waiting updates go through rather than meet an update conflict.
    tr.rollback();
    int ok = 0;
    for (int fd : presas)
        if (espera(fd).rfind("HTTP/1.1 200", 0) == 0) ++ok;
    std::cout << "waiting sessions answered after the lock was released: " << ok << " of 4\n";
    servidor.para();
    std::error_code ec;
    fs::remove_all(pasta, ec);
    return 0;
}
