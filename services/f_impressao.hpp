#pragma once
// The print preview: every rendered document reaches the citizen here, shown in a frame, with
// the browser's print at hand.

#include <cstdint>
#include <filesystem>
#include <string>

#include "reports/relatorio.hpp"
#include "ui/ui.hpp"

namespace ondaria {

class TfrmImpressao : public ui::Formulario {
public:
    explicit TfrmImpressao(Sessao& sessao);

    /// The report shown (nullptr: none), the PDF's local path, and the document-flow record.
    TppReport* Relatorio = nullptr;
    std::string Arquivo;
    bool Visualizar = false;
    int64_t FIdCadastro = 0;

    ui::FrameUrl fmeRelatorio{this, "fmeRelatorio"};
    /// Shown instead of the frame where the browser cannot show a PDF inside the page.
    ui::Painel pnSemVisor{this, "pnSemVisor"};
    ui::Rotulo lblSemVisor{&pnSemVisor, "lblSemVisor",
                           "Este aparelho não mostra o documento nesta janela: abra-o ou baixe-o."};
    ui::Link lnkAbrir{&pnSemVisor, "lnkAbrir", "Abrir PDF"};
    ui::Painel pnRodape{this, "pnRodape"};
    ui::Link lnkBaixar{&pnRodape, "lnkBaixar", "Baixar PDF"};
    ui::Botao btnRecarregar{&pnRodape, "btnRecarregar", "Recarregar"};
    ui::Menu btnSalvar{&pnRodape, "btnSalvar"};
    ui::Botao btnFluxo{&pnRodape, "btnFluxo", "Enviar Dossiva"};
    /// The operator's document-flow password, asked once per session before the first sending.
    ui::Painel pnDossiva{&pnRodape, "pnDossiva"};
    ui::Edit edtSenhaDossiva{&pnDossiva, "edtSenhaDossiva", "Senha do Dossiva"};
    ui::Botao btnEntrarDossiva{&pnDossiva, "btnEntrarDossiva", "Entrar e enviar"};
    ui::Botao btnImprimir{&pnRodape, "btnImprimir", "Imprimir"};
    ui::Botao btnSair{&pnRodape, "btnSair", "Sair"};

    void UniFormCreate();
    void UniFormShow();
    /// Reloads the frame (an empty frame comes back this way).
    void pnRodapeClick();
    void btnSairClick();
    /// Sends the shown PDF to the document-flow service (asks for the password first when the
    /// session has not logged in there).
    void btnFluxoClick();
    void btnEntrarDossivaClick();

    /// Hands a rendered PDF to the session's preview: a "Printer" report goes straight to the
    /// browser's print dialog; any other opens the preview over the page.
    static void Entrega(Sessao& sessao, const std::filesystem::path& pdf, TppReport& rel);

private:
    /// The sending is offered: the service is switched on and an operator launched the session.
    bool DossivaPermitido();
    void EnviaDossiva();
    /// The operator's login at the document-flow service: the session's, else the launch's
    /// user record ("LOGIN").
    std::string LoginDossiva();
};

}  // namespace ondaria
