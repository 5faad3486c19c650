#pragma once
// The layout chooser of the server reports: the layouts table GR_RELATORIOS lists for one
// screen, one of which the operator confirms; and the link to the layout designer's download.

#include <cstdint>
#include <optional>
#include <string>

#include "data/u_UniClientDataSet.hpp"
#include "ui/ui.hpp"

namespace ondaria {

class TfSelSRVLayout : public ui::Formulario {
public:
    explicit TfSelSRVLayout(Sessao& sessao);

    /// The screen whose layouts are listed (APLICACAO_RLT).
    std::string Form;
    /// "Confirmar" closed the window: the current row of cdsLayouts is the choice.
    bool Confirmado = false;
    TUniClientDataSet cdsLayouts{"cdsLayouts"};

    ui::Grade dbgLayouts{this, "dbgLayouts", "Layouts"};
    ui::Painel pnBotoes{this, "pnBotoes"};
    ui::Botao btnConfirmar{&pnBotoes, "btnConfirmar", "Confirmar"};
    ui::Botao btnSair{&pnBotoes, "btnSair", "Sair"};
    ui::Botao lblDownload{this, "lblDownload", "Clique aqui para fazer o download do Gerenciador de Layout"};

    void UniFormShow();
    void btnConfirmarClick();
    void lblDownloadClick();
};

/// The three-line query of the chooser (parameter FORM).
extern const char* const kSqlLayoutsServidor;

/// Opens the session's layout chooser for a screen and waits until it is closed; cod_rlt is the
/// confirmed layout's COD_RLT (the chooser's cdsLayouts stays on its row), nullopt when the
/// operator left without confirming.
ui::Tarefa SelecionaLayoutServidor(Sessao& sessao, const std::string& form, std::optional<int64_t>& cod_rlt);

}  // namespace ondaria
