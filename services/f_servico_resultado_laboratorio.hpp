#pragma once
// Laboratory results: the report of an exam request as a PDF, fetched with the web key printed
// on the request and the patient's health card or birth date, or, for an identified citizen,
// chosen from the list of their own requests.

#include <string>

#include "data/u_UniClientDataSet.hpp"
#include "data/u_criptografa.hpp"
#include "ui/ui.hpp"

namespace ondaria {

class TfrmServico_Laudo_Laboratorio : public ui::Formulario {
public:
    explicit TfrmServico_Laudo_Laboratorio(Sessao& sessao);

    ui::Painel pnDados{this, "pnDados", "   Emissão de Resultados de Exames Laboratoriais"};
    ui::Edit edChave{&pnDados, "edChave", "Chave"};
    ui::Botao lblIdentificar{&pnDados, "lblIdentificar", "Não tenho a chave"};
    ui::Edit edParametro{&pnDados, "edParametro", "CNS ou Nascimento do Paciente"};
    ui::Painel pnBotoes{&pnDados, "pnBotoes"};
    ui::Botao btnImprimir{&pnBotoes, "btnImprimir", "Resultado"};
    ui::Botao btnSair{&pnBotoes, "btnSair", "Fechar"};
    /// The laboratory report's stored layouts (operators only).
    ui::Botao btnLayout{&pnBotoes, "btnLayout", "Layout"};
    ui::Rotulo lblAjuda{&pnDados, "lblAjuda", "Duplo clique no Exame ao lado caso não tenha a Chave em mãos >>>"};

    ui::Painel pnHistorico{this, "pnHistorico"};
    ui::Abas pgcHistorico{&pnHistorico, "pgcHistorico"};
    ui::Painel& tsHistorico = *pgcHistorico.adiciona("tsHistorico", "  Seus resultados  ", nullptr).painel;
    ui::Grade dbgLista{&tsHistorico, "dbgLista"};

    /// The identified citizen's requests and exams, newest first (restricted exams left out).
    TUniClientDataSet cdsHistorico{"cdsHistorico"};
    /// The installation's FLG_SOMENTE_CONFERIDO, read on show ("S": released results only).
    std::string LAB_CONFERIDO;
    /// The report's built-in design, restored when the installation has no stored layout.
    std::string RESULTADO_PADRAO;
    /// Enciphers the web keys of the listed requests.
    TEvCriptografa Crip;

    void UniFormShow();
    void btnImprimirClick();
    void dbgListaDblClick();
    ui::Tarefa lblIdentificarClick();
    void btnSairClick();
    ui::Tarefa btnLayoutClick();

private:
    /// Shows an alert, moves the focus and ends the print.
    void Recusa(const std::string& texto, ui::Controle* foco = nullptr);
    // The guessing limit of identification (per session, client address and key) around the
    // key and patient checks. `chave` is the web key as typed (trimmed, upper case).
    /// Whether a check may run now (false: refused, the citizen was told).
    bool PodeTentar(const std::string& chave);
    /// A refused key or patient datum.
    void RegistraFalha(const std::string& chave);
    /// A check that passed.
    void RegistraAcerto();
};

}  // namespace ondaria
