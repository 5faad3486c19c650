#pragma once
// The public dashboard: counters of the health database, without and with a period, refreshed
// by the citizen and on a timer.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ui/ui.hpp"

namespace ondaria {

namespace painel {
class Execucao;
}

class TfrmConsulta_Dashboard : public ui::Formulario {
public:
    explicit TfrmConsulta_Dashboard(Sessao& sessao);
    ~TfrmConsulta_Dashboard() override;

    ui::Painel pnAtemporais{this, "pnAtemporais", "   Dados Atemporais"};
    ui::Painel pnPeriodicos{this, "pnPeriodicos", "   Dados Periódicos"};
    ui::Painel pnRodape{this, "pnRodape"};
    ui::ComboBox cbPeriodo{&pnRodape, "cbPeriodo", "Período:"};
    ui::ComboBox cbIntervalo{&pnRodape, "cbIntervalo", "Atualizar à cada: "};
    ui::Botao btnAtualizar{&pnRodape, "btnAtualizar", "Atualizar"};
    ui::Botao btnSair{&pnRodape, "btnSair", "Fechar"};
    ui::Rotulo lblAtualizado{&pnRodape, "lblAtualizado", "..."};
    // Never shown: the period of the last refresh (month/day/year) and the time each query took.
    ui::Edit edDataDe{this, "edDataDe"};
    ui::Edit edDataAte{this, "edDataAte"};
    ui::Memo mmLog{this, "mmLog"};
    ui::Temporizador tmPrimeiraVez{this, "tmPrimeiraVez", 300};
    ui::Temporizador tmAtualizar{this, "tmAtualizar", 3600000};
    /// While a refresh runs: brings the counters that have arrived.
    ui::Temporizador tmProgresso{this, "tmProgresso", 500};
    /// Keeps the session alive while the board is open, whatever the refresh interval.
    ui::Temporizador tmManter{this, "tmManter", 600000};
    ui::Atalho atF2{this, "atF2", "F2"};
    ui::Atalho atEsc{this, "atEsc", "Escape"};

    void UniFormShow();
    void tmPrimeiraVezTimer();
    void btnAtualizarClick();
    void tmAtualizarTimer();
    void cbPeriodoChange();
    void cbIntervaloChange();
    void UniFormKeyDown(const std::string& tecla);
    void btnSairClick();

    /// The value box of an indicator (nullptr for an unknown name).
    ui::Rotulo* caixa(const std::string& nome) const;

private:
    /// Copies into the boxes what the running refresh has brought; ends the refresh when every
    /// query has answered or one failed.
    void coleta();
    void termina(bool falhou);

    std::vector<ui::Rotulo*> m_caixas;
    std::shared_ptr<painel::Execucao> m_execucao;
    std::vector<bool> m_aplicado;
    std::chrono::steady_clock::time_point m_inicio;
};

}  // namespace ondaria
