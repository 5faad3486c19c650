/*
 * These tests cover a set of helper functions: checking a number against a weighted digit sum,
 * ages computed from dd/mm/yyyy texts, recognising empty or valid dates, cleaning text, formatting
 * dates for SQL, and reading file versions. The ComSessao fixture installs a Gravador as the
 * messenger in SetUp and puts the previous one back in TearDown. Tests can then check which calls
 * reported a message and what it said.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/u_funcoes.hpp"
#include "data/u_mensagens.hpp"

namespace ondaria {
namespace {

struct Gravador : Mensageiro {
    std::vector<MensagemTraduzida> mensagens;
    // Each message is kept together with its type. Notifications are ignored.
    void mensagem(const std::string& texto, int tipo) override { mensagens.push_back({texto, tipo}); }
    void notifica(const std::string&, int, int, bool, bool) override {}
};

struct ComSessao : ::testing::Test {
    Gravador sessao;
    Mensageiro* anterior = nullptr;
    // The messenger returned by define_mensageiro is stored so that TearDown can restore it.
    void SetUp() override { anterior = define_mensageiro(&sessao); }
    void TearDown() override { define_mensageiro(anterior); }
};

using ValidaCNSTest = ComSessao;

// The sums in the row comments, 22 and 110, are both multiples of 11. By contrast, 100000000000008
// sums to 23 and is refused. A space, a letter, 14 digits or empty text also fail.
TEST_F(ValidaCNSTest, Table) {
    struct Row {
        const char* numero;
        bool valido;
    } rows[] = {
        {"100000000000007", true},                               // 1 x 15 + 7 x 1 = 22
        {"1000000000000070", true},                              // characters after the 15th are not looked at
        {"700000000000005", true},                               // 7 x 15 + 5 = 110
        {"000000000000000", false}, {"0000000000000000", true},  // only the exact fifteen zeros are refused
        {"10000000000007", false},                               // 14 digits
        {"100000000000008", false}, {"1000000 0000007", false}, {"10000000000000A", false}, {"", false},
    };
    // With false as the second argument, even invalid numbers must record no message.
    for (const auto& r : rows) EXPECT_EQ(ValidaCNS(r.numero, false), r.valido) << r.numero;
    EXPECT_TRUE(sessao.mensagens.empty());
}

// The valid number records nothing. Only "123" produces the single error message.
TEST_F(ValidaCNSTest, WarnsOnlyWhenAskedAndInvalid) {
    ValidaCNS("100000000000007", true);
    ValidaCNS("123", true);
    ASSERT_EQ(sessao.mensagens.size(), 1u);
    EXPECT_EQ(sessao.mensagens[0], (MensagemTraduzida{"Número cartão SUS inválido.", mtErro}));
}

// Ages count whole years: one day before the birthday is still 23, and on the birthday it becomes
// 24. Someone born on 29/02 turns 23 on 01/03 of a non-leap year. Empty, blank, impossible (31/02)
// or non-date text gives 0.
TEST(CalculaIdade, Table) {
    struct Row {
        const char *ref, *nasc;
        int idade;
    } rows[] = {
        {"10/03/2024", "11/03/2000", 23}, {"11/03/2024", "11/03/2000", 24}, {"10/04/2024", "11/03/2000", 24},
        {"28/02/2023", "29/02/2000", 22}, {"01/03/2023", "29/02/2000", 23}, {"", "11/03/2000", 0},
        {"10/03/2024", "   ", 0},         {"10/03/2024", "31/02/2000", 0},  {"hoje", "11/03/2000", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(CalculaIdade(r.ref, r.nasc), r.idade) << r.ref << " " << r.nasc;
}

// The age is written as years, months and days between two dates in either order. An invalid date,
// or two equal dates, gives all zeros.
TEST(IdadeExtenso, Table) {
    struct Row {
        const char *d1, *d2, *texto;
    } rows[] = {
        {"", "01/01/2000", "0A 0M 0D"},
        {"01/01/2000", "xx", "0A 0M 0D"},
        {"01/01/2000", "01/01/2000", "0A 0M 0D"},
        // 244 days: 244 - 8 x 30.4375 = 0.5, a tie, goes to the even 0; 245 days give 1.5 -> 2.
        {"01/01/2023", "02/09/2023", "0A 8M 0D"},
        {"01/01/2023", "03/09/2023", "0A 8M 2D"},
        {"03/09/2023", "01/01/2023", "0A 8M 2D"},
        // 366 days: one year of 365.25, twelve months, and 366 - 365.26 = 0.74 -> 1 day.
        {"01/01/2000", "01/01/2001", "1A 0M 1D"},
        // On the 80th birthday 29220 - 80 x 365.26 = -0.8: no negative days.
        {"01/01/1940", "01/01/2020", "80A 0M 0D"},
    };
    for (const auto& r : rows) EXPECT_EQ(IdadeExtenso(r.d1, r.d2), r.texto) << r.d1 << " " << r.d2;
}

// Blank text, a bare mask, all zeros, or 30/12/1899 with "/" or "." separators counts as empty.
// "30-12-1899" and "/ /" do not.
TEST(DataVazia, Table) {
    struct Row {
        const char* texto;
        bool vazia;
    } rows[] = {
        {"", true},           {"  /  /    ", true},  {"30/12/1899", true},
        {"12.30.1899", true}, {"00000000", true},    {" 00/00/0000 ", true},
        {"//", true},         {"05/03/2024", false}, {"30-12-1899", false},
        {"/ /", false},
    };
    for (const auto& r : rows) EXPECT_EQ(DataVazia(r.texto), r.vazia) << '"' << r.texto << '"';
}

// Day-first dates with a short year or a trailing time are accepted. Impossible days, ISO order
// and long digit strings are not.
TEST(EhData, Table) {
    struct Row {
        const char* texto;
        bool data;
    } rows[] = {
        {"05/03/2024", true},       {"5/3/24", true}, {"05/03/2024 10:30", true}, {"31/02/2024", false},
        {"898001160660006", false}, {"", false},      {"2024-03-05", false},
    };
    for (const auto& r : rows) EXPECT_EQ(EhData(r.texto), r.data) << r.texto;
}

TEST(TextCleanUp, Table) {
    EXPECT_EQ(RemoveAcentos("Conceição"), "Conceicao");
    // Surrounding spaces are trimmed as well, and ß and € pass through unchanged.
    EXPECT_EQ(RemoveAcentos("  ÁGUA Ñandú ýÿÝ São Paulo "), "AGUA Nandu yyY Sao Paulo");
    EXPECT_EQ(RemoveAcentos("ß€ plain"), "ß€ plain");

    EXPECT_EQ(LinhaUnica("primeira\r\nsegunda"), "primeira segunda");
    EXPECT_EQ(LinhaUnica("a  \r\n\r\nb"), "a b");  // blank lines collapse too
    EXPECT_EQ(LinhaUnica("a\n  b"), "a   b");      // only the text before a break is trimmed
    EXPECT_EQ(LinhaUnica("sem quebra"), "sem quebra");

    EXPECT_EQ(SoNumeros("898 0011.6066-0006"), "898001160660006");
    EXPECT_EQ(SoNumeros("sem"), "");

    struct Row {
        const char* texto;
        int64_t valor;
    } ints[] = {{" 42 ", 42}, {"-7", -7}, {"", 0}, {"4x", 0}, {"3,5", 0}};
    // Surrounding spaces are allowed. Any other text that is not a whole number, such as "3,5",
    // gives 0.
    for (const auto& r : ints) EXPECT_EQ(StrParaInt(r.texto), r.valor) << r.texto;

    EXPECT_EQ(AposUltimaBarra("imgs/marvento/icones/ierro.png"), "ierro.png");
    EXPECT_EQ(AposUltimaBarra("semBarra"), "semBarra");
    // A trailing slash leaves nothing after it, while text without a slash is returned whole.
    EXPECT_EQ(AposUltimaBarra("fim/"), "");
}

TEST(DataSQL, MonthFirstAndQuoted) {
    // The month comes first and the result is wrapped in single quotes.
    EXPECT_EQ(DataSQL(Date{2024, 3, 5}), "'03/05/2024'");
    EXPECT_EQ(DataSQL(Date{1999, 12, 31}), "'12/31/1999'");
}

TEST(Versao, OnlyTheProgramItselfHasAVersion) {
    // The running program's own executable is expected to carry a version. A missing file or
    // /bin/sh gives empty text.
    const std::string propria = VersaoArquivo("/proc/self/exe");
    EXPECT_FALSE(propria.empty());
    EXPECT_EQ(VersaoArquivo("/nao/existe/modulo.dll"), "");
    EXPECT_EQ(VersaoArquivo("/bin/sh"), "");
    // A blank module name returns the program's own version; any other name is shown as "name
    // (version)".
    EXPECT_EQ(VersaoModulo(""), propria);
    EXPECT_EQ(VersaoModulo("  "), propria);
    EXPECT_EQ(VersaoModulo("Ondaria"), "Ondaria (" + propria + ")");
}

}  // namespace
}  // namespace ondaria
