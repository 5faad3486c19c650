// The external report programs: how their parameters are written, and how a program's answer is
// taken (stand-in scripts play the programs).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/texto.hpp"
#include "data/u_criptografa.hpp"
#include "reports/clSrvReports.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

// A folder of its own per test, with a stand-in program written into it.
struct Bancada {
    fs::path pasta = fs::path(::testing::TempDir()) /
                     ("programas-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    Bancada() {
        fs::remove_all(pasta);
        fs::create_directories(pasta / "trabalho");
    }
    ~Bancada() { fs::remove_all(pasta); }
    /// A shell script that records its argument count, standard input and folder, then does corpo.
    std::string programa(const std::string& corpo) {
        const fs::path p = pasta / "programa.sh";
        std::ofstream(p) << "#!/bin/sh\necho \"$#\" > '" << (pasta / "args").string() << "'\ncat > '"
                         << (pasta / "entrada").string() << "'\npwd > '" << (pasta / "pasta").string() << "'\n"
                         << corpo << "\n";
        fs::permissions(p, fs::perms::owner_all);
        return p.string();
    }
    Ajustes ajustes(const std::string& conversao, const std::string& servidor = {}, long long limite_ms = 10000) {
        Ajustes a;
        a.relatorios.programa_conversao = conversao;
        a.relatorios.programa_servidor = servidor;
        a.relatorios.tempo_programa_ms = limite_ms;
        return a;
    }
};

TEST(ParametrosProgramas, CodificacoesConferemComValoresCalculadosAMao) {
    // Exclusive or with the key repeating, in upper-case hexadecimal:
    //   "OK" / "AB":  'O' 4F ^ 'A' 41 = 0E,  'K' 4B ^ 'B' 42 = 09
    //   "abc" / "AB": 61^41 = 20, 62^42 = 20, and the key starts again: 63^41 = 22
    //   '[{"Tipo":"TXT"}]' under the default 14-letter key "VELTOCONVERSOR":
    //     [ 5B^V 56=0D  { 7B^E 45=3E  " 22^L 4C=6E  T 54^T 54=00  i 69^O 4F=26  p 70^C 43=33
    //     o 6F^O 4F=20  " 22^N 4E=6C  : 3A^V 56=6C  " 22^E 45=67  T 54^R 52=06  X 58^S 53=0B
    //     T 54^O 4F=1B  " 22^R 52=70  and the key again: } 7D^V 56=2B  ] 5D^E 45=18
    const struct {
        const char *texto, *chave, *hex;
    } xor_casos[] = {
        {"OK", "AB", "0E09"},
        {"abc", "AB", "202022"},
        {"", "AB", ""},
        {"[{\"Tipo\":\"TXT\"}]", "VELTOCONVERSOR", "0D3E6E002633206C6C67060B1B702B18"},
    };
    for (const auto& c : xor_casos) EXPECT_EQ(CifraXorHex(c.texto, c.chave), c.hex) << c.texto;
    EXPECT_EQ(ChavesCifra{}.conversao.size(), 14u);

    // The report server's: {"a":1} goes as the array '[{"a":1}]', enciphered by the text cipher
    // under "VELTOREPORT" (11 letters): reversed, the n-th character (from 1) combined with the
    // key's character at (n mod 11) + 1 plus n:
    //   n=1 ']' 5D ^ ('E' 45 + 1 = 46) = 1B    n=2 '}' 7D ^ ('L' 4C + 2 = 4E) = 33
    //   n=3 '1' 31 ^ ('T' 54 + 3 = 57) = 66    n=4 ':' 3A ^ ('O' 4F + 4 = 53) = 69
    //   n=5 '"' 22 ^ ('R' 52 + 5 = 57) = 75    n=6 'a' 61 ^ ('E' 45 + 6 = 4B) = 2A
    //   n=7 '"' 22 ^ ('P' 50 + 7 = 57) = 75    n=8 '{' 7B ^ ('O' 4F + 8 = 57) = 2C
    //   n=9 '[' 5B ^ ('R' 52 + 9 = 5B) = 00
    EXPECT_EQ(CifraParametrosServidor({{"a", 1}}, "VELTOREPORT"), "1B336669752A752C00");
    EXPECT_EQ(CifraParametrosServidor(nlohmann::json::array({{{"a", 1}}}), "VELTOREPORT"), "1B336669752A752C00");

    // The conversion's JSON: one object, its members in order, a path's back-slashes doubled.
    ParametrosConversao p;
    p.ArqOrigem = "C:\\rel\\a.pdf";
    p.ArqDestino = "C:\\rel\\a.doc";
    p.Tipo = 0;
    p.SenhaPFX = "s\"1";
    p.Usuario = "12";
    EXPECT_EQ(JsonParametrosConversao(p),
              R"([{"ArqOrigem":"C:\\rel\\a.pdf","ArqDestino":"C:\\rel\\a.doc","Tipo":"DOC","ArqPFX":"",)"
              R"("SenhaPFX":"s\"1","Sistema":"VeltoWEB","Usuario":"12","Protocolo":"","Nomes":"","ArqBrasao":"",)"
              R"("QRCODE":""}])");

    const struct {
        const char *entrada, *limpo;
    } caminhos[] = {
        {"\"C:\\\\Velto\\\\Web\\\\\"", "C:\\Velto\\Web\\"},
        {"\\\\?\\C:\\Velto\\", "C:\\Velto\\"},
        {"/srv/ondaria/cache", "/srv/ondaria/cache"},
    };
    for (const auto& c : caminhos) EXPECT_EQ(LimpaCaminho(c.entrada), c.limpo) << c.entrada;

    const char* tipos[] = {"DOC", "XLS", "TXT", "HTML", "PDF", "MERGE", "COMPRESS"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(TclRep::getTipo(i), tipos[i]);
    EXPECT_EQ(TclRep::getTipo(7), "");
    EXPECT_EQ(TclRep::getTipo(-1), "");
}

TEST(ProgramaConversao, SoStatusZeroComOKValeEParametrosVaoPelaEntrada) {
    Bancada b;
    const struct {
        const char* corpo;
        std::string resposta;
    } casos[] = {
        {"echo OK", "OK"},
        {"printf '  ok - convertido\\n'", "OK"},
        {"echo 'ERRO: arquivo de origem inexistente'", "ERRO: arquivo de origem inexistente"},
        {"echo OK; exit 3", "O programa de conversão terminou com o código 3."},
        {"kill -9 $$", "O programa de conversão foi interrompido."},
        {"", ""},
    };
    ParametrosConversao p;
    p.ArqOrigem = "/tmp/r.pdf";
    p.Tipo = 1;
    p.SenhaPFX = "segredo-do-certificado";
    for (const auto& c : casos) {
        const Ajustes a = b.ajustes(b.programa(c.corpo));
        TclRep rep(a);
        EXPECT_EQ(rep.getVUD2U("\"" + (b.pasta / "trabalho").string() + "\"", p, true), c.resposta) << c.corpo;
    }
    // Nothing on the command line; the parameters, enciphered, on standard input; the folder asked.
    EXPECT_EQ(apara(le_arquivo(b.pasta / "args")), "0");
    EXPECT_EQ(le_arquivo(b.pasta / "entrada"), CifraXorHex(JsonParametrosConversao(p), "VELTOCONVERSOR") + "\n");
    EXPECT_EQ(le_arquivo(b.pasta / "entrada").find("segredo"), std::string::npos);
    EXPECT_EQ(apara(le_arquivo(b.pasta / "pasta")), fs::canonical(b.pasta / "trabalho").string());

    // A folder that is not one: the program's own.
    TclRep rep(b.ajustes(b.programa("echo OK")));
    EXPECT_EQ(rep.getVUD2U("C:\\Marvento\\VeltoWEB\\", p, true), "OK");
    EXPECT_EQ(apara(le_arquivo(b.pasta / "pasta")), fs::canonical(b.pasta).string());

    // None configured, or one that cannot be run.
    EXPECT_FALSE(TclRep(b.ajustes("")).TemConversao());
    EXPECT_EQ(TclRep(b.ajustes("")).getVUD2U("", p, true), "Programa de conversão não configurado.");
    EXPECT_EQ(TclRep(b.ajustes((b.pasta / "nao-existe").string())).getVUD2U("", p, true),
              "Não foi possível executar o programa de conversão.");
}

TEST(ProgramaConversao, ProgramaQueNaoTerminaEEncerradoNoLimite) {
    Bancada b;
    // It also leaves a child of its own running: the whole group goes.
    const Ajustes a = b.ajustes(b.programa("sleep 30 & echo OK; sleep 30"), {}, 800);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(TclRep(a).getVUD2U("", {}, true), "O programa de conversão não terminou em 1 s e foi encerrado.");
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));

    // Without waiting: the answer comes at once, the program goes on by itself.
    const Ajustes b2 = b.ajustes(b.programa("sleep 1; echo OK > '" + (b.pasta / "feito").string() + "'"));
    const auto inicio2 = std::chrono::steady_clock::now();
    EXPECT_EQ(TclRep(b2).getVUD2U("", {}, false), "");
    EXPECT_LT(std::chrono::steady_clock::now() - inicio2, std::chrono::milliseconds(900));
    for (int i = 0; i < 200 && !fs::exists(b.pasta / "feito"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(b.pasta / "feito"));
}

TEST(ServidorRelatorios, ParametrosCifradosPelaEntradaNaPastaDoCaminho) {
    Bancada b;
    const Ajustes a = b.ajustes({}, b.programa("echo OK"));
    const nlohmann::json param = {{"caminho", (b.pasta / "trabalho").string()}, {"relatorio", 7}};
    EXPECT_EQ(TclRep(a).getSrvReports(param, true), "OK");
    EXPECT_EQ(apara(le_arquivo(b.pasta / "args")), "0");
    EXPECT_EQ(le_arquivo(b.pasta / "entrada"), CifraParametrosServidor(param, "VELTOREPORT") + "\n");
    EXPECT_EQ(apara(le_arquivo(b.pasta / "pasta")), fs::canonical(b.pasta / "trabalho").string());
    // What the program gets deciphers back to the array of the parameters.
    TEvCriptografa c("VELTOREPORT");
    c.SetCriptoHex(apara(le_arquivo(b.pasta / "entrada")));
    EXPECT_EQ(nlohmann::json::parse(c.Text()), nlohmann::json::array({param}));
    EXPECT_EQ(TclRep(b.ajustes({})).getSrvReports(param, true), "Servidor de relatórios não configurado.");
}

}  // namespace
}  // namespace ondaria
