// The server module: creation order, version stamp, session pages and the error handler.
#include "ui/ServerModule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/erros.hpp"
#include "data/u_mensagens.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

TEST(TUniServerModule, CreationAppendsTheStampedFilesAfterTheDesignListAndShortensTheAjaxTimeout) {
    TUniServerModule mod;
    // Copied before creation so the check below can prove that creation keeps the design list as
    // the prefix and only appends after it.
    const std::vector<std::string> desenho = mod.CustomFiles;
    mod.UniGUIServerModuleCreate(DateTime{{2024, 3, 5}, {9, 7, 3, 0}});

    // The stamp is day, month, hour, minute and second, two digits each: 5 March at 09:07:03 gives
    // "05" "03" "09" "07" "03"; the year and the milliseconds are left out.
    EXPECT_EQ(mod.VersaoStamp, "0503090703");
    EXPECT_EQ(mod.AjaxTimeout.count(), 30000);
    ASSERT_EQ(mod.CustomFiles.size(), 23u);
    EXPECT_TRUE(std::equal(desenho.begin(), desenho.end(), mod.CustomFiles.begin()));
    EXPECT_EQ(mod.CustomFiles[12], "css/marvento.css?v=0503090703");
    EXPECT_EQ(mod.CustomFiles[13], "css/humane.css");
    EXPECT_EQ(mod.CustomFiles[21], "js/tooltipster.bundle.min.js");
    EXPECT_EQ(mod.CustomFiles[22], "js/marvento.js?v=0503090703");
    // The month arrays are zero-based, so index 2 holds March.
    EXPECT_EQ(mod.FormatSettings.ShortMonthNames[2], "MAR");
    EXPECT_EQ(mod.FormatSettings.LongMonthNames[2], "MARÇO");
    EXPECT_EQ(mod.FormatSettings.DecimalSeparator, ',');
    EXPECT_EQ(mod.FormatSettings.ShortDateFormat, "dd/mm/yyyy");

    TUniServerModule depois;
    // One minute later gives "0503090803", so each start stamps its own files under a new address.
    depois.UniGUIServerModuleCreate(DateTime{{2024, 3, 5}, {9, 8, 3, 0}});
    EXPECT_NE(depois.VersaoStamp, mod.VersaoStamp);
}

// The page loads each listed file once, where it is first listed, under an address that lasts as
// long as the file: the start's stamp for the program's own files, the content's version for the
// others; files the folder lacks are left out.
TEST(TUniServerModule, ThePageLoadsEachFileOnceInListOrderUnderALastingAddress) {
    TUniServerModule mod;
    mod.UniGUIServerModuleCreate(DateTime{{2024, 3, 5}, {9, 7, 3, 0}});
    // Paths containing "marker" count as missing from the folder and get no version; any other
    // path gets "c" plus its length.
    const auto versao = [](const std::string& caminho) -> std::optional<std::string> {
        if (caminho.find("marker") != std::string::npos) return std::nullopt;
        return "c" + std::to_string(caminho.size());
    };
    // The two stamped files keep the start's stamp, while every other file takes the content
    // version: "js/jquery.js" has 12 characters and so ends in "?v=c12".
    EXPECT_EQ(ui::enderecos_arquivos(mod.CustomFiles, versao),
              (std::vector<std::string>{
                  "css/marvento.css?v=0503090703", "css/humane.css?v=c14", "css/tooltipster.bundle.css?v=c26",
                  "js/jquery.js?v=c12", "js/jquery.min.js?v=c16", "js/jquery.maskedinput.js?v=c24",
                  "js/humane.min.js?v=c16", "js/jquery.inputmask.min.js?v=c26", "js/autoNumeric-1.9.35.js?v=c24",
                  "js/tooltipster.bundle.min.js?v=c28", "js/marvento.js?v=0503090703"}));
}

TEST(TUniServerModule, SessionPagesFitAPhoneAndRestartTheLaunchTheyCameFrom) {
    // Adds the pairs to a Parametros in the given order and returns the launch address built from
    // them.
    const auto lancamento = [](std::initializer_list<std::pair<const char*, const char*>> pares) {
        Parametros p;
        for (const auto& [n, v] : pares) p.adiciona(n, v);
        return endereco_lancamento(p);
    };
    // With no parameters the launch address is the bare root.
    EXPECT_EQ(lancamento({}), "/");
    EXPECT_EQ(lancamento({{"tela", "AGENDA"}}), "/?tela=AGENDA");
    // Each value is percent-encoded, with space as %20, & as %26 and = as %3D, so a value cannot
    // add parameters of its own.
    EXPECT_EQ(lancamento({{"tela", "ativar"}, {"protocolo", "KU3S UJ5&x=1"}}),
              "/?tela=ativar&protocolo=KU3S%20UJ5%26x%3D1");
    EXPECT_EQ(lancamento({{"user", "0A1B2C"}}), "/?user=0A1B2C");

    // The closing page takes its message and the launch address that its restart link points back
    // to.
    const std::string html =
        TUniServerModule().pagina_encerramento("Sessão da Web encerrada.", lancamento({{"tela", "AGENDA"}})).str();
    EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
    EXPECT_NE(html.find("href=\"/?tela=AGENDA\""), std::string::npos);
    EXPECT_NE(html.find("<link rel=\"icon\" href=\"/files/imgs/logo2.png\">"), std::string::npos);
}

TEST(TUniServerModule, SessionPagesCarryTheirTextsAndEscapeWhatTheyAreGiven) {
    const TUniServerModule mod;
    // Each row pairs a session page with the fragments it alone must contain.
    struct Row {
        Html pagina;
        std::vector<std::string> contem;
    } rows[] = {
        {mod.pagina_excecao("<b>falhou</b>", "/?tela=x&y=1"),
         {"Uma exceção ocorreu no aplicativo:", "&lt;b&gt;falhou&lt;/b&gt;", "href=\"/?tela=x&amp;y=1\"",
          "about2.png"}},
        {mod.pagina_sessao_invalida("/"), {"Sessão inválida... tempo da sessão expirou.", "about2.png"}},
        {mod.pagina_encerramento("Sessão da Web encerrada.", "/"), {"Sessão da Web encerrada.", "close2.png"}},
    };
    for (const auto& r : rows) {
        const std::string& html = r.pagina.str();
        for (const std::string& trecho : r.contem) EXPECT_NE(html.find(trecho), std::string::npos) << trecho;
        // Fragments that every session page shares, whichever message it carries.
        for (const char* comum : {"Reiniciar Aplicação", "Módulo Ondaria", "logo2.png", "bgcolor=\"#006060\"",
                                  "width=\"800\"", "face=\"Segoe UI\""})
            EXPECT_NE(html.find(comum), std::string::npos) << comum;
        // The exception text is given as raw markup, so its absence from every page shows that it
        // was escaped.
        EXPECT_EQ(html.find("<b>falhou"), std::string::npos);
        EXPECT_EQ(html.find("style="), std::string::npos);  // no inline styles under the security policy
    }
}

// Records each message in place of the program's messenger and ignores notices, so the test can
// count what was shown.
struct MensageiroGravador : Mensageiro {
    std::vector<std::pair<std::string, int>> mensagens;
    void mensagem(const std::string& texto, int tipo) override { mensagens.emplace_back(texto, tipo); }
    void notifica(const std::string&, int, int, bool, bool) override {}
};

TEST(TUniServerModule, ErrorsAreShownTranslatedInTheSessionThatRaisedThem) {
    TUniServerModule mod;
    MensageiroGravador gravador;
    // define_mensageiro returns the messenger it replaced, which is put back after the two calls
    // so later tests see it.
    Mensageiro* anterior = define_mensageiro(&gravador);
    // The database's text comes back translated, and it is also shown through the messenger.
    const auto m = mod.UniGUIServerModuleException(DatabaseError("Record/key deleted"));
    // This text yields no message at all, and nothing is shown for it.
    const auto nada = mod.UniGUIServerModuleException(DatabaseError("Cannot focus a disabled or invisible window"));
    define_mensageiro(anterior);

    ASSERT_TRUE(m);
    EXPECT_EQ(m->texto, "Este registro foi excluído por outro usuário!");
    EXPECT_FALSE(nada);
    // A single recorded entry proves that the second error was not shown.
    ASSERT_EQ(gravador.mensagens.size(), 1u);
    EXPECT_EQ(gravador.mensagens[0].first, m->texto);
}

}  // namespace
}  // namespace ondaria
