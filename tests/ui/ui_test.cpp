/*
 * Tests the server-side form framework end to end: forms live in a session, are shown on that
 * session's Pagina, and receive events posted as urlencoded bodies, with each Resposta checked for
 * body and headers. The fixture gives each test a fresh session store, session and page. Tests
 * usually show a form, render the whole document once, and then send events, so responses can be
 * compared against what the browser already has. The cases cover coroutine handlers paused on
 * dialogs or on a closing window, filtering and cutting of posted values, HTML escaping, partial
 * re-rendering, multipart parsing, upload storage, menu permissions and the wait-mask text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "http/sessoes.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

using namespace ui;

// A form with an edit, a label and three buttons: btn runs a coroutine handler, btnSimples a plain
// one, and oculto is hidden so its handler must never run. UpperCase on ed is why posted "maria
// <b>" is expected back as "MARIA <B>".
struct FormTeste : Formulario {
    explicit FormTeste(Sessao& s) : Formulario(s, "FormTeste", "Teste <b>") {
        // The lambda returns the Tarefa from Pergunta, so the click handler can stay suspended
        // across requests; btnSimples's handler returns nothing and finishes within its request.
        btn.OnClick = [this] { return Pergunta(); };
        btnSimples.OnClick = [this] { lbl.Caption = "olá " + ed.Text; };
        oculto.Visible = false;
        oculto.OnClick = [this] { lbl.Caption = "não devia"; };
        ed.UpperCase = true;
    }
    Edit ed{this, "ed", "Nome"};
    Rotulo lbl{this, "lbl"};
    Botao btn{this, "btn", "Perguntar"};
    Botao btnSimples{this, "btnSimples", "Simples"};
    Botao oculto{this, "oculto", "Oculto"};
    std::vector<int> respostas;

    // Each co_await ends the current request; the answer arrives in a later "resposta" event that
    // resumes here. Answers are recorded in order, a second question is asked only after mrYes,
    // and "fim" is set only once every await has resumed.
    Tarefa Pergunta() {
        // The "\r" in the text is expected to reach the page as "<br>".
        MensagemConfirma pergunta("Deseja continuar?\rSim ou não", 3, true);
        const int r = co_await pergunta;
        respostas.push_back(r);
        if (r == mrYes) {
            MensagemConfirma certeza("Certeza?");
            const int r2 = co_await certeza;
            respostas.push_back(r2);
        }
        lbl.Caption = "fim";
    }
};

// A minimal second form, used as a modal over other forms and as the window a handler waits on.
struct OutroForm : Formulario {
    explicit OutroForm(Sessao& s) : Formulario(s, "OutroForm", "Outro") {}
    Rotulo lbl{this, "lbl", "parado"};
};

// gtest builds this fixture for each test, so every test starts with its own store (under gtest's
// temp dir), session and page.
struct UiTeste : ::testing::Test {
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/ui-temp"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    Pagina& pg = s->instancia<Pagina>();

    // Sends one event body to this session's page and returns the response to inspect.
    Resposta evento(const std::string& corpo) { return teste::envia_evento(pg, *s, corpo); }
    // Reads the answer token from the HTML-escaped JSON in the dialog. The searched pattern is 21
    // characters long, so p + 21 is the value's first character; the value ends at the next
    // "&quot;". Returns empty when no dialog is present, and the 21 must change if the pattern
    // does.
    static std::string token(const std::string& html) {
        const auto p = html.find("&quot;_k&quot;:&quot;");
        if (p == std::string::npos) return {};
        const auto ini = p + 21;
        return html.substr(ini, html.find("&quot;", ini) - ini);
    }
};

TEST_F(UiTeste, PerguntaSuspendeOManipuladorEARespostaOContinua) {
    auto& f = s->instancia<FormTeste>();
    f.ShowPagina();
    // Rendering the full document first gives later event responses the browser's current state to
    // compare against.
    pg.documento();

    // The click starts Pergunta, which suspends on the first question; the response carries that
    // dialog.
    Resposta r = evento("_f=FormTeste&_c=btn&_e=click");
    EXPECT_NE(r.corpo.find("Deseja continuar?<br>Sim ou não"), std::string::npos) << r.corpo;
    EXPECT_TRUE(pg.aguardando_resposta());
    // "padraoNao": the No button takes the focus.
    EXPECT_NE(r.corpo.find("autofocus"), std::string::npos);
    // "Sim" comes before the autofocus attribute, so the focus sits on a later button than Yes.
    EXPECT_LT(r.corpo.find("Sim"), r.corpo.find("autofocus"));
    // This token ties an answer to this question only; the next question gets a new one.
    const std::string k1 = token(r.corpo);
    ASSERT_FALSE(k1.empty());

    // Nothing else runs while the question waits.
    evento("_f=FormTeste&_c=btnSimples&_e=click&ed=x");
    EXPECT_EQ(f.lbl.Caption, "");
    // A stale token is ignored.
    evento("_e=resposta&_k=000&_r=6");
    EXPECT_TRUE(f.respostas.empty());

    // The test posts _r=6 here and expects mrYes. The response must both show the second question
    // and delete the first dialog out of band.
    r = evento("_e=resposta&_k=" + k1 + "&_r=6");
    EXPECT_EQ(f.respostas, std::vector<int>{mrYes});
    EXPECT_NE(r.corpo.find("Certeza?"), std::string::npos);
    EXPECT_NE(r.corpo.find("hx-swap-oob=\"delete\""), std::string::npos);
    // The second question's token is read from the new response; _r=7 is expected to arrive as
    // mrNo.
    r = evento("_e=resposta&_k=" + token(r.corpo) + "&_r=7");
    EXPECT_EQ(f.respostas, (std::vector<int>{mrYes, mrNo}));
    EXPECT_EQ(f.lbl.Caption, "fim");
    EXPECT_FALSE(pg.aguardando_resposta());
    // The changed label goes back to the page.
    EXPECT_NE(r.corpo.find(">fim<"), std::string::npos);
}

TEST_F(UiTeste, ValoresPostadosChegamAoFormularioESoOQueMudouVolta) {
    auto& f = s->instancia<FormTeste>();
    auto& outro = s->instancia<OutroForm>();
    f.ShowPagina();
    // OutroForm is shown modally, rendered, closed and rendered again, so the closed state is
    // already on the page and the event response below must not mention it.
    outro.ShowModal();
    pg.documento();
    outro.Close();
    pg.documento();

    // "maria+%3Cb%3E" decodes to "maria <b>" and is upper-cased by ed; the unknown field
    // "naoexiste" must be ignored.
    Resposta r = evento("_f=FormTeste&_c=btnSimples&_e=click&ed=maria+%3Cb%3E&naoexiste=1");
    EXPECT_EQ(f.ed.Text, "MARIA <B>");
    EXPECT_EQ(f.lbl.Caption, "olá MARIA <B>");
    EXPECT_NE(r.corpo.find("olá MARIA &lt;B&gt;"), std::string::npos) << r.corpo;
    // The value may only leave escaped; a raw "<B>" anywhere in the body would be unescaped user
    // input.
    EXPECT_EQ(r.corpo.find("<B>"), std::string::npos);
    EXPECT_EQ(r.corpo.find("OutroForm"), std::string::npos);

    // The same event again changes nothing on the page: nothing is sent.
    r = evento("_f=FormTeste&_c=btnSimples&_e=click&ed=maria+%3Cb%3E");
    // The label already reads the same text, so nothing differs and the body is empty.
    EXPECT_EQ(r.corpo, "");
}

// One control for each way a field refuses posted values: inside a hidden panel, disabled, or
// read-only, plus a combo box with a fixed list of choices.
struct FormCampos : Formulario {
    explicit FormCampos(Sessao& s) : Formulario(s, "FormCampos") {
        pnOculto.Visible = false;
        edDesabilitado.Enabled = false;
        edSoLeitura.ReadOnly = true;
        cb.Items = {{"a", "A"}, {"b", "B"}};
        btnOculto.OnClick = [this] { ed.Text = "clicado"; };
    }
    Edit ed{this, "ed"};
    Painel pnOculto{this, "pnOculto"};
    // Its parent is pnOculto, so hiding the panel hides this edit and the button below.
    Edit edNoOculto{&pnOculto, "edNoOculto"};
    Botao btnOculto{&pnOculto, "btnOculto"};
    Edit edDesabilitado{this, "edDesabilitado"};
    Edit edSoLeitura{this, "edSoLeitura"};
    ComboBox cb{this, "cb"};
};

// Only what the form offers on the page takes a posted value: no hidden, disabled or read-only
// field, and no list choice the list does not have.
TEST_F(UiTeste, ValoresSoParaControlesAtivosEEscolhasOferecidas) {
    auto& f = s->instancia<FormCampos>();
    f.ShowPagina();
    pg.documento();
    evento("_f=FormCampos&ed=1&edNoOculto=2&edDesabilitado=3&edSoLeitura=4&cb=b");
    EXPECT_EQ(f.ed.Text, "1");
    EXPECT_EQ(f.edNoOculto.Text, "");
    EXPECT_EQ(f.edDesabilitado.Text, "");
    EXPECT_EQ(f.edSoLeitura.Text, "");
    EXPECT_EQ(f.cb.Value, "b");
    // "z" is not among cb's Items, so the earlier choice "b" is kept.
    evento("_f=FormCampos&cb=z");
    EXPECT_EQ(f.cb.Value, "b");
    // An empty value is accepted and clears the choice.
    evento("_f=FormCampos&cb=");
    EXPECT_EQ(f.cb.Value, "");
    // A button inside a hidden panel does not run either.
    evento("_f=FormCampos&_c=btnOculto&_e=click");
    EXPECT_EQ(f.ed.Text, "1");
}

// A handler that opens OutroForm modally and awaits EsperaFechar until that form closes, then
// writes to its own label.
struct FormEspera : Formulario {
    explicit FormEspera(Sessao& s) : Formulario(s, "FormEspera", "Espera") {
        btn.OnClick = [this] { return Abre(); };
    }
    Botao btn{this, "btn", "Abrir"};
    Rotulo lbl{this, "lbl"};
    Tarefa Abre() {
        // The test later reaches this form through s->instancia and expects it to be showing, so
        // both calls must give the same per-session instance.
        auto& outro = sessao().instancia<OutroForm>();
        outro.ShowModal();
        co_await EsperaFechar{outro};
        lbl.Caption = "voltou";
    }
};

TEST_F(UiTeste, ManipuladorEsperaAJanelaFecharEOutrosEventosRodam) {
    auto& f = s->instancia<FormEspera>();
    f.ShowPagina();
    pg.documento();
    evento("_f=FormEspera&_c=btn&_e=click");
    auto& outro = s->instancia<OutroForm>();
    EXPECT_TRUE(outro.Showing());
    EXPECT_EQ(f.lbl.Caption, "");
    // Waiting on a window does not mark the page as awaiting a response, unlike a
    // MensagemConfirma, so other events still run.
    EXPECT_FALSE(pg.aguardando_resposta());
    // An empty _c with "_e=fechar" closes OutroForm; the resumed handler's label change goes out
    // in this same response.
    Resposta r = evento("_f=OutroForm&_c=&_e=fechar");
    EXPECT_FALSE(outro.Showing());
    EXPECT_EQ(f.lbl.Caption, "voltou");
    EXPECT_NE(r.corpo.find(">voltou<"), std::string::npos);
}

TEST_F(UiTeste, EventosDeControleOcultoOuSobModalNaoRodam) {
    auto& f = s->instancia<FormTeste>();
    auto& outro = s->instancia<OutroForm>();
    f.ShowPagina();
    // oculto is hidden, so its click must not change the label.
    evento("_f=FormTeste&_c=oculto&_e=click");
    EXPECT_EQ(f.lbl.Caption, "");
    outro.ShowModal();
    // While OutroForm is modal, events for the form beneath it are dropped.
    evento("_f=FormTeste&_c=btnSimples&_e=click&ed=x");
    EXPECT_EQ(f.lbl.Caption, "");
    evento("_f=OutroForm&_c=&_e=fechar");
    EXPECT_FALSE(outro.Showing());
    // Once the modal is closed the same event runs, and "x" is upper-cased by ed.
    evento("_f=FormTeste&_c=btnSimples&_e=click&ed=x");
    EXPECT_EQ(f.lbl.Caption, "olá X");
}

TEST_F(UiTeste, MensagemMostraIconeETextoEscapado) {
    auto& f = s->instancia<FormTeste>();
    f.ShowPagina();
    // Handlers are replaced after construction; the error type is expected to pick the "ierro.png"
    // icon.
    f.btnSimples.OnClick = [] { Mensagem("<script>x</script>\rlinha 2", mtErro); };
    Resposta r = evento("_f=FormTeste&_c=btnSimples&_e=click");
    EXPECT_NE(r.corpo.find("ierro.png"), std::string::npos);
    EXPECT_NE(r.corpo.find("&lt;script&gt;x&lt;/script&gt;<br>linha 2"), std::string::npos) << r.corpo;
    // A notification travels in the HX-Trigger-After-Settle header rather than the body, and its
    // text must be escaped there too.
    f.btnSimples.OnClick = [] { Notifica("diz \"oi\" <i>", ntSucesso, 3000); };
    r = evento("_f=FormTeste&_c=btnSimples&_e=click");
    std::string efeitos;
    // If that header appears more than once, the last value is the one checked.
    for (const auto& [nome, valor] : r.cabecalhos)
        if (nome == "HX-Trigger-After-Settle") efeitos = valor;
    EXPECT_NE(efeitos.find("&quot;oi&quot; &lt;i&gt;"), std::string::npos) << efeitos;
}

TEST_F(UiTeste, MenuSoExecutaAcaoVisivel) {
    auto& f = s->instancia<FormTeste>();
    f.ShowPagina();
    Menu m(&f, "menu");
    std::vector<std::string> rodou;
    // OnAcao returns an empty Tarefa because it finishes within its request.
    m.OnAcao = [&](const std::string& a) {
        rodou.push_back(a);
        return Tarefa{};
    };
    auto& g = m.Add("01. Grupo");
    g.Add("Visível", "a1");
    // a2 exists but is hidden, and a3 does not exist; only a1 may reach OnAcao.
    g.Add("Oculto", "a2").Visible = false;
    evento("_f=FormTeste&_c=menu&_e=acao&_a=a1");
    evento("_f=FormTeste&_c=menu&_e=acao&_a=a2");
    evento("_f=FormTeste&_c=menu&_e=acao&_a=a3");
    EXPECT_EQ(rodou, std::vector<std::string>{"a1"});
}

// A board of cards: no column titles, no row events, a row's title as its header, lines with
// their classes and the state in the accessible name, all escaped.
TEST_F(UiTeste, GradeSomenteLeituraDesenhaCartoes) {
    auto& f = s->instancia<FormTeste>();
    f.ShowPagina();
    // A one-row dataset gives the grid a single row to draw.
    TUniClientDataSet ds("cdsQuadro");
    ds.create_dataset({{"COL1", FieldType::String, 10}, {"COL2", FieldType::String, 10}});
    ds.append();
    ds["COL1"].set_value("1.1");
    ds["COL2"].set_value("1.2");
    ds.post();
    Grade g(&f, "quadro");
    g.DataSource = &ds;
    g.Columns = {{"COL1", ""}, {"COL2", ""}};
    g.Cabecalho = false;
    g.ReadOnly = true;
    int cliques = 0;
    // Counts row clicks, which a read-only grid must never deliver.
    g.OnCellClick = [&] { ++cliques; };
    // The COL1 cell becomes the row's header; the COL2 cell gets text, two extra lines with their
    // CSS classes, and an accessible name. The "<ATRASADA>" line checks that line text is escaped.
    g.OnDrawCell = [](const Grade::Coluna& c, int, Grade::Celula& cel) {
        if (c.campo == "COL1") {
            cel.titulo = true;
            cel.texto = "VAC";
            return;
        }
        cel.texto = "1ª DOSE";
        cel.linhas = {{"2 MESES", "idade"}, {"<ATRASADA>", "data-atrasada"}};
        cel.rotulo = "VAC 1ª DOSE: atrasada";
    };
    const std::string html = pg.documento();
    const auto ini = html.find("id=\"FormTeste-quadro\"");
    ASSERT_NE(ini, std::string::npos);
    // Only the grid's own markup, from its id to the end of its table, is searched below.
    const std::string q = html.substr(ini, html.find("</table>", ini) - ini);
    EXPECT_EQ(q.find("<thead"), std::string::npos);
    EXPECT_EQ(q.find("tabindex"), std::string::npos);
    EXPECT_EQ(q.find("hx-"), std::string::npos) << q;
    EXPECT_NE(q.find("<th scope=\"row\">VAC</th>"), std::string::npos) << q;
    EXPECT_NE(q.find("aria-label=\"VAC 1ª DOSE: atrasada\""), std::string::npos) << q;
    EXPECT_NE(q.find("<span class=\"linha-celula data-atrasada\">&lt;ATRASADA&gt;</span>"), std::string::npos) << q;
    // A row event posted to the read-only grid must be ignored.
    evento("_f=FormTeste&_c=quadro&_e=linha&_a=1");
    EXPECT_EQ(cliques, 0);
}

TEST(Multipart, CamposEArquivos) {
    using namespace std::string_literals;
    // The "s" suffix keeps the embedded NUL, so the file content is 11 bytes. The filename carries
    // a Windows path with "..", and only its last part is expected back as the name.
    const std::string corpo =
        "--XyZ\r\nContent-Disposition: form-data; name=\"_f\"\r\n\r\nFormTeste\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"arq\"; filename=\"C:\\Users\\a\\..\\lay.7z\"\r\n"
        "Content-Type: application/x-7z-compressed\r\n\r\n\x37\x7a\r\nbin\0rio\r\n--XyZ--\r\n"s;
    Parametros campos;
    std::vector<ArquivoEnviado> arquivos;
    ASSERT_TRUE(le_multipart("multipart/form-data; boundary=XyZ", corpo, campos, arquivos));
    EXPECT_EQ(campos.valor("_f"), "FormTeste");
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(arquivos[0].campo, "arq");
    EXPECT_EQ(arquivos[0].nome, "lay.7z");
    EXPECT_EQ(arquivos[0].tipo, "application/x-7z-compressed");
    EXPECT_EQ(arquivos[0].conteudo, std::string("\x37\x7a\r\nbin\0rio", 11));
    // Each malformed body must make le_multipart return false: a part with no end, text with no
    // boundary, and a part missing its closing boundary.
    for (const char* ruim :
         {"--XyZ\r\nsem fim", "nada", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx"}) {
        Parametros c;
        std::vector<ArquivoEnviado> a;
        EXPECT_FALSE(le_multipart("multipart/form-data; boundary=\"XyZ\"", ruim, c, a)) << ruim;
    }
}

TEST_F(UiTeste, ArquivoEnviadoFicaNaPastaDaSessao) {
    auto& f = s->instancia<FormTeste>();
    f.ShowPagina();
    // OnUpload reads back the file at Recebido->caminho, which proves the content was written to
    // disk before the handler ran.
    Upload up(&f, "arq", "Layout");
    std::string visto;
    up.OnUpload = [&] {
        std::ifstream in(up.Recebido->caminho, std::ios::binary);
        visto.assign(std::istreambuf_iterator<char>(in), {});
    };
    Requisicao r;
    r.htmx = true;
    r.form = Parametros::de_urlencoded("_f=FormTeste&_c=arq&_e=upload");
    // A file name with "../" parts must not steer where the file is stored; only the reported name
    // keeps it as sent.
    r.arquivos.push_back({"arq", "../../etc/passwd", "text/plain", "conteúdo"});
    // The request is built by hand, so it must point at the session whose cache folder receives
    // the file.
    r.sessao_ptr = s.get();
    pg.trata_evento(r);
    EXPECT_EQ(visto, "conteúdo");
    ASSERT_TRUE(up.Recebido);
    EXPECT_EQ(std::filesystem::path(up.Recebido->caminho).parent_path(), s->pasta_cache());
    EXPECT_EQ(up.Recebido->nome, "../../etc/passwd");
}

TEST_F(UiTeste, PermissoesDoMenuEscondemGruposSemEntradaVisivel) {
    auto& f = s->instancia<FormTeste>();
    Menu m(&f, "menu");
    // Groups: A with an entry bound to action x, B with only a separator, C with a nested entry
    // bound to y, and D with a single entry.
    m.Add("A").Add("a1", "x");
    m.Add("B").Add("-");
    auto& c = m.Add("C").Add("c1");
    c.Add("c11", "y");
    auto& d = m.Add("D");
    d.Add("d1").Visible = false;
    std::vector<Acao> acoes{{"x", false, {}}, {"y", false, {}}};
    ExibeTodosMenus(m);
    // ExibeTodosMenus runs before this, so D's only entry is hidden again here, leaving D with no
    // visible entry.
    m.Items[3].Items[0].Visible = false;
    bool cep = false;
    // The callback records that it was called and returns true; only B and D, which have no
    // visible entry, are expected to end hidden.
    AplicaPermissoesMenu(m, acoes, 0, "ONDARIA", [&] { return cep = true; });
    EXPECT_TRUE(cep);
    EXPECT_TRUE(acoes[0].Visible && acoes[1].Visible);
    EXPECT_TRUE(m.Items[0].Visible);
    EXPECT_FALSE(m.Items[1].Visible);
    EXPECT_TRUE(m.Items[2].Visible);
    EXPECT_FALSE(m.Items[3].Visible);
}

// The form is built directly rather than through the session, since only its Mascara text is
// checked.
TEST(MascaraEspera, TextoComContagem) {
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/ui-temp2"}};
    auto s = sessoes.cria();
    OutroForm f(*s);
    MascaraEspera(f, true, "Aguarde...");
    EXPECT_EQ(f.Mascara, "Aguarde...");
    MascaraEspera(f, true, "Lendo", 10);
    EXPECT_EQ(f.Mascara, "Lendo  ( 0 de 10 )");
    // Total 0 with progress 3 still shows "de 10", so the total from the previous call is kept
    // when 0 is passed.
    MascaraEspera(f, true, "Lendo", 0, 3);
    EXPECT_EQ(f.Mascara, "Lendo  ( 3 de 10 )");
    MascaraEspera(f, false);
    EXPECT_EQ(f.Mascara, "");
}

struct FormTamanhos : Formulario {
    // curto allows 5 characters; the other fields use their own limits, with plain edits and memos
    // capped at kMaxTextoCampo.
    explicit FormTamanhos(Sessao& s) : Formulario(s, "FormTamanhos", "Campos") { curto.MaxLength = 5; }
    Edit curto{this, "curto"};
    Edit livre{this, "livre"};
    DataEdit data{this, "data"};
    Memo memo{this, "memo"};
};

TEST_F(UiTeste, PostedTextsAreCutToTheirFieldsLengthOnTheServer) {
    auto& f = s->instancia<FormTamanhos>();
    f.ShowPagina();
    pg.documento();
    const std::string longo(5000, 'a');
    // curto receives five two-byte UTF-8 letters plus "XYZ", and the cut keeps five characters
    // (ten bytes). The 5000-character strings go past the cap, and the date field keeps only its
    // first ten characters.
    evento("_f=FormTamanhos&_c=&_e=nada&curto=%C3%81%C3%89%C3%8D%C3%93%C3%9AXYZ&livre=" + longo +
           "&data=01%2F02%2F2024xxxxxxxx&memo=" + longo);
    EXPECT_EQ(f.curto.Text, "ÁÉÍÓÚ");  // characters, not bytes
    EXPECT_EQ(f.livre.Text.size(), kMaxTextoCampo);
    EXPECT_EQ(f.data.Text, "01/02/2024");
    EXPECT_EQ(f.memo.Text.size(), kMaxTextoCampo);
}

struct FormEmbutido : Formulario {
    explicit FormEmbutido(Sessao& s) : Formulario(s, "FormEmbutido", "Embutido") {}
    Rotulo lbl{this, "lbl", "dentro"};
};

// Holds one of each kind of change source: a label, a panel for controls made at run time, a grid
// over its own dataset, a menu, and tabs that embed FormEmbutido.
struct FormMudancas : Formulario {
    explicit FormMudancas(Sessao& s) : Formulario(s, "FormMudancas", "Mudanças") {
        ds.create_dataset({{"COL1", FieldType::String, 10}});
        ds.append();
        ds["COL1"].set_value("a");
        ds.post();
        grade.DataSource = &ds;
        grade.Columns = {{"COL1", "Coluna"}};
        menu.Add("Grupo").Add("Entrada", "acao");
        abas.adiciona("pg", "Página", &s.instancia<FormEmbutido>());
    }
    Botao btn{this, "btn", "Muda"};
    Rotulo lbl{this, "lbl", "antes"};
    Painel painel{this, "painel"};
    TUniClientDataSet ds{"cdsMudancas"};
    Grade grade{this, "grade"};
    Menu menu{this, "menu"};
    Abas abas{this, "abas"};
};

// After an event the page writes again only the forms something was changed in, and sends those
// whose rendering differs from what the browser has: whether a property changed, a control was
// made at run time, a grid's rows changed in its dataset, a menu was changed in place or a form
// in a tab was closed.
TEST_F(UiTeste, OnlyTheFormsWhoseRenderingChangedAreSentAfterAnEvent) {
    auto& f = s->instancia<FormMudancas>();
    auto& emb = s->instancia<FormEmbutido>();
    f.ShowPagina();
    emb.ShowEmbutido();
    pg.documento();
    int n = 0;
    // principal says whether the main form must appear in the response; embutido says whether the
    // tab's form must be swapped in out of band.
    struct Caso {
        const char* nome;
        std::function<void()> muda;
        bool principal, embutido;
    };
    const std::vector<Caso> casos = {
        {"nothing", [] {}, false, false},
        {"a caption set to what it is", [&] { f.lbl.Caption = f.lbl.Caption.get(); }, false, false},
        {"a caption changed", [&] { f.lbl.Caption = "depois " + std::to_string(++n); }, true, false},
        {"a caption set and set back",
         [&] {
             const std::string antes = f.lbl.Caption;
             f.lbl.Caption = "provisório";
             f.lbl.Caption = antes;
         },
         false, false},
        {"a control made at run time", [&] { f.painel.cria<Rotulo>("novo", "criado"); }, true, false},
        {"a row of the grid's dataset",
         [&] {
             f.ds.edit();
             f.ds["COL1"].set_value("b" + std::to_string(++n));
             f.ds.post();
         },
         true, false},
        {"a menu entry hidden in place", [&] { f.menu.Items[0].Items[0].Visible = false; }, true, false},
        {"only the form in the tab", [&] { emb.lbl.Caption = "mudou"; }, false, true},
        {"the form in the tab closed", [&] { emb.Close(); }, true, false},
    };
    // After each case the handler is emptied and the same event sent again; an empty body shows
    // the page's record of the browser was updated.
    for (const Caso& c : casos) {
        f.btn.OnClick = c.muda;
        const Resposta r = evento("_f=FormMudancas&_c=btn&_e=click");
        EXPECT_EQ(r.corpo.find("id=\"principal\"") != std::string::npos, c.principal) << c.nome << ": " << r.corpo;
        EXPECT_EQ(r.corpo.find("hx-swap-oob=\"true\" id=\"f-FormEmbutido\"") != std::string::npos, c.embutido)
            << c.nome << ": " << r.corpo;
        // The same event again finds nothing new.
        f.btn.OnClick = [] {};
        EXPECT_EQ(evento("_f=FormMudancas&_c=btn&_e=click").corpo, "") << c.nome;
    }
}

}  // namespace
}  // namespace ondaria
