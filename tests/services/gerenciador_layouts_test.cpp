// The layout manager form: who reaches it, the import's messages and what it stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/texto.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_pacote_xml.hpp"
#include "http/sessoes.hpp"
#include "reports/arquivo_7z.hpp"
#include "reports/programa_externo.hpp"
#include "services/f_relatorios.hpp"
#include "sessao/MainModule.hpp"
#include "tests/support/banco_teste.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

// The layout manager's setting for one test.
struct AjusteGerenciador {
    // Captured by a member initializer, before the constructor body installs anything, so the
    // destructor restores whatever settings were in force before this test.
    Ajustes antes = ajustes();
    explicit AjusteGerenciador(bool ligado) {
        // Only the layout manager switch differs from the captured settings; every other setting
        // stays as it was.
        Ajustes a = antes;
        a.relatorios.gerenciador_layout = ligado;
        instala_ajustes(a);
    }
    // When several are declared in one scope, they restore in reverse order of declaration, so the
    // oldest captured settings are installed last.
    ~AjusteGerenciador() { instala_ajustes(antes); }
};

// One browser session over fresh test databases, with report "ppReport2" and two rows of origin
// AGECONS. Members are built in declaration order: pg and mm read from s, and s from sessoes, so
// those lines must keep their order.
struct SessaoGerenciador {
    teste::BancosTeste bancos;
    std::unique_ptr<fb::Attachment> att = bancos.abre_principal();
    // Sessions idle for 30 minutes expire; their cache folders go under the test framework's
    // temporary folder.
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/gerenciador-temp"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    TuMM& mm = modulo_principal(*s);
    TUniClientDataSet cdsDados{"cdsDados"};
    TppDBPipeline pipe{"ppDados", "Dados", &cdsDados};
    TppReport rel{"ppReport2"};

    // Points the main module at the test databases and marks it as launched with a user, one of
    // the conditions the first test shows PodeGerenciarLayouts needs.
    SessaoGerenciador() {
        const TGlobaisSessao g = bancos.globais();
        mm.CAM_BANCO = g.CAM_BANCO;
        mm.CAM_LOG = g.CAM_LOG;
        mm.CAM_FOTOS = g.CAM_FOTOS;
        mm.LancadoComUsuario = true;
        // The report class works in the session's cache folder; the tests use it to export
        // archives in the format the import reads.
        mm._REL = std::make_unique<TReportClass>(s->pasta_cache().string(), mm.dm());
        // The header label reads "ORIGINAL", so an imported edit shows up in the stored layout as
        // "EDITADO".
        rel.ensure_band(TppBandType::Header, "ppHeaderBand1", 10).add("TppLabel", "lblTitulo").Caption = "ORIGINAL";
        rel.add_pipeline(pipe);
        Params p;
        p.set("LAYOUT", rel.template_text());
        // A1 is the default and holds this report's real template.
        teste::executa(*att,
                       "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO, LAYOUT) "
                       "VALUES ('A1', 'PRIMEIRO', 'AGECONS', 'S', :LAYOUT)",
                       p);
        // A2 is not a default and its LAYOUT is plain text rather than a template; the tests
        // expect its row never to change.
        teste::executa(*att,
                       "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO, LAYOUT) "
                       "VALUES ('A2', 'SEGUNDO', 'AGECONS', 'N', 'não é um modelo')");
    }
    // Opens the manager inside the page's executor, as a request would, and returns the form
    // instance the session then holds.
    TfrmRelatorios& abre() {
        pg.executa([this] { return AbreGerenciadorLayout(*s, "dmiComprovante", "AGECONS", "Comprovante", rel, rel); });
        return s->instancia<TfrmRelatorios>();
    }
    Resposta evento(const std::string& corpo) { return teste::envia_evento(pg, *s, corpo); }
    // Builds the request the page's upload control posts: an htmx POST naming form, control and
    // event, with the archive's bytes read whole into memory.
    Resposta envia(const fs::path& arquivo, const std::string& nome) {
        Requisicao r;
        r.metodo = "POST";
        r.htmx = true;
        r.form = Parametros::de_urlencoded("_f=frmRelatorios&_c=UniUpload&_e=upload");
        r.arquivos.push_back({"UniUpload", nome, "application/x-7z-compressed", le_arquivo(arquivo)});
        r.sessao_ptr = s.get();
        return pg.trata_evento(r);
    }
    // The question's key follows the HTML-escaped text &quot;_k&quot;:&quot;, which is 21
    // characters long, and the 24 characters after it are taken; with no question the key is
    // empty.
    static std::string token(const std::string& html) {
        const auto p = html.find("&quot;_k&quot;:&quot;");
        return p == std::string::npos ? std::string() : html.substr(p + 21, 24);
    }
    // Maps each NOME to "DESCRICAO|FLG_PADRAO|LAYOUT", so the whole table compares with == and a
    // default row contains "|S|", e.g. "PRIMEIRO|S|...".
    std::map<std::string, std::string> blobs() {
        std::map<std::string, std::string> r;
        for (const Row& l : mm.dm().AbreSQLDados("SELECT NOME, DESCRICAO, FLG_PADRAO, LAYOUT FROM RELATORIO").linhas)
            r[l.atual[0].as_string()] =
                l.atual[1].as_string() + "|" + l.atual[2].as_string() + "|" + l.atual[3].as_string();
        return r;
    }
    /// "Carregar de Arquivo" answered with a mode (6 replace, 7 new), then the archive sent.
    Resposta importa(int modo, const fs::path& arquivo, const std::string& nome = "layout.7z") {
        // Asks for the load, checks the question, answers it with the mode, then sends the
        // archive; a failed check is reported here and the import still goes on.
        Resposta r = evento("_f=frmRelatorios&_c=btnOpcoes&_e=acao&_a=carregar");
        EXPECT_NE(r.corpo.find("Deseja substituir o relatório selecionado ou adicionar um novo?"), std::string::npos);
        evento("_e=resposta&_k=" + token(r.corpo) + "&_r=" + std::to_string(modo));
        return envia(arquivo, nome);
    }
};

// Four cases: the first has every condition met, and each of the others breaks exactly one of
// them.
TEST(GerenciadorLayouts, SoOperadorLancadoPeloSistemaComOAjusteLigado) {
    struct Caso {
        bool ajuste, com_usuario;
        const char* tela;
        bool abre;
    };
    for (const Caso& c : {Caso{true, true, "", true}, Caso{false, true, "", false}, Caso{true, true, "AGENDA", false},
                          Caso{true, false, "", false}}) {
        // Declared before the session, so the session is destroyed while the case's setting is
        // still installed.
        AjusteGerenciador a(c.ajuste);
        SessaoGerenciador t;
        t.mm.LancadoComUsuario = c.com_usuario;
        t.mm.CAM_TELA = c.tela;
        EXPECT_EQ(PodeGerenciarLayouts(*t.s), c.abre) << c.ajuste << c.com_usuario << c.tela;
        t.pg.executa([&] { return AbreGerenciadorLayout(*t.s, "x", "AGECONS", "x", t.rel, t.rel); });
        // procura finds no form when the manager never opened, hence the null check before
        // Showing.
        auto* f = t.s->procura<TfrmRelatorios>();
        EXPECT_EQ(f && f->Showing(), c.abre);
    }
}

TEST(GerenciadorLayouts, ImportacaoMostraSuaMensagemEGuardaSoModeloValido) {
    AjusteGerenciador ligado(true);
    SessaoGerenciador t;
    TfrmRelatorios& f = t.abre();
    ASSERT_TRUE(f.Showing());
    // The two seeded rows, A1 and A2.
    EXPECT_EQ(f.Lista.cdsRelatorio.record_count(), 2);

    // An archive of this report with a new title, and variants of it.
    TppReport editado("ppReport2");
    editado.copy_design(t.rel);
    editado.find_component("lblTitulo")->Caption = "EDITADO";
    editado.Pipelines = t.rel.Pipelines;
    const fs::path base = t.s->pasta_cache() / "base";
    fs::create_directories(base);
    // Exports the edited report and unpacks it into base, so its members can be repacked into the
    // variants below.
    Desempacota7z(t.mm._REL->Rel_SalvarLayoutArquivo(editado, "T", "AGECONS"), base,
                  chaves_cifra().senha_arquivo_layout);
    const std::vector<std::string> todos = {"CABREL.XML", "PPREPORT2PIPE.XML", "CDSDADOS.XML", "PPREPORT2.RTM"};
    // Packs only the listed members of base, under the given password.
    auto pacote = [&](const std::string& nome, const std::string& senha, const std::vector<std::string>& membros) {
        const fs::path z = t.s->pasta_cache() / nome;
        Empacota7z(z, base, membros, senha);
        return z;
    };
    const fs::path bom = pacote("bom.7z", chaves_cifra().senha_arquivo_layout, todos);
    const fs::path errada = pacote("errada.7z", "outra", todos);
    const fs::path sem_modelo = pacote("sem.7z", chaves_cifra().senha_arquivo_layout, {"CABREL.XML"});
    // A member the export never writes, and the same members packed in the clear.
    std::ofstream(base / "EXTRA.XML") << "<x/>";
    std::vector<std::string> com_extra = todos;
    com_extra.push_back("EXTRA.XML");
    const fs::path extra = pacote("extra.7z", chaves_cifra().senha_arquivo_layout, com_extra);
    const fs::path aberto = t.s->pasta_cache() / "aberto.7z";
    {
        // Runs 7zz in base so member names stay relative; no password switch is passed, so these
        // members are packed in the clear.
        std::vector<std::string> args = {"a", "-t7z", "-bd", "--", aberto.string()};
        args.insert(args.end(), todos.begin(), todos.end());
        OpcoesPrograma op;
        op.pasta = base;
        ASSERT_TRUE(ExecutaPrograma("7zz", args, op).ok());
    }
    const fs::path alheio = t.s->pasta_cache() / "alheio";
    fs::copy(base, alheio);
    // The header's form name differs from "dmiComprovante", the one the manager was opened for, so
    // the import finds the layout belongs to another report.
    std::ofstream(alheio / "CABREL.XML") << PacoteXMLTextos(
        {{"FORMNAME", 100}, {"REPORTNAME", 100}, {"REPORTTITLE", 100}}, {{"EXRESUL", "ppReport2", "T"}});
    const fs::path outro = t.s->pasta_cache() / "outro.7z";
    Empacota7z(outro, alheio, todos, chaves_cifra().senha_arquivo_layout);

    const auto antes = t.blobs();
    struct Caso {
        fs::path arquivo;
        std::string nome, mensagem;
    };
    // A good archive under a name without the .7z extension is refused at the upload itself.
    for (const Caso& c :
         {Caso{errada, "x.7z", "Erro ao importar o modelo!!!"},
          Caso{outro, "x.7z", "Layout não pertence a este Relatório!!!"},
          Caso{sem_modelo, "x.7z", "Erro ao importar modelo!!!"}, Caso{bom, "layout.pdf", "Erro ao efetuar o upload."},
          Caso{extra, "x.7z", "Erro ao importar o modelo!!!"}, Caso{aberto, "x.7z", "Erro ao importar o modelo!!!"}}) {
        const Resposta r = t.importa(mrYes, c.arquivo, c.nome);
        EXPECT_NE(r.corpo.find(c.mensagem), std::string::npos) << c.arquivo << "\n" << r.corpo;
    }
    // None of the refused imports changed any row.
    EXPECT_EQ(t.blobs(), antes);
    // The uploaded files are gone once read.
    for (const auto& e : fs::directory_iterator(t.s->pasta_cache()))
        EXPECT_NE(e.path().filename().string().rfind("envio-", 0), 0u) << e.path();

    // Replace: the selected row (the first, by description) gets the template; the rest stays.
    Resposta r = t.importa(mrYes, bom);
    // Replace mode writes into the selected row, A1, since "PRIMEIRO" sorts before "SEGUNDO".
    EXPECT_NE(r.corpo.find("Layout importado com sucesso!!!"), std::string::npos) << r.corpo;
    auto depois = t.blobs();
    EXPECT_NE(depois["A1"], antes.at("A1"));
    EXPECT_NE(depois["A1"].find("EDITADO"), std::string::npos);
    // 8 characters of description plus "|S|" make 11: the description and default flag of A1 are
    // kept.
    EXPECT_EQ(depois["A1"].substr(0, 11), "PRIMEIRO|S|");
    EXPECT_EQ(depois["A2"], antes.at("A2"));

    // New: named at the prompt; a cancelled prompt stores nothing.
    r = t.importa(mrNo, bom);
    ASSERT_NE(r.corpo.find("Informe um nome para o Modelo:"), std::string::npos) << r.corpo;
    // Answer 2 cancels the name prompt.
    r = t.evento("_e=resposta&_k=" + SessaoGerenciador::token(r.corpo) + "&_r=2");
    EXPECT_NE(r.corpo.find("Operação cancelada pelo usuário!!!"), std::string::npos);
    EXPECT_EQ(t.blobs().size(), 2u);
    r = t.importa(mrNo, bom);
    // The name typed as "do designer" is checked below in upper case.
    r = t.evento("_e=resposta&_k=" + SessaoGerenciador::token(r.corpo) + "&_r=1&_t=do+designer");
    EXPECT_NE(r.corpo.find("Modelo importado com Sucesso!!!"), std::string::npos) << r.corpo;
    EXPECT_EQ(f.Lista.cdsRelatorio.record_count(), 3);
    EXPECT_TRUE(f.Lista.DescricaoUsada("DO DESIGNER"));

    // "Padrão" on the new row leaves it the origin's only default.
    ASSERT_TRUE(f.Lista.Seleciona(f.Lista.NomeAtual()));
    const std::string novo = f.Lista.NomeAtual();
    // Marking the new row as default must clear the flag from A1, leaving exactly one default for
    // the origin.
    t.evento("_f=frmRelatorios&_c=btnPadrao&_e=click");
    int padroes = 0;
    for (const auto& [nome, v] : t.blobs()) {
        const bool s = v.find("|S|") != std::string::npos;
        padroes += s;
        EXPECT_EQ(s, nome == novo) << nome;
    }
    EXPECT_EQ(padroes, 1);
}

// A printing screen with its "Layout" button: the manager opens from a click, as on the page, and
// the click's handler waits until it is closed.
struct TelaComLayout : ui::Formulario {
    // The click handler is a coroutine: co_await suspends it until the manager closes, and only
    // then is voltou set.
    TelaComLayout(Sessao& s, TppReport& rel) : ui::Formulario(s, "frmTela", "Tela") {
        btnLayout.OnClick = [this, &s, &rel]() -> ui::Tarefa {
            co_await AbreGerenciadorLayout(s, "dmiComprovante", "AGECONS", "Comprovante", rel, rel);
            voltou = true;
        };
    }
    ui::Botao btnLayout{this, "btnLayout", "Layout"};
    bool voltou = false;
};

// Every question of the manager answered each way, through events as the browser posts them; the
// page takes the next event after each answer.
TEST(GerenciadorLayouts, CadaPerguntaRespondidaDeCadaJeitoPelaPagina) {
    AjusteGerenciador ligado(true);
    SessaoGerenciador t;
    TelaComLayout tela(*t.s, t.rel);
    t.pg.executa([&] { tela.ShowPagina(); });
    // The manager is opened by a click on the screen's button, as the page would post it, not by
    // calling it directly.
    t.evento("_f=frmTela&_c=btnLayout&_e=click");
    TfrmRelatorios& f = t.s->instancia<TfrmRelatorios>();
    ASSERT_TRUE(f.Showing());

    // Counts rows whose stored value contains "|S|", i.e. default rows.
    auto padroes = [&] {
        int n = 0;
        for (const auto& [nome, v] : t.blobs()) n += v.find("|S|") != std::string::npos;
        return n;
    };
    const std::string opcao = "_f=frmRelatorios&_c=btnOpcoes&_e=acao&_a=";
    const std::string original = "_f=frmRelatorios&_c=btnOriginal&_e=click";
    const std::string carregar = "Deseja substituir o relatório selecionado ou adicionar um novo?";
    // linhas and padroes are the row count and default count expected after the answer; upload is
    // whether the upload panel shows.
    struct Caso {
        std::string acao, pergunta, resposta, mensagem;
        size_t linhas;
        int padroes;
        bool upload = false;
    };
    // The list starts with PRIMEIRO (the default) and SEGUNDO; PRIMEIRO is selected.
    const std::vector<Caso> casos = {
        {original, "Deseja realmente restaurar o modelo Original ?", "_r=7", "", 2, 1},
        {original, "Deseja realmente restaurar o modelo Original ?", "_r=6", "Modelo Original restaurado com sucesso!",
         2, 0},
        {opcao + "excluir", "Deseja realmente excluir o Modelo: PRIMEIRO ?", "_r=7", "", 2, 0},
        {opcao + "novo", "Nome do Relatório:", "_r=2", "O Relatório não foi Salvo", 2, 0},
        {opcao + "novo", "Nome do Relatório:", "_r=1&_t=terceiro", "Layout criado com sucesso!", 3, 0},
        {opcao + "copiar", "Nome do Modelo:", "_r=2", "O Relatório não foi salvo", 3, 0},
        {opcao + "copiar", "Nome do Modelo:", "_r=1&_t=quarto", "Layout copiado com Sucesso!", 4, 0},
        {opcao + "renomear", "Novo nome do relatório:", "_r=2", "", 4, 0},
        {opcao + "renomear", "Novo nome do relatório:", "_r=1&_t=quinto", "Layout renomeado com sucesso.", 4, 0},
        {opcao + "excluir", "Deseja realmente excluir o Modelo: QUINTO ?", "_r=6", "Modelo removido com sucesso!", 3,
         0},
        {opcao + "carregar", carregar, "_r=2", "", 3, 0},
        {opcao + "carregar", carregar, "_r=6", "", 3, 0, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.acao + " " + c.resposta);
        Resposta r = t.evento(c.acao);
        ASSERT_NE(r.corpo.find(c.pergunta), std::string::npos) << r.corpo;
        // Between a question and its answer the page holds the question, and it must release it
        // after the answer so the next event is taken.
        ASSERT_TRUE(t.pg.aguardando_resposta());
        r = t.evento("_e=resposta&_k=" + SessaoGerenciador::token(r.corpo) + "&" + c.resposta);
        EXPECT_FALSE(t.pg.aguardando_resposta());
        if (!c.mensagem.empty()) {
            // Message boxes come in the body, notifications among the effects in a header.
            std::string tudo = r.corpo;
            // Notifications travel in a response header rather than the body, so the headers are
            // appended before searching.
            for (const auto& [nome, valor] : r.cabecalhos) tudo += "\n" + valor;
            EXPECT_NE(tudo.find(c.mensagem), std::string::npos) << tudo;
        }
        EXPECT_EQ(t.blobs().size(), c.linhas);
        EXPECT_EQ(padroes(), c.padroes);
        // The upload panel shows only after a load answered with 6.
        EXPECT_EQ(f.pnUpload.Visible, c.upload);
        EXPECT_TRUE(f.Showing());
    }
    // "Sair" closes the manager and the screen's click goes on to its end.
    t.evento("_f=frmRelatorios&_c=btnSair&_e=click");
    EXPECT_FALSE(f.Showing());
    // The screen's click handler resumed once the manager closed.
    EXPECT_TRUE(tela.voltou);
}

// A template nested beyond what the reader takes is refused as a template that does not load, in
// either mode, and the manager goes on; the same archive with a real template is then taken.
TEST(GerenciadorLayouts, ModeloAninhadoDemaisERecusado) {
    AjusteGerenciador ligado(true);
    SessaoGerenciador t;
    TfrmRelatorios& f = t.abre();
    const fs::path base = t.s->pasta_cache() / "fundo";
    fs::create_directories(base);
    Desempacota7z(t.mm._REL->Rel_SalvarLayoutArquivo(t.rel, "T", "AGECONS"), base, chaves_cifra().senha_arquivo_layout);
    const std::vector<std::string> todos = {"CABREL.XML", "PPREPORT2PIPE.XML", "CDSDADOS.XML", "PPREPORT2.RTM"};
    // The real template is kept so it can be put back after the deep archive is packed.
    const std::string modelo = le_arquivo(base / "PPREPORT2.RTM");
    std::string fundo;
    // 20000 regions, each opening an object and a children array and closed by "]}", nest the JSON
    // over 40000 levels deep.
    for (int i = 0; i < 20000; ++i) fundo += R"({"class":"TppRegion","name":"r","left":0,"top":0,"children":[)";
    for (int i = 0; i < 20000; ++i) fundo += "]}";
    std::ofstream(base / "PPREPORT2.RTM", std::ios::trunc)
        << R"({"format":"ondaria-report-template","version":1,"report":{"bands":[{"type":"detail","height":5,)"
        << R"("components":[)" << fundo << "]}]}}";
    const fs::path profundo = t.s->pasta_cache() / "profundo.7z";
    Empacota7z(profundo, base, todos, chaves_cifra().senha_arquivo_layout);
    // The real template goes back in place before packing bom.7z, so that archive differs from the
    // deep one only in this member.
    std::ofstream(base / "PPREPORT2.RTM", std::ios::trunc) << modelo;
    const fs::path bom = t.s->pasta_cache() / "bom.7z";
    Empacota7z(bom, base, todos, chaves_cifra().senha_arquivo_layout);

    const auto antes = t.blobs();
    // The deep template is refused with the same message in both replace and new mode.
    for (const int modo : {mrYes, mrNo}) {
        const Resposta r = t.importa(modo, profundo);
        EXPECT_NE(r.corpo.find("Erro ao carregar o modelo!!!"), std::string::npos) << modo << "\n" << r.corpo;
    }
    // Neither refusal stored anything.
    EXPECT_EQ(t.blobs(), antes);
    const Resposta r = t.importa(mrYes, bom);
    EXPECT_NE(r.corpo.find("Layout importado com sucesso!!!"), std::string::npos) << r.corpo;
    // The manager is still open after the refusals and the final successful import.
    EXPECT_TRUE(f.Showing());
}

}  // namespace
}  // namespace ondaria
