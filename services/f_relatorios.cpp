/*
 * Manages the stored layouts of one report. A grid lists the models that Lista loads for the
 * current origin, and a menu creates, copies, renames, deletes, exports and imports them.
 * AbreGerenciadorLayout fills the form's underscore fields (the screen's report, its original, the
 * owning form and the origin) before showing it, and the actions read those fields afterwards.
 * Importing takes two steps that share m_substituir and m_substituir_nome: CarregarArquivoClick
 * chooses between replacing the selected model and adding a new one, then shows the upload panel,
 * and UniUploadCompleted acts on that choice once the archive arrives. The actions treat a zero
 * return from Lista's operations as success.
 */
#include "services/f_relatorios.hpp"

#include <filesystem>

#include "base/texto.hpp"
#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"
#include "sessao/MainModule.hpp"
#include "ui/pagina.hpp"

namespace ondaria {

namespace fs = std::filesystem;

namespace {

// A cancelled prompt (no value) gives an empty text; any other answer is trimmed with apara.
std::string resposta_aparada(const std::optional<std::string>& s) {
    return s ? apara(*s) : std::string();
}

}  // namespace

TfrmRelatorios::TfrmRelatorios(Sessao& sessao)
    : ui::Formulario(sessao, "frmRelatorios", ".: Gerenciador de Relatórios"), Lista(modulo_principal(sessao).dm()) {
    lblSelecione.Negrito = true;
    dbgModelos.DataSource = &Lista.cdsRelatorio;
    dbgModelos.Columns = {{"DESCRICAO", "Descrição", 450}, {"FLG_PADRAO", "Padrão", 70, "center"}};
    // Turns the FLG_PADRAO column into a check box. "S" shows a ticked box labelled "Padrão", and
    // any other text, empty included, shows an empty box labelled as not the default. Other
    // columns are drawn unchanged.
    dbgModelos.OnDrawCell = [](const ui::Grade::Coluna& c, int, ui::Grade::Celula& cel) {
        if (c.campo != "FLG_PADRAO") return;
        const bool marcado = cel.texto == "S";
        cel.texto = marcado ? "☑" : "☐";
        cel.rotulo = marcado ? "Padrão" : "Não é o padrão";
    };
    pnUpload.Visible = false;
    UniUpload.Accept = ".7z";
    UniUpload.OnUpload = [this] { return UniUploadCompleted(); };
    btnCancelarUpload.OnClick = [this] { pnUpload.Visible = false; };
    pnBotoes.Layout = "row";
    btnPadrao.OnClick = [this] { btnPadraoClick(); };
    btnOriginal.OnClick = [this] { return btnOriginalClick(); };
    btnOriginal.ScreenMask = "Processando...";
    auto& opcoes = btnOpcoes.Add("Opções");
    opcoes.Add("Novo", "novo");
    opcoes.Add("Copiar", "copiar");
    opcoes.Add("Renomear", "renomear");
    opcoes.Add("Excluir", "excluir");
    opcoes.Add("Salvar em Arquivo", "salvar");
    opcoes.Add("Carregar de Arquivo", "carregar");
    // Each menu action maps to its handler. "salvar" runs at once with no dialog, and an unknown
    // action returns an empty task.
    btnOpcoes.OnAcao = [this](const std::string& acao) -> ui::Tarefa {
        if (acao == "novo") return NovoClick();
        if (acao == "copiar") return CopiarClick();
        if (acao == "renomear") return RenomearClick();
        if (acao == "excluir") return ExcluirClick();
        if (acao == "salvar") SalvarArquivoClick();
        if (acao == "carregar") return CarregarArquivoClick();
        return ui::Tarefa{};
    };
    btnSair.OnClick = [this] { Close(); };
    lblDownload.AddCls("link");
    // The designer's address is opened only when a page is current and the address is set;
    // UniFormShow also hides this label when the address is empty.
    lblDownload.OnClick = [this] {
        const std::string& url = ajustes_relatorios().endereco_designer;
        if (auto* pg = ui::Pagina::atual(); pg && !url.empty()) pg->abre_janela(url);
    };
    OnShow = [this] { UniFormShow(); };
}

// Every showing reloads the models, because AbreGerenciadorLayout may have changed _Origem since
// the last one. It also hides an upload panel left open.
void TfrmRelatorios::UniFormShow() {
    lblDownload.Visible = !ajustes_relatorios().endereco_designer.empty();
    pnUpload.Visible = false;
    CarregaModelos();
}

void TfrmRelatorios::CarregaModelos() {
    // Lista filters by its own Origem, so the form's origin has to be copied in before loading.
    Lista.Origem = _Origem;
    Lista.CarregaModelos();
}

void TfrmRelatorios::btnPadraoClick() {
    if (Lista.Vazia()) {
        Mensagem("Nenhum relatório para ser alterado!", mtInfo);
        return;
    }
    Lista.Padrao(Lista.NomeAtual());
}

ui::Tarefa TfrmRelatorios::btnOriginalClick() {
    if (Lista.Vazia()) {
        Mensagem("Nenhum relatório para ser alterado!", mtInfo);
        co_return;
    }
    ui::MensagemConfirma pergunta("Deseja realmente restaurar o modelo Original ?");
    // Any answer other than Yes leaves the model untouched.
    if (co_await pergunta != mrYes) co_return;
    if (Lista.Original() == 0) Notifica("Modelo Original restaurado com sucesso!", ntSucesso, 3000);
}

// Keeps asking until the answer is cancelled or not blank. An answer of "   " shows a warning and
// asks again, while Cancel leaves nome empty for the caller to test.
ui::Tarefa TfrmRelatorios::pede_nome(const std::string& pergunta, std::optional<std::string>& nome) {
    while (true) {
        ui::PedeTexto p(Caption, pergunta);
        nome = co_await p;
        if (!nome || !apara(*nome).empty()) co_return;
        Mensagem("Nome de relatório inválido", mtInfo);
    }
}

ui::Tarefa TfrmRelatorios::NovoClick() {
    std::optional<std::string> nome;
    co_await pede_nome("Nome do Relatório:", nome);
    if (!nome) {
        Lista.cdsRelatorio.cancel();
        Mensagem("Você clicou em \"Cancelar\". O Relatório não foi Salvo", mtInfo);
        co_return;
    }
    const std::string texto = resposta_aparada(nome);
    // The trimmed name is the one checked for reuse and stored, so surrounding spaces do not make
    // a different description.
    if (Lista.DescricaoUsada(texto)) {
        Mensagem("O nome escolhido (" + texto + "), já foi utilizado!, escolha outro nome para este modelo", mtInfo);
        Notifica("Operação cancelada!", ntErro, 5000);
        co_return;
    }
    // A new model starts from the screen report's current template text.
    if (Lista.Novo(texto, _Relatorio->template_text()) == 0) Notifica("Layout criado com sucesso!", ntSucesso, 3000);
}

ui::Tarefa TfrmRelatorios::CopiarClick() {
    if (Lista.Vazia()) {
        Mensagem("Selecione um Relatório", mtInfo);
        co_return;
    }
    // The selected key is read before the prompt is awaited, so the copy comes from the row chosen
    // when the action began.
    const std::string origem = Lista.NomeAtual();
    std::optional<std::string> nome;
    co_await pede_nome("Nome do Modelo:", nome);
    if (!nome) {
        Mensagem("Você clicou em \"Cancelar\". O Relatório não foi salvo", mtInfo);
        co_return;
    }
    if (Lista.Copiar(origem, resposta_aparada(nome)) == 0) Notifica("Layout copiado com Sucesso!", ntSucesso, 3000);
}

ui::Tarefa TfrmRelatorios::RenomearClick() {
    if (Lista.Vazia()) {
        Mensagem("Selecione um relatório.", mtInfo);
        co_return;
    }
    // The row is known by its key, whatever the description says.
    const std::string chave = Lista.NomeAtual();
    // The current description is offered as the starting text. Unlike pede_nome, a blank answer
    // ends the action instead of asking again.
    ui::PedeTexto p(Caption, "Novo nome do relatório:", Lista.DescricaoAtual());
    const std::optional<std::string> resposta = co_await p;
    if (!resposta) co_return;
    const std::string texto = resposta_aparada(resposta);
    if (texto.empty()) {
        Mensagem("Nome de relatório inválido.", mtInfo);
        co_return;
    }
    if (Lista.DescricaoUsada(texto)) {
        Mensagem("O nome escolhido (" + texto + "), já foi utilizado, escolha outro nome para o layout.", mtInfo);
        Notifica("Operação cancelada.", ntErro, 5000);
        co_return;
    }
    if (Lista.Renomear(chave, texto) == 0) Notifica("Layout renomeado com sucesso.", ntSucesso, 3000);
}

ui::Tarefa TfrmRelatorios::ExcluirClick() {
    if (Lista.Vazia()) {
        Mensagem("Selecione um Relatório", mtInfo);
        co_return;
    }
    // The key is taken before the confirmation is awaited, so the row deleted is the one named in
    // the question.
    const std::string chave = Lista.NomeAtual();
    ui::MensagemConfirma pergunta("Deseja realmente excluir o Modelo: " + Lista.DescricaoAtual() + " ?");
    if (co_await pergunta != mrYes) co_return;
    if (Lista.Excluir(chave) == 0) Notifica("Modelo removido com sucesso!", ntSucesso, 3000);
}

void TfrmRelatorios::SalvarArquivoClick() {
    TuMM& mm = modulo_principal(sessao());
    std::string titulo = _DescricaoRelatorio;
    // The layout exported goes into a report of its own with the screen's pipelines: the
    // screen's report keeps the design it prints with.
    TppReport relatorio(_Relatorio->Name);
    relatorio.Pipelines = _Relatorio->Pipelines;
    std::string dono = _FormRelatorio;
    // With models listed, the selected layout is exported under its description (when not blank)
    // and its own ORIGEM. With none, the screen report's design is exported under the report's
    // name and owning form.
    if (!Lista.Vazia()) {
        if (!apara(Lista.DescricaoAtual()).empty()) titulo = Lista.DescricaoAtual();
        try {
            // A layout the template reader rejects with TemplateError stops the export with a
            // message instead of producing a file.
            relatorio.load_template_text(Lista.LayoutAtual());
        } catch (const TemplateError&) {
            Mensagem("Este modelo não pode ser exportado: ele não foi gravado no formato deste sistema.", mtAlerta);
            return;
        }
        dono = Lista.cdsRelatorio.field_by_name("ORIGEM").as_string();
    } else {
        relatorio.copy_design(*_Relatorio);
    }
    // The saved file is published as an attachment, and the browser is asked to download it.
    const fs::path arquivo = mm._REL->Rel_SalvarLayoutArquivo(relatorio, titulo, dono);
    const std::string url = sessao().publica_arquivo(arquivo, Disposicao::Anexo);
    if (auto* pg = ui::Pagina::atual()) pg->baixa(url);
}

ui::Tarefa TfrmRelatorios::CarregarArquivoClick() {
    // The choice is reset on every call, so a replace chosen earlier never carries over to this
    // upload.
    m_substituir = false;
    m_substituir_nome.clear();
    if (!Lista.Vazia()) {
        // With no models there is nothing to replace, so the question is skipped and the upload
        // adds a new model.
        const std::string selecionado = Lista.NomeAtual();
        ui::DialogoPergunta d("Carregar Layout", "Deseja substituir o relatório selecionado ou adicionar um novo?",
                              mtAjuda, {ui::mbYes, ui::mbNo, ui::mbCancel}, {"Substituir", "Novo", "Cancelar"});
        const int r = co_await d;
        if (r == mrYes) {
            m_substituir = true;
            m_substituir_nome = selecionado;
        } else if (r != mrNo) {
            co_return;
        }
    }
    _DestUpload.clear();
    _Arq7z.clear();
    UniUpload.Recebido.reset();
    pnUpload.Visible = true;
    UniUpload.SetFocus();
}

ui::Tarefa TfrmRelatorios::UniUploadCompleted() {
    pnUpload.Visible = false;
    if (!UniUpload.Recebido) co_return;
    const ui::Upload::Arquivo recebido = *UniUpload.Recebido;
    // The received file is taken and cleared at once, so the same upload is not processed a second
    // time.
    UniUpload.Recebido.reset();
    std::error_code ec;
    // The browser's name is information only: the archive is kept under a name of ours.
    const bool tipo_ok = iguais_sem_caixa(fs::path(recebido.nome).extension().string(), ".7z");
    // Refused when the extension is not .7z (case ignored) or when the size is zero or above
    // kMaxArquivoLayout; the temporary file is removed before the message.
    if (!tipo_ok || recebido.tamanho == 0 || recebido.tamanho > kMaxArquivoLayout) {
        fs::remove(recebido.caminho, ec);
        Mensagem("Erro ao efetuar o upload.\rEnvie um arquivo .7z de até 5 MB exportado por este gerenciador.", mtErro);
        co_return;
    }
    TuMM& mm = modulo_principal(sessao());
    _DestUpload = mm._REL->Path;
    _Arq7z = recebido.caminho;
    if (!fs::exists(_Arq7z)) co_return;

    // The import checks the archive against this report's origin, owning form and original report,
    // and its result picks the message below.
    const ImportacaoLayout imp = mm._REL->Rel_ImportarArquivoLayout(_Arq7z, _Origem, _FormRelatorio, *_Original);
    // The temporary archive is removed whatever the import's result.
    fs::remove(_Arq7z, ec);
    using R = ImportacaoLayout::Resultado;
    switch (imp.resultado) {
        case R::Ok:
            break;
        case R::ArquivoInvalido:
            Mensagem("Erro ao importar o modelo!!!", mtInfo);
            co_return;
        case R::OutroRelatorio:
            Mensagem("Layout não pertence a este Relatório!!!", mtAlerta);
            co_return;
        case R::ModeloInvalido:
            Mensagem("Erro ao carregar o modelo!!!", mtInfo);
            co_return;
        case R::SemCabecalho:
        case R::SemModelo:
            Mensagem("Erro ao importar modelo!!!", mtInfo);
            co_return;
    }
    // Replacing overwrites the layout of the model selected in CarregarArquivoClick, and no name
    // is asked.
    if (m_substituir) {
        if (Lista.SubstituiLayout(m_substituir_nome, imp.layout) != 0)
            Mensagem("Erro ao carregar o modelo!!!", mtInfo);
        else
            Mensagem("Layout importado com sucesso!!!", mtInfo);
        co_return;
    }
    ui::PedeTexto p(Caption, "Informe um nome para o Modelo:");
    const std::optional<std::string> nome = co_await p;
    // Cancel and a blank name both end the action without adding the model.
    if (!nome || apara(*nome).empty()) {
        Mensagem("Operação cancelada pelo usuário!!!", mtInfo);
        co_return;
    }
    if (Lista.Novo(apara(*nome), imp.layout) != 0)
        Mensagem("Erro ao importar modelo!!!", mtInfo);
    else
        Mensagem("Modelo importado com Sucesso!!!", mtInfo);
}

// Management needs the setting switched on and a main module already created for the session. That
// module must have been launched with a user, have an empty CAM_TELA and hold a report module in
// _REL.
bool PodeGerenciarLayouts(Sessao& sessao) {
    if (!ajustes_relatorios().gerenciador_layout) return false;
    TuMM* mm = sessao.modulo_criado<TuMM>();
    return mm && mm->LancadoComUsuario && mm->CAM_TELA.empty() && mm->_REL;
}

ui::Tarefa AbreGerenciadorLayout(Sessao& sessao, const std::string& formulario, const std::string& origem,
                                 const std::string& nome, TppReport& relatorio, TppReport& original) {
    // Nothing opens when management is not allowed, and the form's fields keep their previous
    // values.
    if (!PodeGerenciarLayouts(sessao)) co_return;
    TfrmRelatorios& f = sessao.instancia<TfrmRelatorios>();
    f._FormRelatorio = formulario;
    f._Componente = &relatorio;
    f._Nome = nome;
    f._Origem = origem;
    f._Relatorio = &relatorio;
    f._Original = &original;
    f._DescricaoRelatorio = nome;
    // The task finishes only when the form closes, so the caller can await the whole management
    // session.
    f.ShowModal();
    co_await ui::EsperaFechar{f};
}

}  // namespace ondaria
