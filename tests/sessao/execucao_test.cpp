// Handlers run on a worker pool, apart from the threads that read and write connections: while
// sessions wait on a locked row of a real database, static files and other sessions are served.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/fb.hpp"
#include "data/u_dm.hpp"
#include "http/servidor.hpp"
#include "tests/support/banco_teste.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

/// Sends a request on a connection of its own; the answer is read by le_resposta.
int envia(uint16_t porta, const std::string& alvo) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_port = htons(porta);
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0) throw std::runtime_error("sem conexão");
    // A request nobody serves must fail the test, not hang it.
    timeval limite{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    const std::string req = "GET " + alvo + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    return fd;
}

/// The status of the answer (0 when none came in time).
int le_resposta(int fd) {
    std::string r;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) r.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return r.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(r.substr(9, 3)) : 0;
}

}  // namespace

TEST(Execucao, SessionsWaitingOnADatabaseLockDoNotStopStaticFilesOrOtherSessions) {
    teste::BancosTeste bancos;
    {
        auto att = bancos.abre_log();
        fb::executa(*att, "CREATE TABLE TRAVA (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)");
        for (int i = 1; i <= 4; ++i)
            fb::executa(*att, "INSERT INTO TRAVA (ID, N) VALUES (" + std::to_string(i) + ", 0)");
    }
    const fs::path web = fs::path(bancos.pasta) / "web";
    fs::create_directories(web / "js");
    std::ofstream(web / "js" / "a.js") << "var a = 1;";

    ConfigServidor c;  // the default threads, as served
    c.porta = 0;
    c.pasta_web = web;
    c.pasta_temp = fs::path(bancos.pasta) / "temp";
    Servidor servidor(c);
    std::atomic<int> esperando{0};
    servidor.rota("GET", "/trava", UsoSessao::Cria, [&](Requisicao& req) {
        fb::Attachment att(bancos.log, credenciais_banco());
        ++esperando;
        Params p;
        p.set("ID", Value(static_cast<int64_t>(std::stoll(req.query.valor("id")))));
        fb::executa(att, "UPDATE TRAVA SET N = N + 1 WHERE ID = :ID", p);
        return Resposta::texto("ok");
    });
    servidor.rota("GET", "/outra", UsoSessao::Cria, [](Requisicao&) { return Resposta::texto("ok"); });
    servidor.inicia();
    const uint16_t porta = servidor.porta();

    auto dono = bancos.abre_log();
    fb::Transaction tr(*dono);
    dono->execute_immediate(tr, "UPDATE TRAVA SET N = N + 1");
    std::vector<int> presas;
    for (int i = 1; i <= 4; ++i) presas.push_back(envia(porta, "/trava?id=" + std::to_string(i)));
    for (int i = 0; i < 500 && esperando < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(esperando, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the four are inside the update now

    EXPECT_EQ(le_resposta(envia(porta, "/js/a.js")), 200);
    EXPECT_EQ(le_resposta(envia(porta, "/outra")), 200);

    // Rolled back: each waiting update (of a row of its own) goes through.
    tr.rollback();
    for (int fd : presas) EXPECT_EQ(le_resposta(fd), 200);
    EXPECT_EQ(teste::escalar(*dono, "SELECT SUM(N) FROM TRAVA").as_int(), 4);
}
