// Authentication of signed documents: protocol resolution, the shared PDF folder and the form,
// on a real embedded database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "consult/f_abre_pdf.hpp"
#include "consult/f_autentica_documento.hpp"
#include "consult/u_armazem_pdf.hpp"
#include "consult/u_assinatura_pdf.hpp"
#include "data/u_documento_protocolo.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "tests/consult/pdf_assinado.hpp"
#include "tests/consult/tela_consulta.hpp"
#include "tests/ui/evento_teste.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;
using teste::executa;

std::string pdf_de(const std::string& texto) {
    return "%PDF-1.4\n% " + texto + "\n%%EOF\n";
}

std::string le(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> nomes_em(const fs::path& pasta) {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

/// Index row plus document row of one origin (origem_doc empty: no document row).
void insere(fb::Attachment& db, const std::string& protocolo, const std::string& origem_indice,
            const std::string& tabela, const Value& pdf, const Value& cert, int chave) {
    Params p;
    p.set("P", protocolo);
    p.set("O", origem_indice);
    executa(db, "INSERT INTO DOCUMENTO_PROTOCOLO (CD_PROTOCOLO, ORIGEM) VALUES (:P, :O)", p);
    if (tabela.empty()) return;
    Params d;
    d.set("K", chave);
    d.set("P", protocolo);
    d.set("A", pdf);
    d.set("C", cert);
    if (tabela == "FICHAATENDIMENTO_PDF")
        executa(db,
                "INSERT INTO FICHAATENDIMENTO_PDF (NFICHA, CD_UNIDADE, CD_PROTOCOLO, PDF_ARQUIVO, PDF_CERTIFICADO) "
                "VALUES (:K, 1, :P, :A, :C)",
                d);
    else if (tabela == "ATESTADO_PDF")
        executa(db,
                "INSERT INTO ATESTADO_PDF (NFICHA, CD_UNIDADE, CD_ATESTADO, CD_PROTOCOLO, PDF_ARQUIVO, "
                "PDF_CERTIFICADO) VALUES (:K, 1, 1, :P, :A, :C)",
                d);
    else if (tabela == "RECEITA_PDF")
        executa(db,
                "INSERT INTO RECEITA_PDF (CD_RECEITA, ANO_RECEITA, CD_UNIDADE, CD_PROTOCOLO, PDF_ARQUIVO, "
                "PDF_CERTIFICADO) VALUES (:K, 2026, 1, :P, :A, :C)",
                d);
    else
        executa(db,
                "INSERT INTO ENCAMINHAMENTO_PDF (ID_GUIA_ENCA, CD_UNIDADE, CD_PROTOCOLO, PDF_ARQUIVO, "
                "PDF_CERTIFICADO) VALUES (:K, 1, :P, :A, :C)",
                d);
}

/// The authentication form over a database with one document of each kind, and a PDF folder of
/// its own under an otherwise empty root.
struct TelaAutentica : teste::TelaConsulta {
    fs::path raiz = fs::path(bancos.pasta) / "app";
    fs::path pasta = raiz / "PDF";
    TfrmAutenticar& f = s->instancia<TfrmAutenticar>();

    TelaAutentica() {
        // These tests type many unknown protocols in one session; the guessing limit has a test
        // of its own.
        LimiteTentativas::global().configura({.por_sessao = 0, .por_endereco = 0, .por_chave = 0});
        LimiteTentativas::global().esquece();
        fs::create_directories(raiz);
        define_pasta_pdf(pasta);
        insere(*db, "KU3SUJ5BENY5QHR4", "FICHAATENDIMENTO_PDF", "FICHAATENDIMENTO_PDF", pdf_de("ficha"), "ICP A3", 1);
        insere(*db, "85YV5ZJ5D6RNUHVP", "ATESTADO_PDF", "ATESTADO_PDF", pdf_de("atestado"), Value{}, 1);
        insere(*db, "HG8M25LCDP6PRWXD", "RECEITA_PDF", "RECEITA_PDF", pdf_de("receita"), "ICP A3", 1);
        insere(*db, "G5BPFBAT39TXM5MK", "ENCAMINHAMENTO_PDF", "ENCAMINHAMENTO_PDF", pdf_de("guia"), Value{}, 1);
        insere(*db, "LDO5XK8P2MZQ7T4N", "LAUDO_PDF", "", Value{}, Value{}, 0);
        insere(*db, "fichaatendimento", "fichaatendimento_pdf", "", Value{}, Value{}, 0);
        insere(*db, "SD4N6V8B2C1X3Z5M", "FICHAATENDIMENTO_PDF", "", Value{}, Value{}, 0);
        insere(*db, "VZ0P1D2F3G4H5J6K", "ATESTADO_PDF", "ATESTADO_PDF", std::string(), "ICP A3", 2);
        insere(*db, "NL7PDF8Q9R1S2T3U", "RECEITA_PDF", "RECEITA_PDF", Value{}, Value{}, 2);
        mostra(f, true);
    }

    ~TelaAutentica() {
        LimiteTentativas::global().configura({});
        LimiteTentativas::global().esquece();
    }

    /// Types the protocol and presses "Autenticar"; gives the viewer when it was shown.
    TfrmAbre_PDF* autentica(const std::string& protocolo) {
        if (auto* v = s->procura<TfrmAbre_PDF>(); v && v->Showing()) evento("_f=frmAbre_PDF&_c=btnSair&_e=click");
        enviado.clear();
        evento("_f=frmAutenticar&_c=btnAutenticar&_e=click&edProtocolo=" + teste::url(protocolo));
        auto* v = s->procura<TfrmAbre_PDF>();
        return v && v->Showing() ? v : nullptr;
    }
};

TEST(Protocolo, NormalizaSoLetrasEDigitos) {
    struct Caso {
        std::string digitado;
        std::optional<std::string> esperado;
    } casos[] = {
        {"KU3SUJ5BENY5QHR4", "KU3SUJ5BENY5QHR4"},
        {"  ku3suj5beny5qhr4 \t", "KU3SUJ5BENY5QHR4"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"KU3SUJ5B ENY5QHR4", std::nullopt},
        {"../../etc/passwd", std::nullopt},
        {"..", std::nullopt},
        {"A/B", std::nullopt},
        {"A\\B", std::nullopt},
        {"KU3SUJ5BENY5QHR4.pdf", std::nullopt},
        {"X' OR '1'='1", std::nullopt},
        {"%2E%2E", std::nullopt},
        {std::string("AB\0CD", 5), std::nullopt},
        {"ÇÃO", std::nullopt},
        {std::string(100, 'A'), std::string(100, 'A')},
        {std::string(101, 'A'), std::nullopt},
    };
    for (const Caso& c : casos) EXPECT_EQ(NormalizaProtocolo(c.digitado), c.esperado) << c.digitado;
}

TEST(Protocolo, ResolveCadaOrigemEOsCasosSemDocumento) {
    TelaAutentica t;
    using S = DocumentoAssinado::Situacao;
    Conexao& c = modulo_principal(*t.s).dm().conexao;
    struct Caso {
        const char* protocolo;
        S situacao;
        bool assinado;
    } casos[] = {
        {"KU3SUJ5BENY5QHR4", S::Encontrado, true},    {"85YV5ZJ5D6RNUHVP", S::Encontrado, false},
        {"HG8M25LCDP6PRWXD", S::Encontrado, true},    {"G5BPFBAT39TXM5MK", S::Encontrado, false},
        {"ZZZZZZZZZZZZZZZZ", S::Desconhecido, false}, {"LDO5XK8P2MZQ7T4N", S::NaoResolvido, false},
        {"fichaatendimento", S::NaoResolvido, false}, {"SD4N6V8B2C1X3Z5M", S::SemDocumento, false},
        {"VZ0P1D2F3G4H5J6K", S::Encontrado, true},    {"NL7PDF8Q9R1S2T3U", S::SemDocumento, false},
    };
    for (const Caso& k : casos) {
        const DocumentoAssinado d = ResolveProtocolo(c, k.protocolo);
        EXPECT_EQ(d.situacao, k.situacao) << k.protocolo;
        EXPECT_EQ(d.assinado(), k.assinado) << k.protocolo;
    }
    EXPECT_EQ(ResolveProtocolo(c, "G5BPFBAT39TXM5MK").pdf, pdf_de("guia"));
    EXPECT_TRUE(ResolveProtocolo(c, "VZ0P1D2F3G4H5J6K").pdf.empty());
}

// What a stranger can type: only a known protocol, in any case and with blanks around it, shows
// a document; nothing else writes anything, inside the folder or outside it.
TEST(FormularioAutentica, TabelaDeProtocolosNadaEscritoForaDaPasta) {
    TelaAutentica t;
    struct Caso {
        std::string digitado;
        bool mostra;
    } casos[] = {
        {"KU3SUJ5BENY5QHR4", true},     {"  85yv5zj5d6rnuhvp  ", true},      {"ZZZZZZZZZZZZZZZZ", false},
        {"../KU3SUJ5BENY5QHR4", false}, {"KU3SUJ5BENY5QHR4/../../x", false}, {"/tmp/KU3SUJ5BENY5QHR4", false},
        {"..\\..\\x", false},           {"KU3SUJ5BENY5QHR4.pdf", false},     {"x' OR '1'='1", false},
        {std::string(400, 'A'), false},
    };
    for (const Caso& c : casos) {
        TfrmAbre_PDF* v = t.autentica(c.digitado);
        EXPECT_EQ(v != nullptr, c.mostra) << c.digitado;
        if (!c.mostra) {
            EXPECT_TRUE(t.mostrou(TfrmAutenticar::kNaoEncontrado)) << c.digitado;
        }
    }
    EXPECT_EQ(nomes_em(t.raiz), std::vector<std::string>{"PDF"});
    EXPECT_EQ(nomes_em(t.pasta), (std::vector<std::string>{"85YV5ZJ5D6RNUHVP.pdf", "KU3SUJ5BENY5QHR4_cert.pdf"}));
    EXPECT_EQ(le(t.pasta / "KU3SUJ5BENY5QHR4_cert.pdf"), pdf_de("ficha"));
}

TEST(FormularioAutentica, MostraACopiaDaSessaoComAvisoEAssinatura) {
    TelaAutentica t;
    TfrmAbre_PDF* v = t.autentica("G5BPFBAT39TXM5MK");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->pnAutenticando.Visible);
    EXPECT_NE(v->mmAviso.Text.find("Qualquer alteração pode ser caracterizada como fraude."), std::string::npos);
    EXPECT_EQ(v->lblAssinatura.Caption, "Documento sem assinatura digital.");
    // The frame shows the session's own copy, by a URL of the session.
    ASSERT_EQ(v->frPDF.URL.rfind("/sessao/arquivo/", 0), 0u) << v->frPDF.URL;
    const auto* pub = t.s->arquivo_publicado(v->frPDF.URL.substr(std::string("/sessao/arquivo/").size()));
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->caminho.parent_path(), t.s->pasta_cache());
    EXPECT_EQ(le(pub->caminho), pdf_de("guia"));
}

// The viewer tells the citizen who signed and what the check found, on the page itself and
// coloured by its meaning: a document signed with a certificate of a trusted authority, the same
// document when no authority is trusted, and a copy changed by one byte.
TEST(FormularioAutentica, MostraQuemAssinouEOVeredito) {
    TelaAutentica t;
    using teste::kDia;
    const teste::Certificado ac("AC TESTE", nullptr, {.de = -kDia, .ate = 365 * kDia, .autoridade = true});
    const teste::Certificado medica("DRA ANA PAULA FERREIRA LIMA:12345678900", &ac, {.uso = "critical,nonRepudiation"});
    const std::string pdf = teste::pdf_assinado(medica);
    std::string alterado = pdf;
    alterado[alterado.find("/Catalog") + 1] ^= 1;
    // The signed attendance sheet, and the prescription's PDF replaced by the altered copy.
    Params p;
    p.set("A", pdf);
    executa(*t.db, "UPDATE FICHAATENDIMENTO_PDF SET PDF_ARQUIVO = :A WHERE CD_PROTOCOLO = 'KU3SUJ5BENY5QHR4'", p);
    p.set("A", alterado);
    executa(*t.db, "UPDATE RECEITA_PDF SET PDF_ARQUIVO = :A WHERE CD_PROTOCOLO = 'HG8M25LCDP6PRWXD'", p);
    const fs::path pem = ac.grava(fs::path(t.bancos.pasta) / "ac.pem");
    struct Caso {
        const char* protocolo;
        bool confia;
        const char* classe;
        const char* veredito;
        bool com_nome;
    } casos[] = {
        {"KU3SUJ5BENY5QHR4", true, "assinatura-confirmada", "Assinatura digital válida: ", true},
        {"KU3SUJ5BENY5QHR4", false, "assinatura-nao-confirmada", "O documento não foi alterado ", true},
        {"HG8M25LCDP6PRWXD", true, "assinatura-alterada", "Assinatura digital inválida: ", false},
    };
    for (const Caso& c : casos) {
        define_certificados_confiaveis(c.confia ? pem : fs::path());
        const TfrmAbre_PDF* v = t.autentica(c.protocolo);
        ASSERT_NE(v, nullptr) << c.protocolo;
        const std::string& texto = v->lblAssinatura.Caption;
        EXPECT_EQ(texto.rfind(c.veredito, 0), 0u) << texto;
        EXPECT_EQ(texto.find("DRA ANA PAULA FERREIRA LIMA") != std::string::npos, c.com_nome) << texto;
        // The tax number in the certificate's name and the raw distinguished name stay off the page.
        EXPECT_EQ(t.enviado.find("12345678900"), std::string::npos);
        EXPECT_EQ(t.enviado.find("CN="), std::string::npos);
        EXPECT_NE(t.enviado.find(std::string("class=\"rotulo negrito ") + c.classe + "\">" + texto + "</span>"),
                  std::string::npos)
            << c.classe;
    }
    define_certificados_confiaveis({});
}

// Unknown origin, no document row, a null and an empty PDF each say why nothing is shown, and
// write nothing.
TEST(FormularioAutentica, FalhasSilenciosasMostramMensagem) {
    TelaAutentica t;
    struct Caso {
        const char* protocolo;
        const char* mensagem;
    } casos[] = {
        {"LDO5XK8P2MZQ7T4N", TfrmAutenticar::kNaoResolvido}, {"FICHAATENDIMENTO", TfrmAutenticar::kNaoEncontrado},
        {"SD4N6V8B2C1X3Z5M", TfrmAutenticar::kSemArquivo},   {"NL7PDF8Q9R1S2T3U", TfrmAutenticar::kSemArquivo},
        {"VZ0P1D2F3G4H5J6K", TfrmAutenticar::kSemArquivo},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(t.autentica(c.protocolo), nullptr) << c.protocolo;
        EXPECT_TRUE(t.mostrou(c.mensagem)) << c.protocolo;
    }
    EXPECT_TRUE(nomes_em(t.pasta).empty());
}

// An unsigned document is stored under ".pdf"; once signed, the next authentication writes and
// shows "_cert.pdf", and the first file stays as it was.
TEST(FormularioAutentica, AssinadoDepoisGravaOutroArquivo) {
    TelaAutentica t;
    ASSERT_NE(t.autentica("85YV5ZJ5D6RNUHVP"), nullptr);
    Params p;
    p.set("A", pdf_de("atestado assinado"));
    executa(*t.db,
            "UPDATE ATESTADO_PDF SET PDF_ARQUIVO = :A, PDF_CERTIFICADO = 'ICP A3' "
            "WHERE CD_PROTOCOLO = '85YV5ZJ5D6RNUHVP'",
            p);
    ASSERT_NE(t.autentica("85YV5ZJ5D6RNUHVP"), nullptr);
    EXPECT_EQ(le(t.pasta / "85YV5ZJ5D6RNUHVP.pdf"), pdf_de("atestado"));
    EXPECT_EQ(le(t.pasta / "85YV5ZJ5D6RNUHVP_cert.pdf"), pdf_de("atestado assinado"));
}

TEST(FormularioAutentica, PastaQueNaoPodeSerCriadaNaoDeixaNada) {
    TelaAutentica t;
    std::ofstream(t.raiz / "arquivo") << "x";
    define_pasta_pdf(t.raiz / "arquivo" / "PDF");
    EXPECT_EQ(t.autentica("KU3SUJ5BENY5QHR4"), nullptr);
    EXPECT_TRUE(t.mostrou(TfrmAutenticar::kFalhaArquivo));
    EXPECT_EQ(nomes_em(t.raiz), std::vector<std::string>{"arquivo"});
}

// A launch with the screen key and a protocol: the form opens filled in and shows the document
// without a click.
TEST(FormularioAutentica, LancamentoComProtocoloAutenticaSemClique) {
    teste::TelaConsulta t;
    insere(*t.db, "KU3SUJ5BENY5QHR4", "FICHAATENDIMENTO_PDF", "FICHAATENDIMENTO_PDF", pdf_de("ficha"), Value{}, 1);
    define_pasta_pdf(fs::path(t.bancos.pasta) / "PDF");
    auto& f = t.s->instancia<TfrmAutenticar>();
    f.Tag = 1;
    f.edProtocolo.Text = "KU3SUJ5BENY5QHR4";
    t.mostra(f, true);
    auto* v = t.s->procura<TfrmAbre_PDF>();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->Showing());
    EXPECT_EQ(f.lblTamanho.Caption, "16");
    EXPECT_TRUE(fs::exists(fs::path(t.bancos.pasta) / "PDF" / "KU3SUJ5BENY5QHR4.pdf"));
}

// Walking the protocols meets the same guessing limit as the identification: wrong protocols
// (bad characters included, a blank field not) count per session and per client address, a
// protocol that exists starts the session's count again, and once refused even a right protocol
// shows nothing until the refusal ends.
TEST(FormularioAutentica, ProtocolosErradosContamNoLimiteDeTentativas) {
    TelaAutentica t;
    using namespace std::chrono_literals;
    // No waits near the address's limit: this test is about what is counted and refused.
    LimiteTentativas::global().configura(
        {.por_sessao = 5, .por_endereco = 12, .por_chave = 10, .bloqueio = 3s, .espera_por_falha = 0ms});
    const std::string recusa = LimiteTentativas::global().mensagem();
    // Three sessions over the same databases: A and B from one address, C from another.
    struct Tela {
        std::shared_ptr<Sessao> s;
        ui::Pagina* pg;
    };
    std::vector<Tela> telas;
    for (const char* endereco : {"10.0.0.1", "10.0.0.1", "10.0.0.2"}) {
        Tela k{t.sessoes.cria(), nullptr};
        k.s->define_endereco_cliente(endereco);
        TuMM& mm = modulo_principal(*k.s);
        mm.CAM_BANCO = t.bancos.principal;
        mm.CAM_LOG = t.bancos.log;
        mm.CAM_FOTOS = t.bancos.fotos;
        k.pg = &k.s->instancia<ui::Pagina>();
        auto& f = k.s->instancia<TfrmAutenticar>();
        k.pg->executa([&f] { f.ShowModal(); });
        telas.push_back(k);
    }
    auto tenta = [&](int sessao, const std::string& protocolo) -> std::string {
        Tela& k = telas[static_cast<size_t>(sessao)];
        if (auto* v = k.s->procura<TfrmAbre_PDF>(); v && v->Showing())
            teste::envia_evento(*k.pg, *k.s, "_f=frmAbre_PDF&_c=btnSair&_e=click");
        const std::string html =
            teste::envia_evento(*k.pg, *k.s,
                                "_f=frmAutenticar&_c=btnAutenticar&_e=click&edProtocolo=" + teste::url(protocolo))
                .corpo;
        if (auto* v = k.s->procura<TfrmAbre_PDF>(); v && v->Showing()) return "mostra";
        if (html.find(recusa) != std::string::npos) return "recusa";
        if (html.find(TfrmAutenticar::kNaoEncontrado) != std::string::npos) return "não encontrado";
        return html;
    };
    enum { A, B, C };
    struct Passo {
        int sessao;
        std::string protocolo, esperado;
    } passos[] = {
        {A, "ZZZZZZZZZZZZZZZZ", "não encontrado"},
        {A, "../KU3SUJ5BENY5QHR4", "não encontrado"},
        {A, "   ", "não encontrado"},  // blank: not counted
        {A, "YYYYYYYYYYYYYYYY", "não encontrado"},
        {A, "XXXXXXXXXXXXXXXX", "não encontrado"},  // A's 4th: under the limit
        {A, "ku3suj5beny5qhr4", "mostra"},          // found: A's count starts again
        {A, "WWWWWWWWWWWWWWWW", "não encontrado"},
        {A, "VVVVVVVVVVVVVVVV", "não encontrado"},
        {A, "UUUUUUUUUUUUUUUU", "não encontrado"},
        {A, "TTTTTTTTTTTTTTTT", "não encontrado"},
        {A, "SSSSSSSSSSSSSSSS", "não encontrado"},  // 5th since the success: at the limit
        {A, "KU3SUJ5BENY5QHR4", "recusa"},          // refused before any look-up
        {B, "KU3SUJ5BENY5QHR4", "mostra"},          // another session of the address (9 failures)
        {B, "RRRRRRRRRRRRRRRR", "não encontrado"},
        {B, "QQQQQQQQQQQQQQQQ", "não encontrado"},
        {B, "PPPPPPPPPPPPPPPP", "não encontrado"},  // the address's 12th failure
        {B, "KU3SUJ5BENY5QHR4", "recusa"},
        {C, "85YV5ZJ5D6RNUHVP", "mostra"},  // another address
    };
    for (const Passo& p : passos) EXPECT_EQ(tenta(p.sessao, p.protocolo), p.esperado) << p.sessao << " " << p.protocolo;
    // The refusal ends after its time; no wrong protocol wrote a file.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(tenta(A, "KU3SUJ5BENY5QHR4"), "mostra");
    EXPECT_EQ(nomes_em(t.pasta), (std::vector<std::string>{"85YV5ZJ5D6RNUHVP.pdf", "KU3SUJ5BENY5QHR4_cert.pdf"}));
}

TEST(FormularioAutentica, TamanhoVermelhoAte15VerdeDe16) {
    TelaAutentica t;
    for (const auto& [texto, classe] :
         {std::pair{"KU3SUJ5BENY5QHR", "tamanho-curto"}, {"KU3SUJ5BENY5QHR4", "tamanho-ok"}}) {
        t.evento(std::string("_f=frmAutenticar&_c=edProtocolo&_e=change&edProtocolo=") + texto);
        EXPECT_EQ(t.f.lblTamanho.Caption, std::to_string(std::string(texto).size()));
        EXPECT_EQ(t.f.lblTamanho.classes, std::vector<std::string>{classe});
    }
}

// Twenty sessions asking at once for the same missing file: one complete file, nothing else left
// in the folder, and every caller reads the whole document.
TEST(PastaPDF, VinteGravacoesSimultaneasDeixamUmArquivoCompleto) {
    const fs::path pasta = fs::path(::testing::TempDir()) / ("pdf-concorrente-" + std::to_string(::getpid()));
    fs::remove_all(pasta);
    std::string pdf = pdf_de(std::string(4 << 20, 'x'));
    std::vector<std::string> lidos(20);
    std::vector<std::thread> ts;
    for (int i = 0; i < 20; ++i)
        ts.emplace_back([&, i] {
            if (auto p = GravaPDFSeAusente(pasta, "KU3SUJ5BENY5QHR4_cert.pdf", pdf)) lidos[i] = le(*p);
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(nomes_em(pasta), std::vector<std::string>{"KU3SUJ5BENY5QHR4_cert.pdf"});
    for (const auto& l : lidos) EXPECT_TRUE(l == pdf);
    // An empty document is never written.
    EXPECT_FALSE(GravaPDFSeAusente(pasta, "VAZIO.pdf", ""));
    EXPECT_FALSE(fs::exists(pasta / "VAZIO.pdf"));
    fs::remove_all(pasta);
}

}  // namespace
}  // namespace ondaria
