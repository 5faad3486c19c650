/*
 * Declares the form where a protocol is typed: an example image, the protocol field with a live
 * character count beside it, and buttons to authenticate or to close. The four message texts cover
 * a protocol that matches nothing, a document that cannot be located, a document with no file to
 * show, and a failure to prepare the file for viewing. TfrmAbre_PDF is only forward-declared here;
 * the viewer is opened from the form's methods.
 */
#pragma once
// Authentication of a signed clinical document: anyone types the protocol printed on the paper
// copy and sees the stored PDF, to compare the two.

#include <string>

#include "ui/ui.hpp"

namespace ondaria {

class TfrmAbre_PDF;

class TfrmAutenticar : public ui::Formulario {
public:
    explicit TfrmAutenticar(Sessao& sessao);

    ui::Imagem UniImage1{this, "UniImage1", "files/imgs/marvento/protocolo.svg"};
    ui::Rotulo lblInforme{this, "lblInforme", "Informe o protocolo da assinatura conforme a imagem acima:"};
    ui::Painel pnProtocolo{this, "pnProtocolo"};
    ui::Edit edProtocolo{&pnProtocolo, "edProtocolo"};
    // Shows how many characters are typed; its CSS class marks fewer than 16 as short.
    ui::Rotulo lblTamanho{&pnProtocolo, "lblTamanho", "..."};
    ui::Painel pnBotoes{this, "pnBotoes"};
    ui::Botao btnAutenticar{&pnBotoes, "btnAutenticar", "Autenticar"};
    ui::Botao btnSair{&pnBotoes, "btnSair", "Fechar"};

    void UniFormShow();
    void edProtocoloChange();
    void btnAutenticarClick();
    void btnSairClick();

    static constexpr const char* kNaoEncontrado =
        "Não foi encontrado nenhum documento assinado com o protocolo informado!";
    static constexpr const char* kNaoResolvido =
        "O documento deste protocolo não pôde ser localizado. Procure a unidade de saúde que o emitiu.";
    static constexpr const char* kSemArquivo =
        "O documento deste protocolo não está disponível para visualização. Procure a unidade de saúde "
        "que o emitiu.";
    static constexpr const char* kFalhaArquivo =
        "Não foi possível preparar o documento para visualização. Tente novamente em instantes.";
};

}  // namespace ondaria
