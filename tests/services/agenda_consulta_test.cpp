// The appointment form driven as the browser drives it: list choices, "Agendar" and the answers
// to its questions, on a real embedded database.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/valor.hpp"
#include "http/sessoes.hpp"
#include "services/f_impressao.hpp"
#include "services/f_servico_agenda_consulta.hpp"
#include "services/u_dm_ondaria.hpp"
#include "sessao/MainModule.hpp"
#include "tests/services/agenda_cenario.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

using teste::dia;
using teste::escalar;

const std::string kIdentificacao = "Para agendar será necessário se identificar!<br>Deseja continuar?";
const std::string kSucesso = "Agendamento realizado com sucesso!";

/// A session over fresh test databases (or over another session's) with the appointment form on its page.
struct Tela {
    std::unique_ptr<teste::BancosTeste> proprios;
    const teste::BancosTeste& bancos;
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/agenda-form"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    std::unique_ptr<fb::Attachment> db;
    TfrmServico_Agenda_Consultas* f = nullptr;
    /// Every question and message box the page was sent, in order.
    std::string enviado;

    explicit Tela(const std::string& matricula, const Tela* outra = nullptr)
        : proprios(outra ? nullptr : std::make_unique<teste::BancosTeste>()),
          bancos(outra ? outra->bancos : *proprios) {
        TuMM& mm = modulo_principal(*s);
        mm.CAM_BANCO = bancos.principal;
        mm.CAM_LOG = bancos.log;
        mm.CAM_FOTOS = bancos.fotos;
        mm._REL = std::make_unique<TReportClass>(s->pasta_cache().string(), mm.dm());
        mm._REL->EntregaDocumento = [this](const std::filesystem::path& pdf, TppReport& r) {
            TfrmImpressao::Entrega(*s, pdf, r);
        };
        db = bancos.abre_principal();
        if (!outra) {
            teste::semeia_cenario(*db);
            teste::insere_bloco(*db, {.data = dia(10)});
        }
        s->instancia<TdmOndaria>().Matricula = matricula;
        f = &s->instancia<TfrmServico_Agenda_Consultas>();
        pg.executa([this] { f->ShowPagina(); });
        pg.documento();
    }

    std::string evento(const std::string& corpo) {
        std::string html = teste::envia_evento(pg, *s, corpo).corpo;
        enviado += html;
        return html;
    }
    std::string escolhe(const std::string& lista, const std::string& valor) {
        return evento("_f=frmServico_Agenda_Consultas&_c=" + lista + "&_e=change&" + lista + "=" + valor);
    }
    /// The post that answers the question the page shows (its token is in the answer buttons).
    static std::string corpo_resposta(const std::string& html, int resposta) {
        const auto p = html.rfind("&quot;_k&quot;:&quot;");
        if (p == std::string::npos) return {};
        const auto ini = p + 21;
        return "_e=resposta&_k=" + html.substr(ini, html.find("&quot;", ini) - ini) + "&_r=" + std::to_string(resposta);
    }
    std::string responde(const std::string& html, int resposta) {
        const std::string corpo = corpo_resposta(html, resposta);
        return corpo.empty() ? std::string() : evento(corpo);
    }
    /// Chooses the only free place of the scenario in the three lists.
    void escolhe_vaga() {
        escolhe("cbEspecialidade", "1");
        escolhe("cbUnidade", "0");
        escolhe("cbProfissional", "0");
    }
    int64_t agendamentos() { return escalar(*db, "SELECT COUNT(*) FROM AGENDA").as_int(); }
};

// Each run chooses the only free place and presses "Agendar", answering the questions in turn.
TEST(FormularioAgenda, AgendarPerguntaConfirmaEGrava) {
    const std::string confirmacao = "Confirma agendamento de consulta em UBS CENTRO com DRA ANA (CLINICO GERAL) para " +
                                    format_date(dia(10)) + " às 08:00";
    struct Caso {
        std::string nome, matricula;
        std::vector<int> respostas;
        std::vector<std::string> perguntas;
        int64_t agendamentos;
        bool identificacao_aberta;
    };
    const Caso casos[] = {
        {"ninguém identificado, sim", "", {mrYes}, {kIdentificacao}, 0, true},
        {"ninguém identificado, não", "", {mrNo}, {kIdentificacao}, 0, false},
        {"confirmação não", "100", {mrNo}, {confirmacao}, 0, false},
        {"confirmação e comprovante sim", "100", {mrYes, mrYes}, {confirmacao, kPerguntaComprovante}, 1, false},
        {"comprovante não", "100", {mrYes, mrNo}, {confirmacao, kPerguntaComprovante}, 1, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Tela t(c.matricula);
        TfrmServico_Agenda_Consultas& f = *t.f;
        ASSERT_EQ(f.cbEspecialidade.Items.size(), 2u);
        EXPECT_EQ(f.cbEspecialidade.Items[0].texto, "Escolha");
        EXPECT_EQ(f.cbEspecialidade.Selecionado()->texto, "Escolha");
        EXPECT_EQ(f.Flag_Agenda_FA, "S");
        EXPECT_FALSE(f.pnHistorico.Visible);

        t.escolhe("cbEspecialidade", "1");
        ASSERT_EQ(f.cbUnidade.Items.size(), 1u);
        EXPECT_EQ(f.cbUnidade.Items[0].texto, "UBS CENTRO");
        t.escolhe("cbUnidade", "0");
        ASSERT_EQ(f.cbProfissional.Items.size(), 1u);
        t.escolhe("cbProfissional", "0");
        ASSERT_EQ(f.cbVaga.Items.size(), 1u);
        EXPECT_EQ(f.cbVaga.Items[0].texto, format_date(dia(10)) + " - 08:00:00 - PRIMEIRA VEZ");

        std::string html = t.evento("_f=frmServico_Agenda_Consultas&_c=btnAgendar&_e=click&cbVaga=0");
        for (size_t i = 0; i < c.respostas.size(); ++i) {
            ASSERT_TRUE(t.pg.aguardando_resposta()) << i;
            EXPECT_NE(html.find(c.perguntas[i]), std::string::npos) << c.perguntas[i] << "\n" << html;
            html = t.responde(html, c.respostas[i]);
        }
        EXPECT_FALSE(t.pg.aguardando_resposta());

        // The receipt, when asked for, reaches the preview as a PDF of the session; the booking
        // goes on when the citizen leaves the preview.
        auto* previa = t.s->procura<TfrmImpressao>();
        const bool com_comprovante = c.respostas.size() > 1 && c.respostas[1] == mrYes;
        EXPECT_EQ(previa && previa->Showing(), com_comprovante);
        if (com_comprovante && previa) {
            EXPECT_TRUE(std::filesystem::exists(previa->Arquivo));
            EXPECT_NE(previa->Arquivo.find("Comprovante_agenda_consulta-"), std::string::npos);
            EXPECT_EQ(t.enviado.find(kSucesso), std::string::npos);
            html = t.evento("_f=frmImpressao&_c=btnSair&_e=click");
            EXPECT_FALSE(previa->Showing());
        }

        EXPECT_EQ(t.agendamentos(), c.agendamentos);
        const bool modal = !t.pg.modais().empty() && t.pg.modais().back()->Name() == "frmServico_Identificacao";
        EXPECT_EQ(modal, c.identificacao_aberta);
        EXPECT_EQ(t.enviado.find(kSucesso) != std::string::npos, c.agendamentos == 1);
        if (c.agendamentos == 0) {
            // Nothing booked: the choices stay for another try.
            EXPECT_EQ(f.cbVaga.Value, "0");
            continue;
        }
        // Booked with its attendance sheet, the form reset and the history showing the appointment.
        EXPECT_EQ(escalar(*t.db, "SELECT NMATRICULA || FLG_REALIZOU || NFICHA FROM AGENDA").as_string(), "100S1");
        EXPECT_EQ(f.cbEspecialidade.Value, "");
        EXPECT_EQ(f.cbEspecialidade.Items.size(), 2u);
        EXPECT_TRUE(f.cbUnidade.Items.empty() && f.cbProfissional.Items.empty() && f.cbVaga.Items.empty());
        EXPECT_TRUE(f.pnHistorico.Visible);
        EXPECT_NE(html.find("UBS CENTRO"), std::string::npos);
    }
}

// A speciality posted without its change event keeps the lists below built for the other one:
// "Agendar" takes none of their choices, and nothing is asked or booked.
TEST(FormularioAgenda, EspecialidadeTrocadaSemEventoNaoAgenda) {
    Tela t("100");
    teste::insere_bloco(*t.db, {.unidade = 2, .medico = "0000002", .espec = "002", .data = dia(10)});
    t.pg.executa([&] { t.f->UniFormShow(); });
    ASSERT_EQ(t.f->cbEspecialidade.Items.size(), 3u);
    t.escolhe("cbEspecialidade", "1");
    t.escolhe("cbUnidade", "0");
    t.escolhe("cbProfissional", "0");
    ASSERT_EQ(t.f->cbVaga.Items.size(), 1u);

    const std::string html = t.evento(
        "_f=frmServico_Agenda_Consultas&_c=btnAgendar&_e=click&cbEspecialidade=2&cbUnidade=0&cbProfissional=0&"
        "cbVaga=0");
    EXPECT_NE(html.find("Informe a unidade de saúde desejada!"), std::string::npos) << html;
    EXPECT_FALSE(t.pg.aguardando_resposta());
    EXPECT_EQ(t.agendamentos(), 0);
}

// A desk holds the day's schedule block while the citizen confirms: the save gives up in time and
// says so. A post the network repeats (its first answer lost) is answered as the first one was, and
// the booking it confirmed is neither made twice nor left without its receipt question.
TEST(FormularioAgenda, DiaPresoAvisaEPostRepetidoTemAMesmaResposta) {
    const std::string em_uso = "A agenda do dia selecionado está em uso em outro atendimento!";
    Tela t("100");
    t.s->instancia<TdmOndaria>().EsperaTravas = std::chrono::seconds(1);
    t.escolhe_vaga();
    std::string html = t.evento("_f=frmServico_Agenda_Consultas&_c=btnAgendar&_e=click&cbVaga=0&_s=1");
    ASSERT_TRUE(t.pg.aguardando_resposta());

    TGlobaisSessao g = t.bancos.globais();
    {
        Tdm balcao(g);
        balcao.conexao.start_transaction();
        balcao.conexao.execute("UPDATE AGENDA_VAGAS SET QTD_VAGAS = QTD_VAGAS");
        const std::string sim = Tela::corpo_resposta(html, mrYes) + "&_s=2";
        html = t.evento(sim);
        EXPECT_NE(html.find(em_uso), std::string::npos) << html;
        EXPECT_EQ(html.find(kPerguntaComprovante), std::string::npos);
        EXPECT_FALSE(t.pg.aguardando_resposta());
        EXPECT_EQ(t.evento(sim), html);
        balcao.conexao.rollback();
    }
    EXPECT_EQ(t.agendamentos(), 0);
    EXPECT_EQ(t.f->cbVaga.Value, "0");

    html = t.evento("_f=frmServico_Agenda_Consultas&_c=btnAgendar&_e=click&cbVaga=0&_s=3");
    const std::string sim = Tela::corpo_resposta(html, mrYes) + "&_s=4";
    html = t.evento(sim);
    ASSERT_NE(html.find(kPerguntaComprovante), std::string::npos) << html;
    EXPECT_EQ(t.evento(sim), html);
    EXPECT_TRUE(t.pg.aguardando_resposta());
    EXPECT_EQ(t.agendamentos(), 1);
    html = t.evento(Tela::corpo_resposta(html, mrNo) + "&_s=5");
    EXPECT_NE(html.find(kSucesso), std::string::npos) << html;
    // A new event with a number of its own runs as usual; posted again, it does not run a second
    // time (a second run would make a message box of its own, under another id).
    const std::string agendar = "_f=frmServico_Agenda_Consultas&_c=btnAgendar&_e=click&_s=6";
    html = t.evento(agendar);
    EXPECT_NE(html.find("Informe a especialidade desejada!"), std::string::npos) << html;
    EXPECT_EQ(t.evento(agendar), html);
}

// The same citizen in two sessions, both at the confirmation of the same place: the first "Sim"
// books it, the second is refused with the booking rule's message and books nothing.
TEST(FormularioAgenda, MesmoCidadaoEmDuasSessoesAgendaUmaVez) {
    Tela a("100");
    Tela b("100", &a);
    std::string pergunta[2];
    Tela* telas[] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        telas[i]->escolhe_vaga();
        pergunta[i] = telas[i]->evento("_f=frmServico_Agenda_Consultas&_c=btnAgendar&_e=click&cbVaga=0");
        ASSERT_TRUE(telas[i]->pg.aguardando_resposta()) << pergunta[i];
    }
    const std::string primeira = a.responde(pergunta[0], mrYes);
    EXPECT_NE(primeira.find(kPerguntaComprovante), std::string::npos) << primeira;
    const std::string segunda = b.responde(pergunta[1], mrYes);
    EXPECT_NE(segunda.find("Você já está agendado no mesmo dia e especialidade."), std::string::npos) << segunda;
    EXPECT_EQ(segunda.find(kPerguntaComprovante), std::string::npos);
    EXPECT_EQ(segunda.find("Ocorreram Problemas"), std::string::npos);
    EXPECT_EQ(escalar(*a.db, "SELECT COUNT(*) FROM AGENDA WHERE NMATRICULA = 100").as_int(), 1);
}

}  // namespace
}  // namespace ondaria
