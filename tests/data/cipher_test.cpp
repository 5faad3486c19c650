#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "data/u_chaves.hpp"
#include "data/u_criptografa.hpp"
#include "data/u_dm.hpp"

namespace ondaria {
namespace {

std::string all_bytes() {
    std::string s;
    for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    return s;
}

TEST(TEvCriptografa, EnciphersTheReversedTextWithTheKeyByteAfterEachPosition) {
    // "xy" reversed is "yx"; n=1 uses 'B' (66+1), n=2 wraps to 'A' (65+2).
    TEvCriptografa c("AB");
    c.SetText("xy");
    EXPECT_EQ(c.CriptoHex(), "3A3B");
    EXPECT_EQ(c.CriptoBin(), ":;");
}

TEST(TEvCriptografa, RoundTripsEveryByteUnderSeveralKeys) {
    for (const std::string& key :
         {std::string("#$%&"), std::string("K"), std::string("WEBKEY"), std::string("\xFF\x01", 2)}) {
        SCOPED_TRACE(key);
        const std::string text = all_bytes() + "Conceição";
        TEvCriptografa a(key);
        a.SetText(text);
        ASSERT_EQ(a.CriptoHex().size(), 2 * text.size());
        TEvCriptografa b(key);
        b.SetCriptoHex(a.CriptoHex());
        EXPECT_EQ(b.Text(), text);
        EXPECT_EQ(b.CriptoBin(), a.CriptoBin());
        TEvCriptografa bin(key);
        bin.SetCriptoBin(a.CriptoBin());
        EXPECT_EQ(bin.Text(), text);
        EXPECT_EQ(bin.CriptoHex(), a.CriptoHex());
    }
}

TEST(TEvCriptografa, HexReadingRules) {
    TEvCriptografa ref("WEBKEY");
    ref.SetText("123456789");
    const std::string hex = ref.CriptoHex();
    std::string lower = hex;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

    struct Row {
        std::string hex, text;
    } rows[] = {
        {"", ""},  {hex, "123456789"}, {lower, "123456789"}, {hex + "7", "123456789"},  // an odd last digit is ignored
        {"A", ""},
    };
    for (const auto& r : rows) {
        TEvCriptografa c("WEBKEY");
        c.SetCriptoHex(r.hex);
        EXPECT_EQ(c.Text(), r.text) << r.hex;
    }
    // A non-hex digit counts as -1: "ZZ" is the byte (16 * -1 - 1) mod 256 = 0xEF.
    TEvCriptografa z("WEBKEY");
    z.SetCriptoHex("ZZ");
    EXPECT_EQ(z.CriptoBin(), "\xEF");
}

TEST(TEvCriptografa, KeysDifferingInTheFirstCharacterDifferOnlyAtMultiplesOfTheKeyLength) {
    const std::string text(40, 'x');
    TEvCriptografa a("ABCD"), b("ZBCD");
    a.SetText(text);
    b.SetText(text);
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t n = i + 1;
        EXPECT_EQ(a.CriptoBin()[i] != b.CriptoBin()[i], n % 4 == 0) << "position " << n;
    }
}

TEST(TEvCriptografa, SettersKeepTheThreeTextsInStep) {
    TEvCriptografa c;
    EXPECT_EQ(c.Key(), chaves_cifra().geral);
    EXPECT_EQ(c.Key(), "#$%&");
    c.SetText("abc");
    const std::string hex = c.CriptoHex();

    c.SetKey("#$%&");  // the same key changes nothing
    EXPECT_EQ(c.Text(), "abc");
    EXPECT_EQ(c.CriptoHex(), hex);

    c.SetKey("OUTRA");
    EXPECT_EQ(c.Text(), "");
    EXPECT_EQ(c.CriptoBin(), "");
    EXPECT_EQ(c.CriptoHex(), "");
}

TEST(TEvCriptografa, EmptyKeyFailsOnlyWhenThereIsSomethingToCipher) {
    TEvCriptografa c("");
    EXPECT_NO_THROW(c.SetText(""));
    EXPECT_THROW(c.SetText("a"), std::domain_error);
    EXPECT_THROW(c.SetCriptoHex("4142"), std::domain_error);
    EXPECT_EQ(c.Text(), "");  // a failed setter leaves the component as it was
}

TEST(WebKeys, LaboratoryRequestKeyRoundTrips) {
    auto crip = criptoWeb();
    const std::string chave = GeraChaveWebRequisicao(crip, "20123456789");
    ASSERT_EQ(chave.size(), 18u);
    EXPECT_EQ(chave.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    auto leitor = criptoWeb();
    EXPECT_EQ(LeChaveWebRequisicao(leitor, chave), "20123456789");
    // The cipher ignores a 19th digit, but a key is read only as printed (either case).
    EXPECT_EQ(LeChaveWebRequisicao(leitor, chave + "F"), std::nullopt);
    std::string minusculas = chave;
    for (char& ch : minusculas) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(LeChaveWebRequisicao(leitor, minusculas), "20123456789");
    std::string trocada = chave;
    trocada[4] = 'Z';  // read by the cipher as -1
    EXPECT_EQ(LeChaveWebRequisicao(leitor, trocada), std::nullopt);
    EXPECT_EQ(LeChaveWebRequisicao(leitor, chave.substr(0, 16)), std::nullopt);
    EXPECT_EQ(LeChaveWebRequisicao(leitor, chave + "FF"), std::nullopt);
    EXPECT_EQ(LeChaveWebRequisicao(leitor, ""), std::nullopt);
}

TEST(WebKeys, GuideKeyRoundTripsAndRejectsNonNumbers) {
    const int64_t offset = chaves_cifra().deslocamento_guia;
    auto crip = criptoWeb();
    const std::string chave = GeraChaveWebGuia(crip, 4321, offset);
    auto leitor = criptoWeb();
    EXPECT_EQ(LeChaveWebGuia(leitor, chave, offset), 4321);

    auto outra = criptoWeb();
    outra.SetText("12A");
    EXPECT_EQ(LeChaveWebGuia(leitor, outra.CriptoHex(), offset), std::nullopt);
    EXPECT_EQ(LeChaveWebGuia(leitor, "", offset), std::nullopt);
}

// One guide, one key: every other writing that deciphers to the same number is refused, so that
// each guide has one count in the guessing limit.
TEST(WebKeys, GuideKeyHasOneSpelling) {
    const int64_t offset = 1000000;
    auto crip = criptoWeb();
    const std::string chave = GeraChaveWebGuia(crip, 901, offset);  // "1000901"
    const auto cifra = [&crip](const std::string& texto) {
        crip.SetText(texto);
        return crip.CriptoHex();
    };
    std::string minusculas = chave;
    for (char& ch : minusculas) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct Caso {
        std::string nome, digitada;
        std::optional<int64_t> guia;
    } casos[] = {
        {"as printed", chave, 901},
        {"lower case", minusculas, 901},
        {"odd last digit", chave + "Z", std::nullopt},
        {"odd last hex digit", chave + "0", std::nullopt},
        {"leading blank", cifra(" 1000901"), std::nullopt},
        {"leading zero", cifra("01000901"), std::nullopt},
        {"plus sign", cifra("+1000901"), std::nullopt},
        {"two keys' worth", chave + chave, std::nullopt},
    };
    auto leitor = criptoWeb();
    for (const Caso& c : casos) EXPECT_EQ(LeChaveWebGuia(leitor, c.digitada, offset), c.guia) << c.nome;
    // A non-hex digit counts as -1: "3Z" is read as the byte 0x2F. The first guide whose key has
    // a pair ending in F gets that other spelling.
    for (int64_t guia = 1; guia < 1000; ++guia) {
        std::string k = GeraChaveWebGuia(crip, guia, offset);
        size_t i = 0;
        while (i + 1 < k.size() && !(k[i + 1] == 'F' && k[i] != 'F')) i += 2;
        if (i + 1 >= k.size()) continue;
        k[i] = "0123456789ABCDEF"[std::stoi(k.substr(i, 1), nullptr, 16) + 1];
        k[i + 1] = 'Z';
        leitor.SetCriptoHex(k);
        ASSERT_EQ(leitor.Text(), std::to_string(guia + offset)) << "the cipher reads " << k << " as the guide";
        EXPECT_EQ(LeChaveWebGuia(leitor, k, offset), std::nullopt) << k;
        return;
    }
    ADD_FAILURE() << "no guide key with a pair ending in F";
}

TEST(WebKeys, InstancesCarryTheConfiguredKeys) {
    // A session's components take the keys of the settings they were made with.
    TGlobaisSessao globais;
    Ajustes ajustes = Ajustes::de(Configuracao(ArquivoIni::de_texto("[cifra]\nchave_web = ABCDEF\n")));
    Tdm dm(globais, ajustes);
    EXPECT_EQ(dm.criptoWeb.Key(), "ABCDEF");
    EXPECT_EQ(dm.criptoMarvento.Key(), "MARVENTO");
    // The process's settings keep the stock keys.
    EXPECT_EQ(criptoWeb().Key(), "WEBKEY");
    EXPECT_EQ(criptoMarvento().Key(), "MARVENTO");
    EXPECT_EQ(criptoGeral().Key(), "#$%&");
    EXPECT_EQ(criptoRelatorios().Key(), "VELTOREPORT");
}

}  // namespace
}  // namespace ondaria
