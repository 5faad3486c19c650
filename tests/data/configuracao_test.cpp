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

// Returns the text between the README's first "```ini" fence line and the next "```", or an empty
// string when the README cannot be read or has no such fence, which the tests below then fail on.
std::string bloco_ini_do_readme() {
    std::ifstream in(std::string(ONDARIA_SOURCE_DIR) + "/README.md");
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string t = ss.str();
    // The 7 skipped here and below is the length of "```ini\n", so the block starts on the line
    // after the fence.
    const size_t ini = t.find("```ini\n");
    if (ini == std::string::npos) return {};
    // With no closing fence, fim is npos and substr clamps the oversized count, so the block runs
    // to the end of the file.
    const size_t fim = t.find("```", ini + 7);
    return t.substr(ini + 7, fim - ini - 7);
}

// Reads the block with in-line comments on, as the program reads its own ondaria.ini, and checks
// each key the README documents.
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
    // The "?" fallback tells a missing key apart from one present with an empty value, such as
    // programa_conversao or bancos.
    for (const auto& c : casos) EXPECT_EQ(ini.le(c.secao, c.chave, "?"), c.valor) << c.secao << "." << c.chave;
}

// A UTF-8 byte-order mark before the first section and CRLF line ends must not leak into the
// section name or the values.
TEST(Configuracao, ComentariosNaLinhaEMarcaDeOrdem) {
    const std::string texto =
        "\xEF\xBB\xBF[banco]\r\n"
        "senha = s3;nha#1\t; the ';' and '#' inside a word stay\r\n"
        "usuario=APP # a comment after a blank\r\n"
        "# a comment line\r\n"
        "; another\r\n";
    const ArquivoIni nosso = ArquivoIni::de_texto(texto, ComentarioNaLinha::Sim);
    // The tab before the ';' makes it a comment, while the ';' and '#' inside "s3;nha#1" are kept.
    EXPECT_EQ(nosso.le("banco", "senha", "?"), "s3;nha#1");
    EXPECT_EQ(nosso.le("banco", "usuario", "?"), "APP");
    // Config.ini belongs to the main system, which keeps everything after the "=".
    const ArquivoIni config = ArquivoIni::de_texto(
        "\xEF\xBB\xBF[Conexao]\r\nDataBase=srv/3050:C:\\Velto #2\\DADOS\\ORVO.FDB\r\n", ComentarioNaLinha::Nao);
    // With ComentarioNaLinha::Nao, the blank and "#2" in the path are part of the value, so the
    // whole text after "=" comes back.
    EXPECT_EQ(config.le("Conexao", "DataBase", "?"), "srv/3050:C:\\Velto #2\\DADOS\\ORVO.FDB");
}

// Every settings test parses its text with in-line comments on and builds Ajustes from it, as at
// start.
Ajustes de_texto(const std::string& ini) {
    return Ajustes::de(Configuracao(ArquivoIni::de_texto(ini, ComentarioNaLinha::Sim)));
}

// Empty text gives the built-in defaults; the second part shows the file overriding them and the
// environment overriding the file.
TEST(Ajustes, ArquivoAmbienteEPadroes) {
    const Ajustes padrao = de_texto("");
    EXPECT_EQ(padrao.banco.usuario, "SYSDBA");
    EXPECT_EQ(padrao.cifra.web, "WEBKEY");
    EXPECT_EQ(padrao.cifra.deslocamento_guia, 1000000);
    EXPECT_TRUE(padrao.local_embutido);
    EXPECT_EQ(padrao.pasta_arquivos, "var/files/");
    // With no [lancamento] bancos value, three database paths are permitted by default.
    EXPECT_EQ(padrao.bancos_permitidos().size(), 3u);
    EXPECT_EQ(padrao.validade_instalacao, std::chrono::seconds(60));

    ::setenv("ONDARIA_BANCO_SENHA", "do-ambiente", 1);
    // The section is written "[Banco]" and still fills banco.usuario. The variable is set only
    // around this call, so it is read while the settings are built.
    const Ajustes a = de_texto(
        "[Banco]\nusuario = ONDARIA ; comment\nsenha = do-arquivo\nlocal_embutido = N\ninstalacao_s = 0\n"
        "[cifra]\ndeslocamento_guia = 42\n[caminhos]\narquivos = /srv/files\n"
        "[lancamento]\nbancos = /a/ORVO.FDB;;/a/SYSTEM.DAT   ; two of them\n[log]\nnivel = Aviso\n");
    ::unsetenv("ONDARIA_BANCO_SENHA");
    EXPECT_EQ(a.banco.usuario, "ONDARIA");
    // ONDARIA_BANCO_SENHA wins over "senha = do-arquivo".
    EXPECT_EQ(a.banco.senha, "do-ambiente");
    EXPECT_FALSE(a.local_embutido);
    EXPECT_EQ(a.validade_instalacao, std::chrono::seconds(0));
    EXPECT_EQ(a.cifra.deslocamento_guia, 42);
    // "/srv/files" gains a trailing slash, matching the default "var/files/".
    EXPECT_EQ(a.pasta_arquivos, "/srv/files/");
    // The empty item between ";;" is dropped, as are the blanks and comment after the last path.
    EXPECT_EQ(a.bancos_permitidos(), (std::vector<std::string>{"/a/ORVO.FDB", "/a/SYSTEM.DAT"}));
    EXPECT_EQ(a.nivel_log, registro::Nivel::Aviso);
}

// The README's block states the defaults: read as a settings file it gives what no file gives.
TEST(Ajustes, BlocoDoReadmeDaOsPadroes) {
    const Ajustes padrao = de_texto("");
    const Ajustes readme = de_texto(bloco_ini_do_readme());
    EXPECT_EQ(readme.servidor.endereco, padrao.servidor.endereco);
    EXPECT_EQ(readme.servidor.porta, 8077);
    EXPECT_EQ(readme.servidor.endereco_publico, "");
    EXPECT_EQ(readme.servidor.max_requisicoes, 500);  // written out: the server module's own default
    // With no file value, max_requisicoes stays unset; the README writes out 500 instead.
    EXPECT_FALSE(padrao.servidor.max_requisicoes);
    EXPECT_EQ(readme.servidor.tempo_cabecalhos_ms, 10000);
    EXPECT_EQ(readme.operacao.saude, padrao.operacao.saude);
    EXPECT_EQ(readme.operacao.metricas, AjustesOperacao::Metricas::Local);
    EXPECT_EQ(readme.guia.diretoria, padrao.guia.diretoria);
    EXPECT_EQ(readme.guia.diretoria_endereco, padrao.guia.diretoria_endereco);
    // "pasta_pdf =" left empty is the folder beside the files folder, not the working folder.
    EXPECT_EQ(readme.consultas.pasta_pdf, "var/PDF");
    EXPECT_EQ(readme.consultas.pasta_pdf, padrao.consultas.pasta_pdf);
    EXPECT_EQ(readme.consultas.compartilhamento, std::chrono::seconds(60));
    EXPECT_EQ(readme.consultas.consultas_simultaneas, 4);
    EXPECT_EQ(readme.tentativas.por_sessao, padrao.tentativas.por_sessao);
    EXPECT_EQ(readme.tentativas.por_endereco, padrao.tentativas.por_endereco);
    EXPECT_EQ(readme.tentativas.por_chave, padrao.tentativas.por_chave);
    EXPECT_EQ(readme.tentativas.bloqueio, std::chrono::minutes(15));
    EXPECT_EQ(readme.tentativas.espera_por_falha, padrao.tentativas.espera_por_falha);
    EXPECT_EQ(readme.tentativas.espera_maxima, padrao.tentativas.espera_maxima);
    EXPECT_EQ(readme.tentativas.esperas_simultaneas, padrao.tentativas.esperas_simultaneas);
    EXPECT_EQ(readme.dossiva.base_url, padrao.dossiva.base_url);
    EXPECT_EQ(readme.dossiva.url_web, padrao.dossiva.url_web);
    EXPECT_EQ(readme.dossiva.tempo_limite_ms, padrao.dossiva.tempo_limite_ms);
    EXPECT_FALSE(readme.dossiva.integrado);

    const Ajustes a = de_texto(
        "[caminhos]\narquivos = /srv/ondaria/files\n[servidor]\nporta = 0\nthreads = 3\n"
        "[operacao]\nmetricas = n\nsaude = N\n[tentativas]\npor_sessao = -4\nbloqueio_minutos = 2\n"
        "espera_maxima_ms = 60000\n"
        "[dossiva]\nintegrado = s\n");
    // Worked case: arquivos "/srv/ondaria/files" gives pasta_pdf "/srv/ondaria/PDF", since
    // pasta_pdf is left unset here.
    EXPECT_EQ(a.consultas.pasta_pdf, "/srv/ondaria/PDF");
    // Port 0 is accepted here, whereas 70000 stops the start in the next test.
    EXPECT_EQ(a.servidor.porta, 0);
    EXPECT_EQ(a.servidor.threads, 3);
    // Lower-case "n" counts as no for both metricas and saude.
    EXPECT_EQ(a.operacao.metricas, AjustesOperacao::Metricas::Nenhum);
    EXPECT_FALSE(a.operacao.saude);
    EXPECT_EQ(a.tentativas.por_sessao, 0);  // a negative limit is no limit
    EXPECT_EQ(a.tentativas.bloqueio, std::chrono::minutes(2));
    EXPECT_EQ(a.tentativas.espera_maxima, std::chrono::seconds(10));  // a wait holds a thread: a few seconds at most
    EXPECT_TRUE(a.dossiva.integrado);
}

// Each text holds one value that cannot be used: trailing letters, a word for a number, a port
// above 65535, a negative or zero count, an empty key. Each must throw InternalError while the
// text is parsed, not later.
TEST(Ajustes, ValorInutilizavelParaNoInicio) {
    for (const char* ini :
         {"[cifra]\ndeslocamento_guia = 10x\n", "[cifra]\ndeslocamento_guia = mil\n", "[log]\nnivel = tudo\n",
          "[servidor]\nporta = 70000\n", "[servidor]\nthreads = -1\n", "[servidor]\nno = no 1\n",
          "[operacao]\nmetricas = talvez\n", "[tentativas]\npor_chave = dez\n",
          "[consultas]\nconsultas_simultaneas = 4.5\n", "[dossiva]\ntempo_limite_ms = 1s\n",
          "[cifra]\nchave_conversao =\n", "[relatorios]\ntempo_programa_ms = 0\n", "[banco]\ninstalacao_s = -1\n"}) {
        EXPECT_THROW(de_texto(ini), InternalError) << ini;
    }
}

// The start names every cipher key still at its shipped value, and only those.
TEST(Ajustes, AvisoDasChavesDeFabrica) {
    // aviso_chaves_de_fabrica gives a message naming the keys still at their shipped values, or
    // nullopt when none are.
    const auto aviso = [](const std::string& ini) { return aviso_chaves_de_fabrica(de_texto(ini).cifra); };
    const std::optional<std::string> todas = aviso("");
    ASSERT_TRUE(todas);
    for (const char* nome : {"chave_web", "chave_marvento", "chave_geral", "chave_relatorios", "chave_conversao"})
        EXPECT_NE(todas->find(nome), std::string::npos) << nome;
    const std::optional<std::string> duas =
        aviso("[cifra]\nchave_web = QWERTY\nchave_geral = !@#\nchave_relatorios = R1\n");
    ASSERT_TRUE(duas);
    // The two keys left at their shipped values are named together, joined by ", ", in this order.
    EXPECT_NE(duas->find("chave_marvento, chave_conversao"), std::string::npos) << *duas;
    for (const char* nome : {"chave_web", "chave_geral", "chave_relatorios"})
        EXPECT_EQ(duas->find(nome), std::string::npos) << nome;
    // With all five keys changed, no warning is given.
    EXPECT_EQ(aviso("[cifra]\nchave_web = A\nchave_marvento = B\nchave_geral = C\nchave_relatorios = D\n"
                    "chave_conversao = E\n"),
              std::nullopt);
}

// "endereco" is a host and a port joined by ':'. An IPv6 host must be in brackets, blanks around
// the value are dropped, and the port must be 0 to 65535.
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
        // With an address of its own and metricas = S, metrics go to all callers instead of the
        // default Local.
        EXPECT_EQ(o.metricas, AjustesOperacao::Metricas::Todos);
    }
    // Without the port, a bare IPv6 address, a port out of range or not a number: a stop at start.
    for (const char* valor : {"9100", "127.0.0.1", "127.0.0.1:", ":9100", "::1:9100", "[::1]9100", "[]:9100",
                              "host:65536", "host:123456", "host:9x", "host:-1"})
        EXPECT_THROW(de_texto(std::string("[operacao]\nendereco = ") + valor + "\n"), InternalError) << valor;
}

// instala_ajustes replaces the process's settings, yet a reference taken from ajustes() before the
// call still reads its old object.
TEST(Ajustes, InstaladosFicamValidos) {
    const Ajustes& antes = ajustes();
    Ajustes outro;
    outro.cifra.web = "OUTRA";
    instala_ajustes(outro);
    EXPECT_EQ(ajustes().cifra.web, "OUTRA");
    EXPECT_EQ(antes.cifra.web, "WEBKEY");  // a reference taken earlier still reads its object
    // Putting the earlier settings back keeps the stock keys for the other tests, which
    // chaves_cifra then reads.
    instala_ajustes(antes);
    EXPECT_EQ(chaves_cifra().web, "WEBKEY");
}

TEST(Ajustes, ArgumentoDoModoDesign) {
    // Only the exact word "design" in any letter case is accepted, with no blanks, dashes or extra
    // letters.
    for (const char* a : {"design", "DESIGN", "Design"}) EXPECT_TRUE(eh_argumento_design(a)) << a;
    for (const char* a : {"", "serve", "designer", " design", "--design"}) EXPECT_FALSE(eh_argumento_design(a)) << a;
}

}  // namespace
}  // namespace ondaria
