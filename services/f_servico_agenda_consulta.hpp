#pragma once
// Appointment booking: the free places that the health units publish for the internet, chosen
// through four cascading lists (speciality, unit, professional, block), the booking of the chosen
// block for the identified citizen, and the citizen's own coming appointments.

#include <optional>
#include <string>
#include <vector>

#include "data/u_UniClientDataSet.hpp"
#include "services/u_agenda_regras.hpp"
#include "ui/ui.hpp"

namespace ondaria {

class TdmOndaria;

class TfrmServico_Agenda_Consultas : public ui::Formulario {
public:
    explicit TfrmServico_Agenda_Consultas(Sessao& sessao);

    ui::Painel pnPesquisa{this, "pnPesquisa", "Pesquisa de Vaga / Agendamento de Consultas"};
    ui::ComboBox cbEspecialidade{&pnPesquisa, "cbEspecialidade", "Especialidade"};
    ui::ComboBox cbUnidade{&pnPesquisa, "cbUnidade", "Local de Atendimento"};
    ui::ComboBox cbProfissional{&pnPesquisa, "cbProfissional", "Profissional"};
    ui::ComboBox cbVaga{&pnPesquisa, "cbVaga", "Vaga"};
    ui::Painel pnBotoes{&pnPesquisa, "pnBotoes"};
    ui::Botao btnAgendar{&pnBotoes, "btnAgendar", "Agendar"};
    ui::Botao btnSair{&pnBotoes, "btnSair", "Fechar"};
    /// The receipt's stored layouts (operators only).
    ui::Botao btnLayout{&pnBotoes, "btnLayout", "Layout"};

    ui::Painel pnHistorico{this, "pnHistorico"};
    ui::Abas pgcHistorico{&pnHistorico, "pgcHistorico"};
    ui::Painel& tsHistorico = *pgcHistorico.adiciona("tsHistorico", "  Seus agendamentos  ", nullptr).painel;
    ui::Rotulo lblReimprimir{&tsHistorico, "lblReimprimir",
                             "Toque duas vezes em um agendamento para imprimir de novo o comprovante."};
    ui::Grade dbgLista{&tsHistorico, "dbgLista"};

    /// The installation's FLAG_AGENDA_FA, read when the form is shown ("S": bookings open a sheet).
    std::string Flag_Agenda_FA;
    /// The booking rules read the citizen's other appointments here.
    TUniClientDataSet cdsAgenda{"cdsAgenda"};
    /// The citizen's appointments from today on, shown by dbgLista.
    TUniClientDataSet cdsHistorico{"cdsHistorico"};

    void UniFormShow();
    void UniFormAfterShow();
    void cbEspecialidadeCloseUp();
    void cbUnidadeCloseUp();
    void cbProfissionalCloseUp();
    ui::Tarefa btnAgendarClick();
    void btnSairClick();
    ui::Tarefa btnLayoutClick();

    /// Prints the receipt of a saved appointment.
    void ImprimeComprovante(const std::string& cd_agenda);
    /// The receipt of the appointment of the history's current row, printed again.
    void dbgListaDblClick();
    /// Reads the citizen's appointments again (after a booking, or when someone identifies).
    void CarregaHistorico();

private:
    TdmOndaria& dmOndaria();
    /// The four choices as the lists stand.
    EscolhaAgenda Escolha() const;
    /// Shows what a check or step has to say (unless already shown) and moves the focus it names.
    void Exibe(const ResultadoAgenda& r);
    /// After a booking: nothing chosen, the lower lists empty, the history read again.
    void LimpaEscolhas();

    // The items behind each list; an option's value is its position here.
    std::vector<ItemLista> m_especialidades, m_unidades, m_profissionais, m_vagas;
    // The choices above each lower list when it was filled (their codes, in order): a choice
    // counts only under the choices its list was built for.
    std::string m_origem_unidades, m_origem_profissionais, m_origem_vagas;
};

}  // namespace ondaria
