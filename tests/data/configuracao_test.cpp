// The settings object: what the file says, the environment over it, defaults for what is missing,
// and a clear stop at start for a value that cannot be used.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/erros.hpp"
#include "data/u_configuracao.hpp"

using namespace ondaria;

namespace {

Ajustes de_texto(const std::string& ini) {
    return Ajustes::de(Configuracao(ArquivoIni::de_texto(ini)));
}

}  // namespace

TEST(Ajustes, ArquivoAmbienteEPadroes) {
    const Ajustes padrao = de_texto("");
    EXPECT_EQ(padrao.banco.usuario, "SYSDBA");
    EXPECT_EQ(padrao.cifra.web, "WEBKEY");
    EXPECT_EQ(padrao.cifra.deslocamento_guia, 1000000);
    EXPECT_TRUE(padrao.local_embutido);
    EXPECT_EQ(padrao.pasta_arquivos, "var/files/");
    EXPECT_EQ(padrao.bancos_permitidos().size(), 3u);

    ::setenv("ONDARIA_BANCO_SENHA", "do-ambiente", 1);
    const Ajustes a = de_texto(
        "[Banco]\nusuario = ONDARIA ; comment\nsenha = do-arquivo\nlocal_embutido = N\n"
        "[cifra]\ndeslocamento_guia = 42\n[caminhos]\narquivos = /srv/files\n"
        "[lancamento]\nbancos = /a/ORVO.FDB;;/a/SYSTEM.DAT   ; two of them\n[log]\nnivel = Aviso\n");
    ::unsetenv("ONDARIA_BANCO_SENHA");
    EXPECT_EQ(a.banco.usuario, "ONDARIA");
    EXPECT_EQ(a.banco.senha, "do-ambiente");
    EXPECT_FALSE(a.local_embutido);
    EXPECT_EQ(a.cifra.deslocamento_guia, 42);
    EXPECT_EQ(a.pasta_arquivos, "/srv/files/");
    EXPECT_EQ(a.bancos_permitidos(), (std::vector<std::string>{"/a/ORVO.FDB", "/a/SYSTEM.DAT"}));
    EXPECT_EQ(a.nivel_log, registro::Nivel::Aviso);
}

TEST(Ajustes, ValorInutilizavelParaNoInicio) {
    for (const char* ini :
         {"[cifra]\ndeslocamento_guia = 10x\n", "[cifra]\ndeslocamento_guia = mil\n", "[log]\nnivel = tudo\n"}) {
        EXPECT_THROW(de_texto(ini), InternalError) << ini;
    }
}

TEST(Ajustes, InstaladosFicamValidos) {
    const Ajustes& antes = ajustes();
    Ajustes outro;
    outro.cifra.web = "OUTRA";
    instala_ajustes(outro);
    EXPECT_EQ(ajustes().cifra.web, "OUTRA");
    EXPECT_EQ(antes.cifra.web, "WEBKEY");  // a reference taken earlier still reads its object
    instala_ajustes(antes);
    EXPECT_EQ(chaves_cifra().web, "WEBKEY");
}
