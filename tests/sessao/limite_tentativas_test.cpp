// The guessing limit: counts per session, per client address and per key, in a window, with a
// time of refusal; and the identification screen refusing after too many failed checks.
#include <gtest/gtest.h>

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

TEST_F(Limite, PorChaveSemQueUmSucessoApague) {
    for (int i = 0; i < 9; ++i) {
        TentativasSessao s;
        falha(s, "10.0.1." + std::to_string(i), "898001012345671");
        limite.confirmou(s);
    }
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.2.1", "898001012345671"));
    TentativasSessao s;
    falha(s, "10.0.2.1", "898001012345671");
    EXPECT_FALSE(limite.permite(TentativasSessao{}, "10.0.2.2", "898001012345671"));
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.2.2", "700309981234518"));
    g_agora += 15min;
    EXPECT_TRUE(limite.permite(TentativasSessao{}, "10.0.2.2", "898001012345671"));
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
