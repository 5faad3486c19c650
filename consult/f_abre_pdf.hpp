#pragma once
// The viewer of a stored PDF: the document in a frame, with the comparison notice when it shows
// an authenticated document.

#include "consult/u_assinatura_pdf.hpp"
#include "ui/ui.hpp"

namespace ondaria {

class TfrmAbre_PDF : public ui::Formulario {
public:
    explicit TfrmAbre_PDF(Sessao& sessao);

    ui::Painel pnAutenticando{this, "pnAutenticando"};
    ui::Memo mmAviso{&pnAutenticando, "mmAviso", "Aviso"};
    /// What the check of the PDF's digital signature found.
    ui::Rotulo lblAssinatura{&pnAutenticando, "lblAssinatura"};
    ui::FrameUrl frPDF{this, "frPDF"};
    ui::Painel pnBotoes{this, "pnBotoes"};
    /// The same document as a download: a phone's frame may show only its first page, or none.
    ui::Link lnkBaixar{&pnBotoes, "lnkBaixar", "Baixar PDF"};
    ui::Botao btnSair{&pnBotoes, "btnSair", "Fechar"};

    /// Shows the verdict on the document's signature, coloured by what it means for the citizen.
    void MostraAssinatura(const VerificacaoAssinatura& v);
    void UniFormShow();
    void btnSairClick();
};

}  // namespace ondaria
