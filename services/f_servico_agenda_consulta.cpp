#include "services/f_servico_agenda_consulta.hpp"

#include "data/u_mensagens.hpp"
#include "data/u_trata_erros.hpp"
#include "http/sessoes.hpp"
#include "services/f_identificacao.hpp"
#include "services/f_impressao.hpp"
#include "services/f_relatorios.hpp"
#include "services/u_dm_comprovante_agendamento.hpp"
#include "services/u_dm_ondaria.hpp"
#include "sessao/MainModule.hpp"
#include "ui/pagina.hpp"

namespace ondaria {

namespace {

// An option carries its position among the items; the codes stay here with the items, and a
// vacancy, which no code of its own tells apart from the others of its type, is found the same way.
void preenche(ui::ComboBox& cb, std::vector<ItemLista>& guardados, std::vector<ItemLista> itens) {
    guardados = std::move(itens);
    cb.Clear();
    for (size_t i = 0; i < guardados.size(); ++i) cb.Items.push_back({std::to_string(i), guardados[i].texto});
}

void esvazia(ui::ComboBox& cb, std::vector<ItemLista>& guardados) {
    guardados.clear();
    cb.Clear();
}

std::optional<ItemLista> escolhido(const ui::ComboBox& cb, const std::vector<ItemLista>& guardados) {
    const int i = cb.ItemIndex();
    if (i < 0 || static_cast<size_t>(i) >= guardados.size()) return std::nullopt;
    return guardados[static_cast<size_t>(i)];
}

/// An item that stands for a real choice ("Escolha" carries no code).
bool tem_codigo(const std::optional<ItemLista>& item) {
    return item && !item->valor.is_null();
}

/// The codes of the choices above a list, as its origin is kept.
std::string origem(std::initializer_list<const std::optional<ItemLista>*> itens) {
    std::string r;
    for (const auto* item : itens) r += (*item)->valor.as_string() + '\x1F';
    return r;
}

}  // namespace

TfrmServico_Agenda_Consultas::TfrmServico_Agenda_Consultas(Sessao& sessao)
    : ui::Formulario(sessao, "frmServico_Agenda_Consultas", ".: Agendamento de Consultas") {
    cbEspecialidade.OnChange = [this] { cbEspecialidadeCloseUp(); };
    cbUnidade.OnChange = [this] { cbUnidadeCloseUp(); };
    cbProfissional.OnChange = [this] { cbProfissionalCloseUp(); };
    pnBotoes.Layout = "row";
    btnAgendar.OnClick = [this] { return btnAgendarClick(); };
    btnSair.OnClick = [this] { btnSairClick(); };
    btnLayout.Visible = false;
    btnLayout.OnClick = [this] { return btnLayoutClick(); };

    pnHistorico.Visible = false;
    pgcHistorico.Pages.front()->Closable = false;
    pgcHistorico.ActivePage = 0;
    dbgLista.Hint = "Seus agendamentos";
    // On a phone each appointment is a card; a tap (a double click elsewhere) reprints its receipt.
    dbgLista.Cartoes = true;
    dbgLista.OnDblClick = [this] { dbgListaDblClick(); };
    dbgLista.DataSource = &cdsHistorico;
    dbgLista.Columns = {{"DATA", "Data"},
                        {"HORA", "Horário"},
                        {"UNIDADE", "Local"},
                        {"ESPECIFICACAO", "Especialidade"},
                        {"MEDICO", "Profissional"}};
    // Times are shown as the citizen reads them, without seconds.
    dbgLista.OnDrawCell = [](const ui::Grade::Coluna& c, int, ui::Grade::Celula& cel) {
        if (c.campo == "HORA" && cel.texto.size() > 5) cel.texto.resize(5);
    };
    OnShow = [this] { UniFormShow(); };
}

TdmOndaria& TfrmServico_Agenda_Consultas::dmOndaria() {
    return sessao().instancia<TdmOndaria>();
}

void TfrmServico_Agenda_Consultas::UniFormShow() {
    Tdm& dm = modulo_principal(sessao()).dm();
    Flag_Agenda_FA = LeFlagAgendaFA(dm);
    btnLayout.Visible = PodeGerenciarLayouts(sessao());
    CarregaHistorico();
    preenche(cbEspecialidade, m_especialidades, ListaEspecialidades(dm));
    cbEspecialidade.Value = "0";  // "Escolha"
    esvazia(cbUnidade, m_unidades);
    esvazia(cbProfissional, m_profissionais);
    esvazia(cbVaga, m_vagas);
    // The page draws the form before the message boxes of the same request, so the notice
    // below already comes after the form is on screen.
    UniFormAfterShow();
}

void TfrmServico_Agenda_Consultas::UniFormAfterShow() {
    if (auto r = AvisoSemVagas(m_especialidades); !r.ok()) Exibe(r);
}

void TfrmServico_Agenda_Consultas::cbEspecialidadeCloseUp() {
    const auto especialidade = escolhido(cbEspecialidade, m_especialidades);
    // "Escolha" leaves the lists below as they are.
    if (!tem_codigo(especialidade)) return;
    preenche(cbUnidade, m_unidades, ListaUnidades(modulo_principal(sessao()).dm(), especialidade->valor.as_string()));
    m_origem_unidades = origem({&especialidade});
    esvazia(cbProfissional, m_profissionais);
    esvazia(cbVaga, m_vagas);
}

void TfrmServico_Agenda_Consultas::cbUnidadeCloseUp() {
    const EscolhaAgenda e = Escolha();
    esvazia(cbVaga, m_vagas);
    if (!tem_codigo(e.especialidade) || !tem_codigo(e.unidade)) {
        esvazia(cbProfissional, m_profissionais);
        return;
    }
    preenche(cbProfissional, m_profissionais,
             ListaProfissionais(modulo_principal(sessao()).dm(), e.especialidade->valor.as_string(),
                                e.unidade->valor.as_int()));
    m_origem_profissionais = origem({&e.especialidade, &e.unidade});
}

void TfrmServico_Agenda_Consultas::cbProfissionalCloseUp() {
    const EscolhaAgenda e = Escolha();
    if (!tem_codigo(e.especialidade) || !tem_codigo(e.unidade) || !tem_codigo(e.profissional)) {
        esvazia(cbVaga, m_vagas);
        return;
    }
    preenche(cbVaga, m_vagas,
             ListaVagas(modulo_principal(sessao()).dm(), e.especialidade->valor.as_string(), e.unidade->valor.as_int(),
                        e.profissional->valor.as_string()));
    m_origem_vagas = origem({&e.especialidade, &e.unidade, &e.profissional});
}

EscolhaAgenda TfrmServico_Agenda_Consultas::Escolha() const {
    // A list's choice stands only under the choices the list was built for: a choice above it
    // posted without its change event leaves the lists below unchosen, as a change would.
    EscolhaAgenda e;
    e.especialidade = escolhido(cbEspecialidade, m_especialidades);
    if (!tem_codigo(e.especialidade)) return e;
    if (origem({&e.especialidade}) == m_origem_unidades) e.unidade = escolhido(cbUnidade, m_unidades);
    if (!tem_codigo(e.unidade)) return e;
    if (origem({&e.especialidade, &e.unidade}) == m_origem_profissionais)
        e.profissional = escolhido(cbProfissional, m_profissionais);
    if (!tem_codigo(e.profissional)) return e;
    if (origem({&e.especialidade, &e.unidade, &e.profissional}) == m_origem_vagas) e.vaga = escolhido(cbVaga, m_vagas);
    return e;
}

void TfrmServico_Agenda_Consultas::Exibe(const ResultadoAgenda& r) {
    if (!r.exibida && !r.texto.empty()) Mensagem(r.texto, r.tipo);
    if (!r.foco.empty())
        if (ui::Controle* c = procura(r.foco)) c->SetFocus();
}

ui::Tarefa TfrmServico_Agenda_Consultas::btnAgendarClick() {
    TdmOndaria& dmo = dmOndaria();
    const EscolhaAgenda e = Escolha();

    if (ResultadoAgenda r = ConfereAgendamento(dmo, e, cdsAgenda); !r.ok()) {
        if (r.tipo != mtAjuda) {
            Exibe(r);
            co_return;
        }
        // Nobody identified: the citizen may identify now and press "Agendar" again.
        ui::MensagemConfirma identifica(r.texto);
        if (co_await identifica == mrYes) sessao().instancia<TfrmServico_Identificacao>().ShowModal();
        co_return;
    }

    if (ResultadoAgenda r = PreparaAgendamento(dmo, e); !r.ok()) {
        Exibe(r);
        co_return;
    }
    // Nothing is saved unless the citizen confirms; the prepared row goes with the next booking's fresh set.
    ui::MensagemConfirma confirma(PerguntaConfirmacao(e));
    if (co_await confirma != mrYes) co_return;

    const ResultadoGravacao g = GravaAgendamento(dmo, e, Flag_Agenda_FA);
    if (!g.mensagem.ok()) {
        Exibe(g.mensagem);
        co_return;
    }
    ui::MensagemConfirma comprovante(kPerguntaComprovante);
    if (co_await comprovante == mrYes) {
        // The appointment is saved whatever happens to its receipt.
        try {
            CarregaUnidadeComprovante(modulo_principal(sessao()).dm(), modulo_principal(sessao()).dm().cdsUA,
                                      e.unidade->valor.as_int());
            ImprimeComprovante(std::to_string(g.cd_agenda));
        } catch (const std::exception& ex) {
            MostraErro(ex);
        }
        // The booking goes on when the citizen leaves the receipt's preview.
        if (auto* previa = sessao().procura<TfrmImpressao>(); previa && previa->exibicao() == ui::Exibicao::Modal)
            co_await ui::EsperaFechar{*previa};
    }

    // A sheet that could not be opened leaves the appointment booked: its failure follows the success.
    Exibe(ConcluiAgendamento(dmo, g.ficha));
    LimpaEscolhas();
}

void TfrmServico_Agenda_Consultas::ImprimeComprovante(const std::string& cd_agenda) {
    TdmiComprovante& c = sessao().instancia<TdmiComprovante>();
    c.CD_AGENDA = cd_agenda;
    c.ImprimirConsulta();
}

void TfrmServico_Agenda_Consultas::dbgListaDblClick() {
    if (!cdsHistorico.active() || cdsHistorico.is_empty()) return;
    const int64_t cd_agenda = cdsHistorico.field_by_name("CD_AGENDA").as_int();
    Tdm& dm = modulo_principal(sessao()).dm();
    try {
        // The row came from the citizen's own history; its unit is read with it for the receipt.
        const std::optional<int64_t> unidade = UnidadeDoAgendamento(dm, cd_agenda, dmOndaria().Matricula);
        if (!unidade) return;
        CarregaUnidadeComprovante(dm, dm.cdsUA, *unidade);
        ImprimeComprovante(std::to_string(cd_agenda));
    } catch (const std::exception& ex) {
        MostraErro(ex);
    }
}

void TfrmServico_Agenda_Consultas::LimpaEscolhas() {
    cbEspecialidade.Value.clear();
    esvazia(cbUnidade, m_unidades);
    esvazia(cbProfissional, m_profissionais);
    esvazia(cbVaga, m_vagas);
    cbEspecialidade.SetFocus();
    CarregaHistorico();
}

void TfrmServico_Agenda_Consultas::CarregaHistorico() {
    pnHistorico.Visible =
        ondaria::CarregaHistorico(modulo_principal(sessao()).dm(), dmOndaria().Matricula, cdsHistorico);
}

ui::Tarefa TfrmServico_Agenda_Consultas::btnLayoutClick() {
    TdmiComprovante& c = sessao().instancia<TdmiComprovante>();
    return AbreGerenciadorLayout(sessao(), "dmiComprovante", TdmiComprovante::kOrigem, "Comprovante de Agendamento",
                                 c.ppReport2, c.ppReport2);
}

void TfrmServico_Agenda_Consultas::btnSairClick() {
    Close();
}

}  // namespace ondaria
