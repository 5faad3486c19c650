// The one text utility: tables of inputs and what they give, failures included.
#include "base/texto.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/erros.hpp"

using namespace ondaria;

TEST(Texto, AparaECaixa) {
    const struct {
        std::string_view entrada, aparada;
    } casos[] = {{"", ""}, {"  a b \t\r\n", "a b"}, {"\x01x\x1f", "x"}, {"é ", "é"}, {"   ", ""}};
    for (const auto& c : casos) EXPECT_EQ(apara(c.entrada), c.aparada) << c.entrada;
    EXPECT_EQ(apara_direita("  a  "), "  a");
    EXPECT_EQ(maiusculas("aÉz_1"), "AÉZ_1");  // ASCII only: the accented letter stays as it is
    EXPECT_EQ(minusculas("ABC-é"), "abc-é");
    EXPECT_TRUE(iguais_sem_caixa("Content-Type", "content-TYPE"));
    EXPECT_FALSE(iguais_sem_caixa("abc", "abcd"));
    EXPECT_TRUE(comeca_sem_caixa("Multipart/Form-Data; b", "multipart/form-data"));
    EXPECT_FALSE(comeca_sem_caixa("multi", "multipart"));
}

TEST(Texto, Hex) {
    EXPECT_EQ(para_hex(std::string("\x00\x7f\xff", 3)), "007fff");
    EXPECT_EQ(para_hex("\xab", CaixaHex::Maiuscula), "AB");
    EXPECT_EQ(de_hex("007FfF"), std::string("\x00\x7f\xff", 3));
    EXPECT_EQ(de_hex(""), std::string());
    for (const char* ruim : {"0", "0g", "zz", "123"}) EXPECT_EQ(de_hex(ruim), std::nullopt) << ruim;
}

TEST(Texto, JsonEIdentificador) {
    EXPECT_EQ(texto_json("a\"b\\c\n\x01é"), "\"a\\\"b\\\\c\\u000a\\u0001é\"");
    EXPECT_EQ(identificador_sql("PK"), "\"PK\"");
    EXPECT_EQ(identificador_sql("A\"; DROP"), "\"A\"\"; DROP\"");
}

// The same input through both modes: markup keeps line breaks and other control bytes but not
// NUL or broken UTF-8; an XML attribute keeps bytes as they are but not what XML 1.0 forbids.
TEST(Texto, EscapaXml) {
    const struct {
        std::string entrada, marcacao, atributo;
    } casos[] = {
        {"a<b>&\"c\"'d'", "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;", "a&lt;b&gt;&amp;&quot;c&quot;'d'"},
        {"l1\r\nl2\tx", "l1\r\nl2\tx", "l1&#13;&#10;l2&#9;x"},
        {std::string("n\0u\x01l", 5), "n\xEF\xBF\xBDu\x01l", "nul"},
        {"ção \xC3", "ção \xEF\xBF\xBD", "ção \xC3"},  // a cut sequence; the packet takes bytes
        {"\xE0\x80\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xE0\x80\xBC"},  // an overlong '<'
    };
    for (const auto& c : casos) {
        std::string m = "=", a = "=";
        acrescenta_xml(m, c.entrada, EscapaXml::Marcacao);
        acrescenta_xml(a, c.entrada, EscapaXml::Atributo);
        EXPECT_EQ(m, "=" + c.marcacao) << c.entrada;
        EXPECT_EQ(a, "=" + c.atributo) << c.entrada;
    }
}

TEST(Texto, LeArquivo) {
    const auto arq = std::filesystem::temp_directory_path() / "ondaria-texto-test.bin";
    std::ofstream(arq, std::ios::binary) << std::string("a\0b\r\n", 5);
    EXPECT_EQ(le_arquivo(arq), std::string("a\0b\r\n", 5));
    EXPECT_EQ(le_arquivo_se_existe(arq), std::string("a\0b\r\n", 5));
    std::filesystem::remove(arq);
    EXPECT_EQ(le_arquivo_se_existe(arq), std::nullopt);
    try {
        le_arquivo(arq);
        ADD_FAILURE() << "a missing file was read";
    } catch (const InternalError& e) {
        EXPECT_NE(std::string(e.what()).find(arq.string()), std::string::npos) << "the error names the file";
    }
}
