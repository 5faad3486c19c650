// The guessing limit: counts per session, per client address and per key and client, in a
// window, with a time of refusal; waits for a key that failed and for an address near its limit;
// attempts reserved before their checks run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sessao/u_limite_tentativas.hpp"

namespace ondaria {
namespace {

using namespace std::chrono_literals;

std::chrono::steady_clock::time_point g_agora{};
std::chrono::steady_clock::time_point relogio() {
    return g_agora;
}

struct Limite : ::testing::Test {
    Limite() { g_agora = std::chrono::steady_clock::time_point{} + 24h; }
    LimiteTentativas limite{ConfigLimiteTentativas{}, &relogio};
    void falha(TentativasSessao& s, const std::string& endereco, const std::string& chave, int vezes = 1) {
        for (int i = 0; i < vezes; ++i) limite.falhou(s, endereco, chave);
    }
};

TEST_F(Limite, PorSessaoAteOBloqueioPassar) {
    TentativasSessao s;
    falha(s, "10.0.0.1", "", 4);
    EXPECT_TRUE(limite.permite(s, "10.0.0.1", "898001012345671"));
    limite.confirmou(s);  // a success starts the session's count again
    falha(s, "10.0.0.1", "", 4);
    EXPECT_TRUE(limite.permite(s, "10.0.0.1", "x"));
    falha(s, "10.0.0.1", "");
    EXPECT_FALSE(limite.permite(s, "10.0.0.1", "x"));
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.0.1", "x")) << "another session is not refused";
    g_agora += 15min - 1s;
    EXPECT_FALSE(limite.permite(s, "10.0.0.1", "x"));
    g_agora += 1s;
    EXPECT_TRUE(limite.permite(s, "10.0.0.1", "x"));
}

TEST_F(Limite, PorEnderecoNaJanela) {
    // Twenty failures from one address, each in a session of its own and against another key.
    for (int i = 0; i < 19; ++i) {
        TentativasSessao s;
        falha(s, "10.0.0.1", "chave" + std::to_string(i));
    }
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.0.1", "nova"));
    g_agora += 15min;  // the first nineteen leave the window
    TentativasSessao s;
    falha(s, "10.0.0.1", "outra");
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.0.1", "nova"));
    for (int i = 0; i < 19; ++i) {
        TentativasSessao n;
        falha(n, "10.0.0.1", "");
    }
    EXPECT_FALSE(limite.permite(TentativasSessao{}, "10.0.0.1", "nova"));
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.0.2", "nova"));
    // One subscriber's IPv6 addresses share their /64 network.
    for (int i = 0; i < 20; ++i) {
        TentativasSessao n;
        falha(n, "2001:db8:1:2::" + std::to_string(i + 1), "");
    }
    EXPECT_FALSE(limite.permite(TentativasSessao{}, "2001:db8:1:2:ffff::9", "nova"));
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "2001:db8:1:3::1", "nova"));
    EXPECT_EQ(endereco_contado("::ffff:10.0.0.1"), "10.0.0.1");
}

// A card's failures refuse it only to the clients that failed it (a success does not clear
// that); everyone else's checks against it only wait, longer with each failure, never more than
// the most.
TEST_F(Limite, PorChaveSoParaQuemFalhou) {
    const std::string cns = "898001012345671";
    for (int i = 0; i < 9; ++i) {
        TentativasSessao s;
        falha(s, "10.0.2.1", cns);
        limite.confirmou(s);
    }
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.2.1", cns));
    TentativasSessao s;
    falha(s, "10.0.2.1", cns);
    EXPECT_FALSE(limite.permite(TentativasSessao{}, "10.0.2.1", cns)) << "the guesser";
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.2.1", "700309981234518")) << "another card";
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.2.2", cns)) << "the owner, elsewhere";
    EXPECT_EQ(limite.espera("10.0.2.2", cns), 3s);
    EXPECT_EQ(limite.espera("10.0.2.2", "700309981234518"), 0ms);
    // Nine failures from each of many clients refuse none of them, nor anyone else.
    for (int i = 0; i < 30; ++i) falha(s, "10.0.3." + std::to_string(i % 10), cns);
    for (const char* cliente : {"10.0.3.0", "10.0.3.9", "10.0.4.1"})
        EXPECT_TRUE(limite.permite(TentativasSessao{}, cliente, cns)) << cliente;
    g_agora += 15min;
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.2.1", cns));
}

// Checks against a card that failed take turns: each waits the card's wait after the one before,
// the wait doubling with each failure up to the most; one that would wait longer than the most is
// turned away for now, uncounted.
TEST_F(Limite, EsperaDaChaveCresceEmTurnos) {
    const std::string cns = "898001012345671";
    std::vector<long long> esperas;
    for (int i = 0; i < 7; ++i) {
        TentativasSessao s;
        const VezTentativa v = limite.reserva(s, "10.1.0." + std::to_string(i), cns);
        ASSERT_EQ(v.decisao, VezTentativa::Permitida) << i;
        esperas.push_back(v.espera.count());
        g_agora += v.espera;  // the check waited its turn
        limite.falhou(s, "10.1.0." + std::to_string(i), cns);
    }
    EXPECT_EQ(esperas, (std::vector<long long>{0, 0, 250, 500, 1000, 2000, 3000}));
    // Two checks at once: the second waits for the first's turn to pass.
    TentativasSessao a, b, c;
    EXPECT_EQ(limite.reserva(a, "10.2.0.1", cns).espera, 3s);
    EXPECT_EQ(limite.reserva(b, "10.2.0.2", cns).decisao, VezTentativa::Adiada);
    limite.confirmou(a);
    g_agora += 3s;
    const VezTentativa v = limite.reserva(c, "10.2.0.3", cns);
    EXPECT_EQ(v.decisao, VezTentativa::Permitida);
    EXPECT_EQ(v.espera, 3s);
}

// An address's checks wait once half its limit has failed, and are refused at the limit.
TEST_F(Limite, EnderecoEsperaAntesDeRecusar) {
    std::vector<long long> esperas;
    for (int i = 0; i < 20; ++i) {
        TentativasSessao s;
        const VezTentativa v = limite.reserva(s, "10.3.0.1", "k" + std::to_string(i));
        ASSERT_EQ(v.decisao, VezTentativa::Permitida) << i;
        esperas.push_back(v.espera.count());
        limite.falhou(s, "10.3.0.1", "k" + std::to_string(i));
    }
    EXPECT_EQ(esperas, (std::vector<long long>{0,   0,   0,    0,    0,    0,    0,    0,    0,    0,
                                               250, 500, 1000, 2000, 3000, 3000, 3000, 3000, 3000, 3000}));
    TentativasSessao s;
    EXPECT_EQ(limite.reserva(s, "10.3.0.1", "nova").decisao, VezTentativa::Recusada);
    EXPECT_EQ(limite.reserva(s, "10.3.0.2", "nova").espera, 0ms);
}

// Checks fired together cannot pass a limit: each reserves its attempt before it runs, and the
// reservations count with the failures; one let go frees its place.
TEST_F(Limite, ReservasContamAntesDoResultado) {
    struct Caso {
        const char* nome;
        bool mesma_chave;
        int permitidas;
    } casos[] = {{"one address, other cards", false, 20}, {"one address, one card", true, 10}};
    for (const Caso& c : casos) {
        limite.esquece();
        constexpr int kChecagens = 150;
        std::vector<TentativasSessao> sessoes(kChecagens);
        std::atomic<int> prontas{0}, reservadas{0}, permitidas{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kChecagens; ++i)
            threads.emplace_back([&, i] {
                const std::string chave = c.mesma_chave ? "cartao" : "cartao" + std::to_string(i);
                TentativasSessao& sessao = sessoes[static_cast<size_t>(i)];
                prontas.fetch_add(1);
                while (prontas.load() < kChecagens) std::this_thread::yield();
                const bool permitida = limite.reserva(sessao, "10.4.0.1", chave).decisao == VezTentativa::Permitida;
                // Every check is under way before any of them fails.
                reservadas.fetch_add(1);
                while (reservadas.load() < kChecagens) std::this_thread::yield();
                if (permitida) {
                    permitidas.fetch_add(1);
                    limite.falhou(sessao, "10.4.0.1", chave);
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(permitidas.load(), c.permitidas) << c.nome;
    }
    // Reserved and not yet resolved: the twenty-first waits for a place, which a release frees.
    limite.esquece();
    std::vector<TentativasSessao> s(21);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(limite.reserva(s[static_cast<size_t>(i)], "10.5.0.1", "c" + std::to_string(i)).decisao,
                  VezTentativa::Permitida);
    EXPECT_EQ(limite.reserva(s[20], "10.5.0.1", "c20").decisao, VezTentativa::Recusada);
    limite.libera(s[0]);
    EXPECT_EQ(limite.reserva(s[20], "10.5.0.1", "c20").decisao, VezTentativa::Permitida);
    // A reservation never resolved stops counting after a while.
    g_agora += 2min;
    TentativasSessao outra;
    EXPECT_EQ(limite.reserva(outra, "10.5.0.1", "c21").decisao, VezTentativa::Permitida);
}

// Waits hold a handler thread: beyond the checks allowed to wait at once, a check is turned away.
TEST_F(Limite, EsperasSimultaneasLimitadas) {
    static std::vector<std::chrono::milliseconds> dormidas;
    dormidas.clear();
    LimiteTentativas l{ConfigLimiteTentativas{.esperas_simultaneas = 1}, &relogio,
                       [](std::chrono::milliseconds e) { dormidas.push_back(e); }};
    EXPECT_TRUE(l.aguarda(0ms));
    EXPECT_TRUE(l.aguarda(250ms));
    EXPECT_TRUE(l.aguarda(1h));  // never longer than the most
    EXPECT_EQ(dormidas, (std::vector<std::chrono::milliseconds>{250ms, 3s}));
    l.configura({.esperas_simultaneas = 0});
    EXPECT_FALSE(l.aguarda(250ms));
    EXPECT_EQ(dormidas.size(), 2u);
}

TEST_F(Limite, ZeroDesligaCadaLimite) {
    limite.configura({.por_sessao = 0, .por_endereco = 0, .por_chave = 0});
    TentativasSessao s;
    falha(s, "10.0.0.1", "898001012345671", 100);
    EXPECT_TRUE(limite.permite(s, "10.0.0.1", "898001012345671"));
    EXPECT_EQ(limite.lembrados(), 0u);
}

TEST_F(Limite, EsqueceOQueSaiuDaJanela) {
    for (int i = 0; i < 3000; ++i) {
        TentativasSessao s;
        falha(s, "10." + std::to_string(i / 256) + ".0." + std::to_string(i % 256), "k" + std::to_string(i));
        if (i == 999) g_agora += 16min;
    }
    // The sweep after the first thousand-odd failures forgot those older than the window.
    EXPECT_LT(limite.lembrados(), 5000u);
}

}  // namespace
}  // namespace ondaria
