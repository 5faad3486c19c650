// The run-time question dialog and the text prompt, awaited by a handler across requests.
#include <gtest/gtest.h>

#include "http/sessoes.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

using namespace ui;

// A form whose two button handlers are coroutines: each shows a dialog, suspends at co_await until
// a later request answers it, then records the answer in a vector for the tests to read.
struct FormDialogos : Formulario {
    explicit FormDialogos(Sessao& s) : Formulario(s, "FormDialogos", "Dialogos") {
        btnDialogo.OnClick = [this]() -> Tarefa {
            // The two captions replace those of the first two buttons (Yes and No); the callback
            // receives the same result the co_await yields, so each answer lands in both callback
            // and resultados.
            DialogoPergunta d("Carregar Layout", "Deseja substituir?\rOu adicionar?", mtAjuda, {mbYes, mbNo, mbCancel},
                              {"Substituir", "Novo"}, [this](int r) { callback.push_back(r); });
            resultados.push_back(co_await d);
        };
        btnTexto.OnClick = [this]() -> Tarefa {
            // Prefilled with "NOME <ATUAL>" and limited to 10 characters; the co_await yields no
            // value when the prompt is cancelled.
            PedeTexto p("Gerenciador", "Novo nome do relatório:", "NOME <ATUAL>", 10);
            textos.push_back(co_await p);
        };
    }
    Botao btnDialogo{this, "btnDialogo", "Dialogo"};
    Botao btnTexto{this, "btnTexto", "Texto"};
    std::vector<int> resultados, callback;
    std::vector<std::optional<std::string>> textos;
};

struct DialogosTeste : ::testing::Test {
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/dialogos-temp"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    Pagina& pg = s->instancia<Pagina>();
    FormDialogos& f = s->instancia<FormDialogos>();
    // The form is shown and the page rendered once before any test posts an event to it.
    DialogosTeste() {
        f.ShowPagina();
        pg.documento();
    }
    Resposta evento(const std::string& corpo) { return teste::envia_evento(pg, *s, corpo); }
    // The answer key sits in the page as HTML-escaped JSON; the searched text is 21 characters
    // long (three &quot; of 6, plus _k and the colon), so the 24-character key starts just past
    // it, and an empty string comes back when it is missing.
    static std::string token(const std::string& html) {
        const auto p = html.find("&quot;_k&quot;:&quot;");
        return p == std::string::npos ? std::string() : html.substr(p + 21, 24);
    }
};

TEST_F(DialogosTeste, BotoesLegendasResultadosECallback) {
    DialogoPergunta d("t", "m", mtAjuda, {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbClose},
                      {"Substituir"});
    std::vector<std::pair<std::string, int>> vistos;
    for (const auto& b : d.Botoes()) vistos.emplace_back(b.legenda, b.resultado);
    // Only one caption was given, so only Yes is renamed; every other button keeps its default
    // caption and its own result.
    EXPECT_EQ(vistos, (std::vector<std::pair<std::string, int>>{{"Substituir", mrYes},
                                                                {"Nao", mrNo},
                                                                {"OK", mrOk},
                                                                {"Cancelar", mrCancel},
                                                                {"Abortar", mrAbort},
                                                                {"Repetir", mrRetry},
                                                                {"Ignorar", mrIgnore},
                                                                {"Sair", mrClose}}));
    // Eight buttons at 90 each plus 100: 820.
    EXPECT_EQ(d.Largura(), 8 * 90 + 100);

    // Each way out: a button (its result), a result no button offered and the close (cancel).
    for (const auto& [resposta, esperado] :
         std::vector<std::pair<std::string, int>>{{"6", mrYes}, {"7", mrNo}, {"4", mrCancel}, {"2", mrCancel}}) {
        Resposta r = evento("_f=FormDialogos&_c=btnDialogo&_e=click");
        // The "\r" in the question reaches the page as a line break.
        EXPECT_NE(r.corpo.find("Deseja substituir?\nOu adicionar?"), std::string::npos) << r.corpo;
        EXPECT_NE(r.corpo.find(">Substituir<"), std::string::npos);
        EXPECT_NE(r.corpo.find(">Novo<"), std::string::npos);
        EXPECT_NE(r.corpo.find(">Cancelar<"), std::string::npos);
        EXPECT_NE(r.corpo.find("Processando..."), std::string::npos);
        // Posting the key with a result resumes the suspended handler, after which the page no
        // longer awaits an answer.
        evento("_e=resposta&_k=" + token(r.corpo) + "&_r=" + resposta);
        EXPECT_EQ(f.resultados.back(), esperado) << resposta;
        EXPECT_EQ(f.callback.back(), esperado);
        EXPECT_FALSE(pg.aguardando_resposta());
    }
}

TEST_F(DialogosTeste, TextoPreenchidoRespondidoOuCancelado) {
    Resposta r = evento("_f=FormDialogos&_c=btnTexto&_e=click");
    // The default text is HTML-escaped inside the value attribute.
    EXPECT_NE(r.corpo.find("value=\"NOME &lt;ATUAL&gt;\""), std::string::npos) << r.corpo;
    EXPECT_NE(r.corpo.find("Novo nome do relatório:"), std::string::npos);
    // The answer is cut to the prompt's limit.
    evento("_e=resposta&_k=" + token(r.corpo) + "&_r=1&_t=RELATORIO+NOVO+DEMAIS");
    r = evento("_f=FormDialogos&_c=btnTexto&_e=click");
    // Result 2 cancels, so the posted text is ignored.
    evento("_e=resposta&_k=" + token(r.corpo) + "&_r=2&_t=ignorado");
    ASSERT_EQ(f.textos.size(), 2u);
    // "RELATORIO NOVO DEMAIS" cut to 10 characters keeps the trailing space.
    EXPECT_EQ(f.textos[0], std::optional<std::string>("RELATORIO "));
    EXPECT_EQ(f.textos[1], std::nullopt);
}

}  // namespace
}  // namespace ondaria
