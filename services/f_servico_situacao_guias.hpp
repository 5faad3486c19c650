#pragma once
// The state of a citizen's referral guides and their documents: an identified citizen sees the
// list of their guides and prints any of them; anybody holding a guide's web key prints that
// guide with the citizen's CNS or date of birth.

#include <cstdint>
#include <optional>
#include <string>

#include "data/u_UniClientDataSet.hpp"
#include "data/u_criptografa.hpp"
#include "ui/ui.hpp"

namespace ondaria {

class TdmiSolicitacoesGuias;

class TfrmServico_Situacao_Guias : public ui::Formulario {
public:
    explicit TfrmServico_Situacao_Guias(Sessao& sessao);

    ui::Painel pnChave{this, "pnChave", "   Situação de Guias"};
    ui::Edit edChave{&pnChave, "edChave", "Chave"};
    ui::Rotulo lblParametro{&pnChave, "lblParametro", "CNS ou Nascimento do Paciente"};
    ui::Edit edParametro{&pnChave, "edParametro"};
    ui::Painel pnBotoes{&pnChave, "pnBotoes"};
    ui::Botao btnImprimir{&pnBotoes, "btnImprimir", "Resultado"};
    ui::Botao btnSair{&pnBotoes, "btnSair", "Fechar"};
    /// The guide document's stored layouts (operators only).
    ui::Botao btnLayout{&pnBotoes, "btnLayout", "Layout"};
    ui::Rotulo lblAjuda{&pnChave, "lblAjuda", "Duplo clique sobre a Guia ao lado caso não tenha a Chave em mãos >>>"};

    ui::Painel pnHistorico{this, "pnHistorico"};
    ui::Abas pgcHistorico{&pnHistorico, "pgcHistorico"};
    ui::Painel& tsHistorico = *pgcHistorico.adiciona("tsHistorico", "  Suas Guias", nullptr).painel;
    ui::Grade dbgLista{&tsHistorico, "dbgLista"};

    /// The identified citizen's guides, or the guide found by key.
    TUniClientDataSet cdsHistorico{"cdsHistorico"};
    /// The guide document's built-in design, saved when the form is shown.
    std::string RESULTADO_PADRAO;
    /// Enciphers the web keys of the listed guides.
    TEvCriptografa Crip = criptoWeb();

    void UniFormShow();
    ui::Tarefa btnImprimirClick();
    ui::Tarefa dbgListaDblClick();
    void btnSairClick();
    ui::Tarefa btnLayoutClick();

    /// The text every refused key check shows.
    static constexpr const char* kNaoConfere = "Dados do paciente não confere!";
    static constexpr const char* kChaveInvalida = "Chave inválida!";

private:
    TdmiSolicitacoesGuias& dmi();
    std::string Matricula();
    void CarregaLista();
    /// Prints the guide of cdsHistorico's current row.
    ui::Tarefa Imprime();

    // The one place where web-key checks meet the guessing limit: a check may run, a check
    // failed (counted against the typed key), a check passed.
    bool LimitePermite(const std::string& chave);
    void LimiteFalha(const std::string& chave);
    void LimiteAcerto();
};

}  // namespace ondaria
