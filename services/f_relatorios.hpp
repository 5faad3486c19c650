#pragma once
// The layout manager: an operator keeps the stored layouts of one printing screen's origin
// (list, new, copy, rename, delete, default, back to the built-in design) and exchanges them
// with the desktop layout designer as archives. Only for operators: a session launched by the
// main system with a user record, while the installation allows it.

#include <string>

#include "reports/lista_layouts.hpp"
#include "reports/relatorio.hpp"
#include "ui/ui.hpp"

namespace ondaria {

class TfrmRelatorios : public ui::Formulario {
public:
    explicit TfrmRelatorios(Sessao& sessao);

    // What the printing screen handed over.
    std::string _Origem;
    TppReport* _Relatorio = nullptr;
    TppReport* _Original = nullptr;
    TppReport* _Componente = nullptr;
    /// Name of the screen or module that owns the report.
    std::string _FormRelatorio;
    std::string _DescricaoRelatorio, _Nome;
    /// The uploaded archive and the folder it was copied into.
    std::string _Arq7z, _DestUpload;

    TListaLayouts Lista;

    ui::Rotulo lblSelecione{this, "lblSelecione", "Selecione o modelo abaixo"};
    ui::Grade dbgModelos{this, "dbgModelos", "Modelos"};
    ui::Painel pnUpload{this, "pnUpload", "Upload de Layouts do Velto"};
    ui::Rotulo lblUpload{&pnUpload, "lblUpload", "Por favor, selecione um Arquivo"};
    ui::Upload UniUpload{&pnUpload, "UniUpload", "Arquivo .7z (até 5 MB)"};
    ui::Botao btnCancelarUpload{&pnUpload, "btnCancelarUpload", "Cancelar"};
    ui::Painel pnBotoes{this, "pnBotoes"};
    ui::Botao btnPadrao{&pnBotoes, "btnPadrao", "Padrão"};
    ui::Botao btnOriginal{&pnBotoes, "btnOriginal", "Original"};
    ui::Menu btnOpcoes{&pnBotoes, "btnOpcoes"};
    ui::Botao btnSair{&pnBotoes, "btnSair", "Sair"};
    ui::Botao lblDownload{this, "lblDownload", "Clique aqui para fazer o download do Gerenciador de Layout"};

    void UniFormShow();
    void CarregaModelos();
    void btnPadraoClick();
    ui::Tarefa btnOriginalClick();
    ui::Tarefa NovoClick();
    ui::Tarefa CopiarClick();
    ui::Tarefa RenomearClick();
    ui::Tarefa ExcluirClick();
    void SalvarArquivoClick();
    ui::Tarefa CarregarArquivoClick();
    /// The archive has arrived: checked, read and stored as the chosen mode says.
    ui::Tarefa UniUploadCompleted();

private:
    /// Asks for a name until one is given; nullopt when the operator cancels.
    ui::Tarefa pede_nome(const std::string& pergunta, std::optional<std::string>& nome);
    /// Import mode chosen for the upload that comes: replace the layout of that key, or new.
    bool m_substituir = false;
    std::string m_substituir_nome;
};

/// Whether this session may open the layout manager: launched by the main system with a user
/// record (never a direct "tela=" launch) while the installation's setting allows it.
bool PodeGerenciarLayouts(Sessao& sessao);

/// Opens the session's layout manager for a printing screen's report (formulario: the screen's
/// name; nome: its description of the report) and waits until it is closed. Does nothing when the
/// session may not manage layouts.
ui::Tarefa AbreGerenciadorLayout(Sessao& sessao, const std::string& formulario, const std::string& origem,
                                 const std::string& nome, TppReport& relatorio, TppReport& original);

}  // namespace ondaria
