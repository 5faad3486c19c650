// Layout archives and the stored layouts of an origin, with the appointment receipt as the
// report, on real embedded databases and the real 7zz.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "data/u_classe_caduni.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_mensagens.hpp"
#include "data/u_pacote_xml.hpp"
#include "reports/ReportClass.hpp"
#include "reports/arquivo_7z.hpp"
#include "reports/lista_layouts.hpp"
#include "reports/programa_externo.hpp"
#include "services/u_dm_comprovante_agendamento.hpp"
#include "tests/reports/pdf_teste.hpp"
#include "tests/support/banco_teste.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;
using R = ImportacaoLayout::Resultado;

std::string le(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void grava(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}

// 7zz run as a test wants it (members with paths, say); the password on its standard input.
void sete_zip(const fs::path& pasta, std::vector<std::string> args, const std::string& senha) {
    // Feeds the password on standard input followed by a newline, since "-p" with no value makes
    // 7zz ask for it. The folder is the working directory, so relative member names resolve from
    // there. ASSERT_TRUE returns only from this helper, so callers go on after a failure.
    OpcoesPrograma op;
    op.entrada = senha + "\n";
    op.pasta = pasta;
    const auto r = ExecutaPrograma("7zz", args, op);
    ASSERT_TRUE(r.ok()) << r.saida;
}

// A session with one booked appointment and its unit loaded, as the booking screen leaves it.
struct Cenario {
    // Members are built in declaration order: the session comes first because the attachment and
    // the report class use its databases and data module, and the cache folder comes before the
    // report class that takes its path.
    teste::SessaoTeste s;
    teste::PastaTeste cache;
    std::unique_ptr<fb::Attachment> att = s.bancos.abre_principal();
    TReportClass rel{cache.caminho.string(), *s.dm};
    std::vector<fs::path> entregues;

    Cenario() {
        // Seed rows chained by their keys, so booking 77 joins patient 1234, doctor 0001,
        // specialty 001, unit 1 and municipality 4119905.
        for (const char* sql : {
                 "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'PREFEITURA MUNICIPAL DE ONDARIA')",
                 "INSERT INTO CADMUN (CD_MUNICIPIO, MUNICIPIO, UF) VALUES (4119905, 'ONDARIA', 'PR')",
                 "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA, LOGRADOURO, NUMERO, BAIRRO, CD_MUNICIPIO, TEL) "
                 "VALUES (1, 'UBS CENTRO', 'RUA DAS FLORES', '100', 'CENTRO', 4119905, '(42)3222-1000')",
                 "INSERT INTO CADSOCIAL (NMATRICULA, NOME, DATANASCIMENTO, NCARTAO, CD_MUNICIPIO) "
                 "VALUES (1234, 'MARIA DAS DORES SILVA', '1980-07-15', '700000000000005', 4119905)",
                 "INSERT INTO CADMEDICO (CD_MEDICO, NOME) VALUES ('0001', 'JOAO CARLOS PEREIRA')",
                 "INSERT INTO ESPECIALIDADES (CD_ESPEC, ESPECIFICACAO) VALUES ('001', 'CLÍNICA GERAL')",
                 "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, DATARETORNO, HORA, CD_MEDICO, CD_ESPEC, NMATRICULA) "
                 "VALUES (77, 1, '2027-03-05', '14:30:00', '0001', '001', 1234)",
             })
            teste::executa(*att, sql);
        // Delivered documents are only recorded, so a test can count what a print produced and
        // read the PDF at the recorded path.
        rel.EntregaDocumento = [this](const fs::path& p, TppReport&) { entregues.push_back(p); };
        // Loads unit 1 into cdsUA through the shared query dataset. The dataset is closed before
        // its command text and parameters change, and the old parameters are dropped so only
        // CD_UNIDADE remains.
        auto& get = s.dm->cdsGet_Data;
        get.close();
        get.command_text = TCaduni::Get_SQL(2);
        get.params.clear();
        get.params.set("CD_UNIDADE", 1);
        get.OpenSetDataTo(s.dm->cdsUA);
    }
    // The stored layouts: key -> (flag, template).
    std::map<std::string, std::pair<std::string, std::string>> gravados() {
        // Keyed by NOME with (FLG_PADRAO, LAYOUT) as the value. Comparing two snapshots shows
        // whether any row of RELATORIO changed.
        std::map<std::string, std::pair<std::string, std::string>> r;
        for (const Row& l : s.dm->AbreSQLDados("SELECT NOME, FLG_PADRAO, LAYOUT FROM RELATORIO").linhas)
            r[l.atual[0].as_string()] = {l.atual[1].as_string(), l.atual[2].as_string()};
        return r;
    }
};

// Unpacks an archive into a new folder of the test.
fs::path desempacota(const fs::path& arquivo, const fs::path& onde) {
    // The folder is created before extraction. The key is the same layout-archive password that
    // the export uses.
    fs::create_directories(onde);
    Desempacota7z(arquivo, onde, chaves_cifra().senha_arquivo_layout);
    return onde;
}

TEST(ArquivoLayout, ExportaSoOsMembrosDoRelatorioCifrados) {
    Cenario t;
    TdmiComprovante dmi(*t.s.dm, t.rel);
    dmi.CD_AGENDA = "77";
    // Printing also delivers a PDF into the cache folder, which is why .pdf files are tolerated in
    // the directory check below.
    dmi.ImprimirConsulta();  // leaves the unit's row as sample data

    // The archive must land in the cache folder, named "Report-" plus six digits, a dot and three
    // digits.
    const fs::path z = t.rel.Rel_SalvarLayoutArquivo(dmi.ppReport2, "COMPROVANTE", "AGECONS");
    EXPECT_TRUE(std::regex_match(z.filename().string(), std::regex(R"(Report-\d{6}\.\d{3}\.7z)"))) << z;
    EXPECT_EQ(z.parent_path(), t.cache.caminho);
    std::set<std::string> nomes;
    // Listing needs the password. Every member must be encrypted and none may be a folder entry.
    for (const Membro7z& m : Lista7z(z, chaves_cifra().senha_arquivo_layout)) {
        nomes.insert(m.nome);
        EXPECT_TRUE(m.cifrado) << m.nome;
        EXPECT_FALSE(m.pasta) << m.nome;
    }
    EXPECT_EQ(nomes, (std::set<std::string>{"CABREL.XML", "PPREPORT2PIPE.XML", "CDSAGECON.XML", "CDSUA.XML",
                                            "PPREPORT2.RTM"}));
    // Nothing is left beside the archive but what was there.
    for (const auto& e : fs::directory_iterator(t.cache.caminho))
        EXPECT_TRUE(e.path().extension() == ".pdf" || e.path() == z) << e.path();

    const fs::path d = desempacota(z, t.cache.caminho / "ver");
    // CABREL.XML holds one header row naming the form, the report object and the title; its first
    // field has width 100.
    const PacoteLido cab = LePacoteXML(le(d / "CABREL.XML"));
    ASSERT_EQ(cab.linhas.size(), 1u);
    EXPECT_EQ(cab.linhas[0].at("FORMNAME"), "AGECONS");
    EXPECT_EQ(cab.linhas[0].at("REPORTNAME"), "ppReport2");
    EXPECT_EQ(cab.linhas[0].at("REPORTTITLE"), "COMPROVANTE");
    ASSERT_EQ(cab.campos.size(), 3u);
    EXPECT_EQ(cab.campos[0].largura, 100);
    const PacoteLido pipes = LePacoteXML(le(d / "PPREPORT2PIPE.XML"));
    std::vector<std::string> linhas;
    // Each pipeline row is joined as name/user name/dataset so the whole list compares in one
    // expectation, in its stored order.
    for (const auto& l : pipes.linhas)
        linhas.push_back(l.at("NAMEPIPELINE") + "/" + l.at("USERPIPELINE") + "/" + l.at("DATASET"));
    EXPECT_EQ(linhas, (std::vector<std::string>{"PPDBPIPELINE2/Comprovante/CDSAGECON", "PPCAB/Cab/CDSUA",
                                                "PPCABUNI/CabUni/CDSUA"}));
    // The unit's row travels as sample data; the template is this engine's own.
    const PacoteLido ua = LePacoteXML(le(d / "CDSUA.XML"));
    ASSERT_EQ(ua.linhas.size(), 1u);
    EXPECT_EQ(ua.linhas[0].at("NOMEFANTASIA"), "UBS CENTRO");
    // Reading the template back proves this engine can parse it and that it still contains the
    // unit label.
    TppReport lido;
    lido.load_template_file(d / "PPREPORT2.RTM");
    EXPECT_NE(lido.find_component("lblunidade2"), nullptr);
}

TEST(ArquivoLayout, EditadoImportadoComoNovoEPadraoImprime) {
    Cenario t;
    TdmiComprovante dmi(*t.s.dm, t.rel);
    dmi.CD_AGENDA = "77";
    const fs::path z = t.rel.Rel_SalvarLayoutArquivo(dmi.ppReport2, "COMPROVANTE", "AGECONS");

    // The designer's side: unpack, change the title, pack again (the same members).
    const fs::path d = desempacota(z, t.cache.caminho / "designer");
    TppReport editado;
    editado.load_template_file(d / "PPREPORT2.RTM");
    // Adds a label to the header band. The comma operators set the four properties in one
    // statement.
    auto& titulo = editado.band(TppBandType::Header)->add("TppLabel", "lblTituloNovo");
    titulo.Left = 10, titulo.Width = 80, titulo.Height = 4, titulo.Caption = "COMPROVANTE EDITADO NO DESIGNER";
    editado.save_template_file(d / "PPREPORT2.RTM");
    const fs::path volta = t.cache.caminho / "volta.7z";
    // Repacked under the same five member names and password the export used, as the designer
    // would return it.
    Empacota7z(volta, d, {"CABREL.XML", "PPREPORT2PIPE.XML", "CDSAGECON.XML", "CDSUA.XML", "PPREPORT2.RTM"},
               chaves_cifra().senha_arquivo_layout);

    // Import checks the archive against origin AGECONS and class TdmiComprovante and hands back
    // the layout text. Nothing is stored until Novo.
    const ImportacaoLayout imp = t.rel.Rel_ImportarArquivoLayout(volta, "AGECONS", "TdmiComprovante", dmi.ppReport2);
    ASSERT_TRUE(imp.ok()) << imp.motivo;
    TListaLayouts lista(*t.s.dm);
    lista.Origem = "agecons";
    lista.CarregaModelos();
    // Novo returns 0 on success. The description is stored trimmed and upper-cased, as the next
    // check shows.
    ASSERT_EQ(lista.Novo("  Comprovante editado ", imp.layout), 0);
    EXPECT_EQ(lista.DescricaoAtual(), "COMPROVANTE EDITADO");
    // Making the new key the default for the origin is what makes ImprimirConsulta use the edited
    // template.
    ASSERT_EQ(lista.Padrao(lista.NomeAtual()), 0);

    dmi.ImprimirConsulta();
    // No print happened earlier in this test, so exactly one document must have been delivered.
    ASSERT_EQ(t.entregues.size(), 1u);
    const std::string texto = teste::texto_pdf(t.entregues.back());
    // The new title, the appointment's data and the footer texts the receipt's code writes.
    EXPECT_EQ(teste::fora_de_ordem(texto, {"COMPROVANTE EDITADO NO DESIGNER", "MARIA DAS DORES SILVA", "05/03/2027",
                                           "UBS CENTRO", "RUA DAS FLORES,100"}),
              "")
        << texto;
}

TEST(ArquivoLayout, ArquivosRecusadosNaoMudamNada) {
    Cenario t;
    TdmiComprovante dmi(*t.s.dm, t.rel);
    const std::string senha = chaves_cifra().senha_arquivo_layout;
    const fs::path z = t.rel.Rel_SalvarLayoutArquivo(dmi.ppReport2, "COMPROVANTE", "AGECONS");
    const fs::path base = desempacota(z, t.cache.caminho / "base");
    const std::vector<std::string> todos = {"CABREL.XML", "PPREPORT2PIPE.XML", "CDSAGECON.XML", "CDSUA.XML",
                                            "PPREPORT2.RTM"};
    // A variant of the exported archive: files changed in a copy of the members, then packed.
    int n = 0;
    // Each call copies the exported members into a fresh folder vN, applies the change, and packs
    // the chosen members with the chosen password into vN.7z. The counter n keeps every name
    // unique.
    auto variante = [&](const std::function<void(const fs::path&)>& muda, std::vector<std::string> membros,
                        const std::string& com_senha) {
        const fs::path pasta = t.cache.caminho / ("v" + std::to_string(++n));
        fs::copy(base, pasta);
        muda(pasta);
        const fs::path arq = t.cache.caminho / ("v" + std::to_string(n) + ".7z");
        Empacota7z(arq, pasta, membros, com_senha);
        return arq;
    };
    auto nada = [](const fs::path&) {};
    // Returns a change that rewrites CABREL.XML with a given form and report name, making an
    // archive that claims another origin or report.
    auto cabecalho = [](const std::string& form, const std::string& rel) {
        return [=](const fs::path& p) {
            grava(p / "CABREL.XML",
                  PacoteXMLTextos({{"FORMNAME", 100}, {"REPORTNAME", 100}, {"REPORTTITLE", 100}}, {{form, rel, "X"}}));
        };
    };
    // A member "../CABREL.XML", as 7zz stores it from a folder below when told to keep paths.
    fs::create_directories(t.cache.caminho / "fora" / "dentro");
    // The header sits in "fora" and the template in "fora/dentro". Run from "dentro" with -spf,
    // 7zz stores the header as "../CABREL.XML".
    fs::copy(base / "CABREL.XML", t.cache.caminho / "fora" / "CABREL.XML");
    fs::copy(base / "PPREPORT2.RTM", t.cache.caminho / "fora" / "dentro" / "PPREPORT2.RTM");
    const fs::path sobe = t.cache.caminho / "sobe.7z";
    sete_zip(t.cache.caminho / "fora" / "dentro",
             {"a", "-p", "-spf", "--", sobe.string(), "../CABREL.XML", "PPREPORT2.RTM"}, senha);
    // Larger than an upload may be: incompressible bytes in a member.
    const fs::path grande = variante(
        [](const fs::path& p) {
            // One thousand bytes over the upload limit. Each byte is the top byte of a
            // multiply-add recurrence, so the member stays large after compression.
            std::string lixo(kMaxArquivoLayout + 1000, '\0');
            uint32_t x = 12345;
            for (char& c : lixo) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
            grava(p / "DADOS.XML", lixo);
        },
        {"CABREL.XML", "PPREPORT2.RTM", "DADOS.XML"}, senha);
    const fs::path texto = t.cache.caminho / "texto.7z";
    // Plain text under a .7z name, to exercise an input that is not an archive at all.
    grava(texto, "isto não é um 7z");

    struct Caso {
        const char* nome;
        fs::path arquivo;
        R esperado;
    };
    // Each case pairs a damaged archive with the result the import must report. The wrong
    // password, an unexpected member, a "../" member, an oversized member and a non-archive all
    // count as ArquivoInvalido.
    const std::vector<Caso> casos = {
        {"senha errada", variante(nada, todos, "outra"), R::ArquivoInvalido},
        {"outra origem", variante(cabecalho("EXRESUL", "ppReport2"), todos, senha), R::OutroRelatorio},
        {"outro relatório", variante(cabecalho("AGECONS", "ppRequisicao"), todos, senha), R::OutroRelatorio},
        {"sem modelo", variante(nada, {"CABREL.XML", "PPREPORT2PIPE.XML"}, senha), R::SemModelo},
        {"sem cabeçalho", variante(nada, {"PPREPORT2.RTM"}, senha), R::SemCabecalho},
        {"modelo ilegível",
         variante([](const fs::path& p) { grava(p / "PPREPORT2.RTM", "TPF0 binário"); }, todos, senha),
         R::ModeloInvalido},
        {"membro inesperado",
         variante([](const fs::path& p) { grava(p / "leia-me.txt", "x"); },
                  {"CABREL.XML", "PPREPORT2.RTM", "leia-me.txt"}, senha),
         R::ArquivoInvalido},
        {"membro ../", sobe, R::ArquivoInvalido},
        {"grande demais", grande, R::ArquivoInvalido},
        {"não é 7z", texto, R::ArquivoInvalido},
    };
    TListaLayouts lista(*t.s.dm);
    lista.Origem = "AGECONS";
    lista.CarregaModelos();
    // Stores one layout first so the snapshot holds a row that a faulty import could change or
    // replace.
    ASSERT_EQ(lista.Novo("ATUAL", dmi.ppReport2.template_text()), 0);
    const auto antes = t.gravados();
    for (const Caso& c : casos) {
        const ImportacaoLayout r =
            t.rel.Rel_ImportarArquivoLayout(c.arquivo, "AGECONS", "TdmiComprovante", dmi.ppReport2);
        // The enum is compared as int so a failure prints readable numbers. A rejected import must
        // also return no layout text.
        EXPECT_EQ(static_cast<int>(r.resultado), static_cast<int>(c.esperado)) << c.nome << ": " << r.motivo;
        EXPECT_TRUE(r.layout.empty()) << c.nome;
    }
    EXPECT_EQ(t.gravados(), antes);
    // The "../" member must not have been written above the cache folder.
    EXPECT_FALSE(fs::exists(t.cache.caminho.parent_path() / "CABREL.XML"));
    // The report the screen prints was never touched.
    EXPECT_EQ(dmi.ppReport2.template_text(), dmi.CONSULTA_PADRAO);
}

TEST(ListaLayouts, UmSoPadraoNomesEChaves) {
    Cenario t;
    for (const char* sql :
         {"INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO) VALUES ('A1', 'PRIMEIRO', 'AGECONS', 'S')",
          "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO) VALUES ('A2', 'SEGUNDO', 'AGECONS', 'S')",
          "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO) VALUES ('A3', 'TERCEIRO', 'AGECONS', NULL)",
          "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO) VALUES ('L1', 'LAUDO', 'EXRESUL', 'S')"})
        teste::executa(*t.att, sql);
    TListaLayouts lista(*t.s.dm);
    lista.Origem = "AGECONS";
    lista.CarregaModelos();
    // The list orders by description, so PRIMEIRO is current even though A1 and A2 are both
    // flagged as default.
    EXPECT_EQ(lista.DescricaoAtual(), "PRIMEIRO");  // ordered by description

    auto padroes = [&] {
        std::string r;
        for (const auto& [nome, v] : t.gravados())
            if (v.first == "S") r += nome + " ";
        return r;
    };
    // Padrao clears the other defaults of its own origin only: A2 loses the flag and L1 of EXRESUL
    // keeps it. Original then clears the origin's flags entirely.
    ASSERT_EQ(lista.Padrao("A3"), 0);
    EXPECT_EQ(padroes(), "A3 L1 ");  // another origin keeps its own
    ASSERT_EQ(lista.Original(), 0);
    EXPECT_EQ(padroes(), "L1 ");

    // Descriptions compare trimmed and in upper case; rename finds its row by key.
    EXPECT_TRUE(lista.DescricaoUsada(" segundo "));
    EXPECT_FALSE(lista.DescricaoUsada("SEGUNDA"));
    ASSERT_EQ(lista.Renomear("A2", " segunda via "), 0);
    EXPECT_EQ(
        t.s.dm->AbreSQLDados("SELECT DESCRICAO FROM RELATORIO WHERE NOME = 'A2'").linhas.at(0).atual[0].as_string(),
        "SEGUNDA VIA");

    // Keys: the documented form, only [A-Z0-9_], and never one already taken.
    EXPECT_EQ(NomeModeloBase("Receita nova", Time{14, 5, 9, 0}), "RECEITA_NOVA09051418");
    EXPECT_EQ(NomeModeloBase("Guia de referência", Time{8, 0, 0, 0}), "GUIA_DE_REFERENCIA00");
    EXPECT_EQ(NomeModeloBase("a/b'c;--", Time{1, 2, 3, 0}), "A_B_C___030201189912");
    std::set<std::string> chaves;
    // Three layouts with the same long description, likely created within one second, must still
    // get three distinct keys of at most 20 characters.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(lista.Novo("Comprovante da unidade de saúde central", "{}"), 0);
        const std::string k = lista.NomeAtual();
        EXPECT_TRUE(std::regex_match(k, std::regex("[A-Z0-9_]{1,20}"))) << k;
        chaves.insert(k);
    }
    EXPECT_EQ(chaves.size(), 3u);
    // Copiar selects the copy it creates. After Excluir, Seleciona can no longer find the deleted
    // key.
    ASSERT_EQ(lista.Copiar("A1", "cópia"), 0);
    EXPECT_EQ(lista.DescricaoAtual(), "CÓPIA");
    ASSERT_EQ(lista.Excluir("A1"), 0);
    EXPECT_FALSE(lista.Seleciona("A1"));
}

TEST(ProgramaExterno, EntradaSaidaStatusETempoLimite) {
    OpcoesPrograma op;
    op.entrada = "segredo\n";
    // Standard error is gathered into the same output as standard output, and a nonzero exit
    // status is reported rather than thrown.
    auto r = ExecutaPrograma("sh", {"-c", "read x; echo \"lido:$x\"; echo erro >&2; exit 3"}, op);
    EXPECT_TRUE(r.terminou);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.saida, "lido:segredo\nerro\n");
    // The argument list reaches the program as it is: no shell reads it.
    r = ExecutaPrograma("printf", {"%s|", "a b", "$(echo x)", ";rm"});
    EXPECT_EQ(r.saida, "a b|$(echo x)|;rm|");
    op.entrada.clear();
    // With a 300 ms limit the 30-second sleep is cut short and flagged as timed out. The
    // five-second bound shows the run did not wait for the program to finish.
    op.limite = std::chrono::milliseconds(300);
    const auto ini = std::chrono::steady_clock::now();
    r = ExecutaPrograma("sleep", {"30"}, op);
    EXPECT_TRUE(r.tempo_esgotado);
    EXPECT_FALSE(r.ok());
    EXPECT_LT(std::chrono::steady_clock::now() - ini, std::chrono::seconds(5));
    // A program that cannot be started throws instead of returning a status.
    EXPECT_THROW(ExecutaPrograma("/nao/existe", {}), std::runtime_error);
}

}  // namespace
}  // namespace ondaria
