/*
 * Sets up the PDF viewer form: a notice panel with a fixed warning text, a signature label kept
 * hidden until MostraAssinatura fills it, the document frame and a close button. MostraAssinatura
 * writes the verdict's text, gives the label the one CSS class that matches the signature state
 * and then shows it. When the form is shown, the notice panel is visible only if the caller has
 * set Tag to 1 beforehand.
 */
#include "consult/f_abre_pdf.hpp"

namespace ondaria {

TfrmAbre_PDF::TfrmAbre_PDF(Sessao& sessao) : ui::Formulario(sessao, "frmAbre_PDF", ".: Visualização de Arquivos PDF") {
    AddCls("maximizado");
    pnAutenticando.AddCls("aviso-autenticacao");
    mmAviso.ReadOnly = true;
    mmAviso.Linhas = 2;
    mmAviso.Text =
        "Compare o documento que tem em mãos com a mostrado abaixo, eles devem ser idênticos. \n"
        "Qualquer alteração pode ser caracterizada como fraude.";
    lblAssinatura.Negrito = true;
    lblAssinatura.Visible = false;
    frPDF.Titulo = "Documento";
    frPDF.AddCls("frame-pdf");
    pnBotoes.Layout = "row";
    pnBotoes.AddCls("botoes");
    btnSair.OnClick = [this] { btnSairClick(); };
    OnShow = [this] { UniFormShow(); };
}

void TfrmAbre_PDF::MostraAssinatura(const VerificacaoAssinatura& v) {
    using E = VerificacaoAssinatura::Estado;
    lblAssinatura.Caption = v.texto();
    // The classes are cleared first, so a viewer shown again carries only the class of the latest
    // verdict.
    lblAssinatura.classes.clear();
    switch (v.estado) {
        case E::NaoAssinado:
            lblAssinatura.AddCls("assinatura-ausente");
            break;
        case E::Confirmada:
            lblAssinatura.AddCls("assinatura-confirmada");
            break;
        case E::AssinanteNaoConfirmado:
            lblAssinatura.AddCls("assinatura-nao-confirmada");
            break;
        case E::Alterada:
            lblAssinatura.AddCls("assinatura-alterada");
            break;
    }
    lblAssinatura.Visible = true;
}

void TfrmAbre_PDF::UniFormShow() {
    ui::PreparaFormulario(*this, "", true);
    // Tag 1 marks a document opened through authentication; any other value hides the notice and
    // the signature label inside it.
    pnAutenticando.Visible = Tag == 1;
    btnSair.SetFocus();
}

void TfrmAbre_PDF::btnSairClick() {
    Close();
}

}  // namespace ondaria
