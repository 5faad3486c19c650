// The log: one line per event, the session's tag while one of its requests runs, never its id.
#include "base/registro.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/contexto.hpp"

using namespace ondaria;

namespace {

// Collects every line the log writes while an output is set to guarda.
std::vector<std::string> g_linhas;
void guarda(std::string_view linha) {
    g_linhas.emplace_back(linha);
}

// Each test starts with no captured lines and the output sent to guarda.
struct Registro : ::testing::Test {
    void SetUp() override {
        g_linhas.clear();
        registro::define_saida(&guarda);
    }
    void TearDown() override {
        // Resets the output and the level to Info so that later tests see the defaults.
        registro::define_saida(nullptr);
        registro::define_nivel(registro::Nivel::Info);
    }
};

}  // namespace

TEST_F(Registro, UmaLinhaPorEventoComNivelERotulo) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    // The tag is 8 characters long, and ids that differ only in their last character still give
    // different tags.
    const std::string rotulo = registro::rotulo_sessao(id);
    EXPECT_EQ(rotulo.size(), 8u);
    EXPECT_NE(rotulo, registro::rotulo_sessao("0123456789abcdef0123456789abcdee"));

    // Outside a request, the line carries no sessao= field.
    registro::aviso("fora de uma requisição");
    contexto::inicia(rotulo);
    // Newlines inside the message are written as the escapes \n and \r\n, so one event stays one
    // line.
    registro::erro("primeira\nsegunda\r\nterceira");
    contexto::termina();

    ASSERT_EQ(g_linhas.size(), 2u);
    for (const auto& l : g_linhas) {
        // The only newline is the final character.
        EXPECT_EQ(l.find('\n'), l.size() - 1) << l;  // one line, ended once
        EXPECT_EQ(l.find(id), std::string::npos) << "the session id never reaches the log";
    }
    EXPECT_NE(g_linhas[0].find(" AVISO fora de"), std::string::npos) << g_linhas[0];
    EXPECT_EQ(g_linhas[0].find("sessao="), std::string::npos);
    EXPECT_NE(g_linhas[1].find(" ERRO sessao=" + rotulo + " primeira\\nsegunda\\r\\nterceira"), std::string::npos)
        << g_linhas[1];
}

TEST_F(Registro, NivelFiltra) {
    // At level Aviso, info and debug lines are dropped and warnings are kept.
    registro::define_nivel(registro::Nivel::Aviso);
    registro::info("some");
    registro::depuracao("some");
    registro::aviso("fica");
    EXPECT_EQ(g_linhas.size(), 1u);
    registro::Nivel n{};
    // "DEBUG" maps to Depuracao, and unknown text returns false.
    EXPECT_TRUE(registro::nivel_de_texto("DEBUG", n));
    EXPECT_EQ(n, registro::Nivel::Depuracao);
    EXPECT_FALSE(registro::nivel_de_texto("verbose", n));
}

TEST(Contexto, UmObjetoPorTipoDevolvidoAoFimDaRequisicao) {
    int fora = 1, dentro = 2;
    // define returns the pointer that was stored before for that type, which is null at first.
    EXPECT_EQ(contexto::define<int>(&fora), nullptr);
    contexto::inicia("abcd0123");
    EXPECT_TRUE(contexto::ativo());
    // Inside a request, define replaces the outside value and returns it; termina then restores
    // it.
    EXPECT_EQ(contexto::define<int>(&dentro), &fora);
    EXPECT_EQ(contexto::atual<int>(), &dentro);
    EXPECT_EQ(contexto::atual<double>(), nullptr);
    contexto::termina();
    EXPECT_FALSE(contexto::ativo());
    EXPECT_EQ(contexto::atual<int>(), &fora);
    // After termina there is no session tag.
    EXPECT_EQ(contexto::rotulo_sessao(), "");
    // Clears the int slot so other tests start without it.
    contexto::define<int>(nullptr);
}
