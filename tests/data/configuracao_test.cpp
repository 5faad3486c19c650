// The settings file: the README's settings block read as ondaria.ini, comments and the
// byte-order mark some Windows editors write; the settings object built from it, the
// environment over it, and a clear stop at start for a value that cannot be used.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "base/erros.hpp"
#include "base/fonte.hpp"
#include "data/u_configuracao.hpp"

namespace ondaria {
namespace {

std::string bloco_ini_do_readme() {
    std::ifstream in(std::string(ONDARIA_SOURCE_DIR) + "/README.md");
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string t = ss.str();
    const size_t ini = t.find("```ini\n");
    if (ini == std::string::npos) return {};
    const size_t fim = t.find("```", ini + 7);
    return t.substr(ini + 7, fim - ini - 7);
}

TEST(Configuracao, BlocoDoReadmeCopiadoParaOndariaIni) {
    const std::string bloco = bloco_ini_do_readme();
    ASSERT_FALSE(bloco.empty());
    const ArquivoIni ini = ArquivoIni::de_texto(bloco, ComentarioNaLinha::Sim);
    const struct {
        const char *secao, *chave, *valor;
    } casos[] = {
        {"banco", "usuario", "SYSDBA"},
        {"banco", "senha", "masterkey"},
        {"banco", "local_embutido", "S"},
        {"cifra", "chave_geral", "#$%&"},  // a value may begin with "#"
        {"cifra", "chave_relatorios", "VELTOREPORT"},
        {"cifra", "chave_conversao", "VELTOCONVERSOR"},
        {"relatorios", "programa_conversao", ""},
        {"relatorios", "tempo_programa_ms", "120000"},
        {"cifra", "deslocamento_guia", "1000000"},
        {"caminhos", "dados", "var/VELTO/DADOS"},
        {"caminhos", "arquivos", "var/files/"},
        {"servidor", "endereco", "127.0.0.1"},
        {"servidor", "porta", "8077"},
        {"servidor", "max_requisicoes", "500"},
        {"lancamento", "bancos", ""},       // only a comment after the "="
        {"tentativas", "por_sessao", "5"},  // a section line with a comment
    };
    for (const auto& c : casos) EXPECT_EQ(ini.le(c.secao, c.chave, "?"), c.valor) << c.secao << "." << c.chave;
}

TEST(Configuracao, ComentariosNaLinhaEMarcaDeOrdem) {
    const std::string texto =
        "\xEF\xBB\xBF[banco]\r\n"
        "senha = s3;nha#1\t; the ';' and '#' inside a word stay\r\n"
        "usuario=APP # a comment after a blank\r\n"
        "# a comment line\r\n"
        "; another\r\n";
    const ArquivoIni nosso = ArquivoIni::de_texto(texto, ComentarioNaLinha::Sim);
    EXPECT_EQ(nosso.le("banco", "senha", "?"), "s3;nha#1");
    EXPECT_EQ(nosso.le("banco", "usuario", "?"), "APP");
    // Config.ini belongs to the main system, which keeps everything after the "=".
    const ArquivoIni config = ArquivoIni::de_texto(
        "\xEF\xBB\xBF[Conexao]\r\nDataBase=srv/3050:C:\\Velto #2\\DADOS\\ORVO.FDB\r\n", ComentarioNaLinha::Nao);
    EXPECT_EQ(config.le("Conexao", "DataBase", "?"), "srv/3050:C:\\Velto #2\\DADOS\\ORVO.FDB");
}

Ajustes de_texto(const std::string& ini) {
    return Ajustes::de(Configuracao(ArquivoIni::de_texto(ini, ComentarioNaLinha::Sim)));
}

TEST(Ajustes, ArquivoAmbienteEPadroes) {
    const Ajustes padrao = de_texto("");
    EXPECT_EQ(padrao.banco.usuario, "SYSDBA");
    EXPECT_EQ(padrao.cifra.web, "WEBKEY");
    EXPECT_EQ(padrao.cifra.deslocamento_guia, 1000000);
    EXPECT_TRUE(padrao.local_embutido);
    EXPECT_EQ(padrao.pasta_arquivos, "var/files/");
    EXPECT_EQ(padrao.bancos_permitidos().size(), 3u);
    EXPECT_EQ(padrao.validade_instalacao, std::chrono::seconds(60));

    ::setenv("ONDARIA_BANCO_SENHA", "do-ambiente", 1);
    const Ajustes a = de_texto(
        "[Banco]\nusuario = ONDARIA ; comment\nsenha = do-arquivo\nlocal_embutido = N\ninstalacao_s = 0\n"
        "[cifra]\ndeslocamento_guia = 42\n[caminhos]\narquivos = /srv/files\n"
        "[lancamento]\nbancos = /a/ORVO.FDB;;/a/SYSTEM.DAT   ; two of them\n[log]\nnivel = Aviso\n");
    ::unsetenv("ONDARIA_BANCO_SENHA");
    EXPECT_EQ(a.banco.usuario, "ONDARIA");
    EXPECT_EQ(a.banco.senha, "do-ambiente");
    EXPECT_FALSE(a.local_embutido);
    EXPECT_EQ(a.validade_instalacao, std::chrono::seconds(0));
    EXPECT_EQ(a.cifra.deslocamento_guia, 42);
    EXPECT_EQ(a.pasta_arquivos, "/srv/files/");
    EXPECT_EQ(a.bancos_permitidos(), (std::vector<std::string>{"/a/ORVO.FDB", "/a/SYSTEM.DAT"}));
    EXPECT_EQ(a.nivel_log, registro::Nivel::Aviso);
}

TEST(Ajustes, ValorInutilizavelParaNoInicio) {
    for (const char* ini :
         {"[cifra]\ndeslocamento_guia = 10x\n", "[cifra]\ndeslocamento_guia = mil\n", "[log]\nnivel = tudo\n",
          "[cifra]\nchave_conversao =\n", "[relatorios]\ntempo_programa_ms = 0\n", "[operacao]\nmetricas = talvez\n",
          "[banco]\ninstalacao_s = -1\n"}) {
        EXPECT_THROW(de_texto(ini), InternalError) << ini;
    }
}

TEST(Ajustes, EnderecoProprioDaOperacao) {
    const AjustesOperacao padrao = de_texto("").operacao;
    EXPECT_FALSE(padrao.escuta_propria);
    EXPECT_TRUE(padrao.saude);
    EXPECT_EQ(padrao.metricas, AjustesOperacao::Metricas::Local);
    const struct {
        const char* valor;
        const char* endereco;
        uint16_t porta;
    } validos[] = {
        {"127.0.0.1:9100", "127.0.0.1", 9100}, {" [::1]:0 ", "::1", 0}, {"monitor.lan:65535", "monitor.lan", 65535}};
    for (const auto& c : validos) {
        const AjustesOperacao o =
            de_texto(std::string("[operacao]\nendereco = ") + c.valor + "\nmetricas = S\n").operacao;
        EXPECT_TRUE(o.escuta_propria) << c.valor;
        EXPECT_EQ(o.endereco, c.endereco) << c.valor;
        EXPECT_EQ(o.porta, c.porta) << c.valor;
        EXPECT_EQ(o.metricas, AjustesOperacao::Metricas::Todos);
    }
    // Without the port, a bare IPv6 address, a port out of range or not a number: a stop at start.
    for (const char* valor : {"9100", "127.0.0.1", "127.0.0.1:", ":9100", "::1:9100", "[::1]9100", "[]:9100",
                              "host:65536", "host:123456", "host:9x", "host:-1"})
        EXPECT_THROW(de_texto(std::string("[operacao]\nendereco = ") + valor + "\n"), InternalError) << valor;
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

TEST(Ajustes, ArgumentoDoModoDesign) {
    for (const char* a : {"design", "DESIGN", "Design"}) EXPECT_TRUE(eh_argumento_design(a)) << a;
    for (const char* a : {"", "serve", "designer", " design", "--design"}) EXPECT_FALSE(eh_argumento_design(a)) << a;
}

}  // namespace
}  // namespace ondaria
