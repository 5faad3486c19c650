// The layout manager form: who reaches it, the import's messages and what it stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/texto.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_pacote_xml.hpp"
#include "http/sessoes.hpp"
#include "reports/arquivo_7z.hpp"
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
    Ajustes antes = ajustes();
    explicit AjusteGerenciador(bool ligado) {
        Ajustes a = antes;
        a.relatorios.gerenciador_layout = ligado;
        instala_ajustes(a);
    }
    ~AjusteGerenciador() { instala_ajustes(antes); }
};

struct SessaoGerenciador {
    teste::BancosTeste bancos;
    std::unique_ptr<fb::Attachment> att = bancos.abre_principal();
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/gerenciador-temp"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    TuMM& mm = modulo_principal(*s);
    TUniClientDataSet cdsDados{"cdsDados"};
    TppDBPipeline pipe{"ppDados", "Dados", &cdsDados};
    TppReport rel{"ppReport2"};

    SessaoGerenciador() {
        const TGlobaisSessao g = bancos.globais();
        mm.CAM_BANCO = g.CAM_BANCO;
        mm.CAM_LOG = g.CAM_LOG;
        mm.CAM_FOTOS = g.CAM_FOTOS;
        mm.LancadoComUsuario = true;
        mm._REL = std::make_unique<TReportClass>(s->pasta_cache().string(), mm.dm());
        rel.ensure_band(TppBandType::Header, "ppHeaderBand1", 10).add("TppLabel", "lblTitulo").Caption = "ORIGINAL";
        rel.add_pipeline(pipe);
        Params p;
        p.set("LAYOUT", rel.template_text());
        teste::executa(*att,
                       "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO, LAYOUT) "
                       "VALUES ('A1', 'PRIMEIRO', 'AGECONS', 'S', :LAYOUT)",
                       p);
        teste::executa(*att,
                       "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO, LAYOUT) "
                       "VALUES ('A2', 'SEGUNDO', 'AGECONS', 'N', 'não é um modelo')");
    }
    TfrmRelatorios& abre() {
        pg.executa([this] { return AbreGerenciadorLayout(*s, "dmiComprovante", "AGECONS", "Comprovante", rel, rel); });
        return s->instancia<TfrmRelatorios>();
    }
    Resposta evento(const std::string& corpo) { return teste::envia_evento(pg, *s, corpo); }
    Resposta envia(const fs::path& arquivo, const std::string& nome) {
        Requisicao r;
        r.metodo = "POST";
        r.htmx = true;
        r.form = Parametros::de_urlencoded("_f=frmRelatorios&_c=UniUpload&_e=upload");
        r.arquivos.push_back({"UniUpload", nome, "application/x-7z-compressed", le_arquivo(arquivo)});
        r.sessao_ptr = s.get();
        return pg.trata_evento(r);
    }
    static std::string token(const std::string& html) {
        const auto p = html.find("&quot;_k&quot;:&quot;");
        return p == std::string::npos ? std::string() : html.substr(p + 21, 24);
    }
    std::map<std::string, std::string> blobs() {
        std::map<std::string, std::string> r;
        for (const Row& l : mm.dm().AbreSQLDados("SELECT NOME, DESCRICAO, FLG_PADRAO, LAYOUT FROM RELATORIO").linhas)
            r[l.atual[0].as_string()] =
                l.atual[1].as_string() + "|" + l.atual[2].as_string() + "|" + l.atual[3].as_string();
        return r;
    }
    /// "Carregar de Arquivo" answered with a mode (6 replace, 7 new), then the archive sent.
    Resposta importa(int modo, const fs::path& arquivo, const std::string& nome = "layout.7z") {
        Resposta r = evento("_f=frmRelatorios&_c=btnOpcoes&_e=acao&_a=carregar");
        EXPECT_NE(r.corpo.find("Deseja substituir o relatório selecionado ou adicionar um novo?"), std::string::npos);
        evento("_e=resposta&_k=" + token(r.corpo) + "&_r=" + std::to_string(modo));
        return envia(arquivo, nome);
    }
};

TEST(GerenciadorLayouts, SoOperadorLancadoPeloSistemaComOAjusteLigado) {
    struct Caso {
        bool ajuste, com_usuario;
        const char* tela;
        bool abre;
    };
    for (const Caso& c : {Caso{true, true, "", true}, Caso{false, true, "", false}, Caso{true, true, "AGENDA", false},
                          Caso{true, false, "", false}}) {
        AjusteGerenciador a(c.ajuste);
        SessaoGerenciador t;
        t.mm.LancadoComUsuario = c.com_usuario;
        t.mm.CAM_TELA = c.tela;
        EXPECT_EQ(PodeGerenciarLayouts(*t.s), c.abre) << c.ajuste << c.com_usuario << c.tela;
        t.pg.executa([&] { return AbreGerenciadorLayout(*t.s, "x", "AGECONS", "x", t.rel, t.rel); });
        auto* f = t.s->procura<TfrmRelatorios>();
        EXPECT_EQ(f && f->Showing(), c.abre);
    }
}

TEST(GerenciadorLayouts, ImportacaoMostraSuaMensagemEGuardaSoModeloValido) {
    AjusteGerenciador ligado(true);
    SessaoGerenciador t;
    TfrmRelatorios& f = t.abre();
    ASSERT_TRUE(f.Showing());
    EXPECT_EQ(f.Lista.cdsRelatorio.record_count(), 2);

    // An archive of this report with a new title, and variants of it.
    TppReport editado("ppReport2");
    editado.copy_design(t.rel);
    editado.find_component("lblTitulo")->Caption = "EDITADO";
    editado.Pipelines = t.rel.Pipelines;
    const fs::path base = t.s->pasta_cache() / "base";
    fs::create_directories(base);
    Desempacota7z(t.mm._REL->Rel_SalvarLayoutArquivo(editado, "T", "AGECONS"), base,
                  chaves_cifra().senha_arquivo_layout);
    const std::vector<std::string> todos = {"CABREL.XML", "PPREPORT2PIPE.XML", "CDSDADOS.XML", "PPREPORT2.RTM"};
    auto pacote = [&](const std::string& nome, const std::string& senha, const std::vector<std::string>& membros) {
        const fs::path z = t.s->pasta_cache() / nome;
        Empacota7z(z, base, membros, senha);
        return z;
    };
    const fs::path bom = pacote("bom.7z", chaves_cifra().senha_arquivo_layout, todos);
    const fs::path errada = pacote("errada.7z", "outra", todos);
    const fs::path sem_modelo = pacote("sem.7z", chaves_cifra().senha_arquivo_layout, {"CABREL.XML"});
    const fs::path alheio = t.s->pasta_cache() / "alheio";
    fs::copy(base, alheio);
    std::ofstream(alheio / "CABREL.XML") << PacoteXMLTextos(
        {{"FORMNAME", 100}, {"REPORTNAME", 100}, {"REPORTTITLE", 100}}, {{"EXRESUL", "ppReport2", "T"}});
    const fs::path outro = t.s->pasta_cache() / "outro.7z";
    Empacota7z(outro, alheio, todos, chaves_cifra().senha_arquivo_layout);

    const auto antes = t.blobs();
    struct Caso {
        fs::path arquivo;
        std::string nome, mensagem;
    };
    for (const Caso& c : {Caso{errada, "x.7z", "Erro ao importar o modelo!!!"},
                          Caso{outro, "x.7z", "Layout não pertence a este Relatório!!!"},
                          Caso{sem_modelo, "x.7z", "Erro ao importar modelo!!!"},
                          Caso{bom, "layout.pdf", "Erro ao efetuar o upload."}}) {
        const Resposta r = t.importa(mrYes, c.arquivo, c.nome);
        EXPECT_NE(r.corpo.find(c.mensagem), std::string::npos) << c.arquivo << "\n" << r.corpo;
    }
    EXPECT_EQ(t.blobs(), antes);
    // The uploaded files are gone once read.
    for (const auto& e : fs::directory_iterator(t.s->pasta_cache()))
        EXPECT_NE(e.path().filename().string().rfind("envio-", 0), 0u) << e.path();

    // Replace: the selected row (the first, by description) gets the template; the rest stays.
    Resposta r = t.importa(mrYes, bom);
    EXPECT_NE(r.corpo.find("Layout importado com sucesso!!!"), std::string::npos) << r.corpo;
    auto depois = t.blobs();
    EXPECT_NE(depois["A1"], antes.at("A1"));
    EXPECT_NE(depois["A1"].find("EDITADO"), std::string::npos);
    EXPECT_EQ(depois["A1"].substr(0, 11), "PRIMEIRO|S|");
    EXPECT_EQ(depois["A2"], antes.at("A2"));

    // New: named at the prompt; a cancelled prompt stores nothing.
    r = t.importa(mrNo, bom);
    ASSERT_NE(r.corpo.find("Informe um nome para o Modelo:"), std::string::npos) << r.corpo;
    r = t.evento("_e=resposta&_k=" + SessaoGerenciador::token(r.corpo) + "&_r=2");
    EXPECT_NE(r.corpo.find("Operação cancelada pelo usuário!!!"), std::string::npos);
    EXPECT_EQ(t.blobs().size(), 2u);
    r = t.importa(mrNo, bom);
    r = t.evento("_e=resposta&_k=" + SessaoGerenciador::token(r.corpo) + "&_r=1&_t=do+designer");
    EXPECT_NE(r.corpo.find("Modelo importado com Sucesso!!!"), std::string::npos) << r.corpo;
    EXPECT_EQ(f.Lista.cdsRelatorio.record_count(), 3);
    EXPECT_TRUE(f.Lista.DescricaoUsada("DO DESIGNER"));

    // "Padrão" on the new row leaves it the origin's only default.
    ASSERT_TRUE(f.Lista.Seleciona(f.Lista.NomeAtual()));
    const std::string novo = f.Lista.NomeAtual();
    t.evento("_f=frmRelatorios&_c=btnPadrao&_e=click");
    int padroes = 0;
    for (const auto& [nome, v] : t.blobs()) {
        const bool s = v.find("|S|") != std::string::npos;
        padroes += s;
        EXPECT_EQ(s, nome == novo) << nome;
    }
    EXPECT_EQ(padroes, 1);
}

}  // namespace
}  // namespace ondaria
