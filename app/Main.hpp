#pragma once
// The main form: the page every session shows. It applies the launch rules, reads the
// installation's switches, builds the two menus and opens each service in a tab or a modal
// window.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "http/servidor.hpp"
#include "ui/ui.hpp"

namespace ondaria {

struct DadosInstalacao;
class TuMM;
namespace ui {
struct Repouso;
}

class TMainForm : public ui::Formulario {
public:
    /// Made on the page's first load; the launch parameters decide what it opens.
    TMainForm(Sessao& sessao);

    using Acao = ui::Acao;

    // Top bar
    ui::Painel pnBaseTopo{this, "pnBaseTopo"};
    ui::Painel pnCliente{&pnBaseTopo, "pnCliente"};
    ui::Imagem dbiBrasao{&pnCliente, "dbiBrasao"};
    ui::Painel pnNomes{&pnCliente, "pnNomes"};
    ui::Rotulo dbtCLIENTE{&pnNomes, "dbtCLIENTE"};
    ui::Rotulo dbtCGC{&pnNomes, "dbtCGC"};
    ui::Painel pnTitulo{&pnBaseTopo, "pnTitulo"};
    ui::Imagem imgVelto{&pnTitulo, "imgVelto"};
    ui::Rotulo lblModulo{&pnTitulo, "lblModulo", "Módulo Ondaria"};
    ui::Rotulo lblPaciente{&pnTitulo, "lblPaciente"};
    ui::Botao btnFinalizar{&pnTitulo, "btnFinalizar", "Finalizar"};
    ui::Painel pnMenuTopo{&pnBaseTopo, "pnMenuTopo"};
    ui::Menu pmnTopo{&pnMenuTopo, "pmnTopo"};
    // Body: side menu and tab area
    ui::Painel pnCorpo{this, "pnCorpo"};
    ui::Painel pnMenu_Fundo{&pnCorpo, "pnMenu_Fundo", "Menu de Acesso"};
    ui::Arvore menuLateral{&pnMenu_Fundo, "menuLateral"};
    ui::Rotulo lblVersion{&pnMenu_Fundo, "lblVersion"};
    ui::Abas pgcFrame{&pnCorpo, "pgcFrame"};

    std::vector<Acao> ActionList1;
    /// The side menu's entries and the actions they run (the same for every session).
    static const std::map<std::string, std::string>& menuActions();

    Acao& acao(const std::string& nome);
    /// Runs an action by name (nothing for an unknown one).
    ui::Tarefa executa(const std::string& nome);

    void UniFormCreate(const Parametros& parametros);
    void UniFormShow();
    void btnFinalizarClick();
    ui::Tarefa menuLateralClick();

    /// Opens a service form in a tab (or activates the tab it already has).
    void AbrirFormulario(ui::Abas& pagina, ui::Formulario& formulario, int icone, const std::string& caption);
    /// Closing an embedded form closes its tab.
    void FecharFormulario(ui::Formulario& formulario);

    /// The form of an action, once a service has been registered for it (nullptr until then).
    using Servico = std::function<ui::Formulario*(Sessao&)>;
    /// Only while the catalogue is being built (registra_servicos); afterwards it throws.
    static void registra_servico(const std::string& acao, Servico fabrica);
    /// Registers this build's services and closes the catalogue: call before the server starts
    /// (the first main form does it too). Afterwards the catalogue is read-only.
    static void registra_servicos();
    /// The page's first load: the session's main form made and shown with the launch parameters
    /// (a refused launch is left ending, without the form shown).
    static ui::Formulario& AbrePagina(Sessao& sessao, const Parametros& parametros);
    /// How a launched page rests until its first event: the main form and the main module are let
    /// go, the launch's outcome kept (RegistroLancamento), and both made again from it.
    static const ui::Repouso kRepouso;

private:
    void cria_acoes();
    void monta_menu_topo();
    void monta_arvore();
    void versao();
    void abre_em_aba(const std::string& acao, const std::string& caption);
    void abre_modal(const std::string& acao);
    /// The module switches of this session's launch.
    const DadosInstalacao& chaves();
    /// The session's report object, in the session's cache folder.
    void cria_relatorios();
    /// The visibility of the actions and menu entries (after the permissions pass).
    std::vector<bool> visibilidade_menus() const;
    void aplica_visibilidade_menus(const std::vector<bool>& v);
    static bool Adormece(Sessao& sessao);
    static ui::Formulario& Desperta(Sessao& sessao);
    /// The visibility of the menus after the launch's permissions pass (kept for a rest).
    std::vector<bool> m_menus_lancamento;
    /// Made again after a rest: the top bar shows the installation row the launch read.
    bool m_retomando = false;
    /// The crest file this session has published (the picture's address stays while it is the same).
    std::filesystem::path m_brasao_publicado;
    TuMM& uMM();
};

}  // namespace ondaria
