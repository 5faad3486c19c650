#include "services/f_impressao.hpp"

#include "base/erros.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/u_mensagens.hpp"
#include "docflow/Dossiva.Envio.hpp"
#include "http/sessoes.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "ui/pagina.hpp"

namespace ondaria {

namespace {
/// The document-flow service could not be reached or answered something unreadable.
constexpr const char* kDossivaIndisponivel =
    "Não foi possível comunicar com o Dossiva agora. Tente novamente mais tarde.";
}  // namespace

TfrmImpressao::TfrmImpressao(Sessao& sessao) : ui::Formulario(sessao, "frmImpressao", "Visualizar Relatório") {
    AddCls("maximizado");
    Color = "#FFFFFF";
    fmeRelatorio.Titulo = "Documento";
    fmeRelatorio.Visible = false;
    fmeRelatorio.AlternativaPdf = &pnSemVisor;
    // The page's script shows this panel (and opens the document in a tab of its own) only where
    // the browser cannot show a PDF inside the page.
    pnSemVisor.AddCls("aviso-documento");
    pnSemVisor.AddCls("sem-visor");
    lnkAbrir.NovaAba = true;
    pnRodape.Layout = "row";
    pnRodape.AddCls("rodape-impressao");
    btnRecarregar.Hint = "Recarregar o documento";
    btnRecarregar.OnClick = [this] { pnRodapeClick(); };
    btnSalvar.Hint = "Exportar";
    btnSalvar.ScreenMask = "Aguarde, Preparando Arquivo....";
    auto& exportar = btnSalvar.Add("Exportar");
    exportar.Add(".DOC (Word)", "exporta_doc");
    exportar.Add(".XLS (Excel)", "exporta_xls");
    // No export format is made here: the citizen is told so, and pointed to the PDF.
    btnSalvar.OnAcao = [](const std::string& acao) {
        const std::string formato = acao == "exporta_doc" ? ".DOC (Word)" : ".XLS (Excel)";
        Mensagem("A exportação para " + formato + " não está disponível. Use \"Baixar PDF\" para guardar o documento.",
                 mtInfo);
        return ui::Tarefa{};
    };
    btnFluxo.Width = 130;
    btnFluxo.Visible = false;
    btnFluxo.OnClick = [this] { btnFluxoClick(); };
    btnFluxo.ScreenMask = "Aguarde, enviando ao Dossiva...";
    pnDossiva.Layout = "row";
    pnDossiva.Visible = false;
    edtSenhaDossiva.Senha = true;
    btnEntrarDossiva.OnClick = [this] { btnEntrarDossivaClick(); };
    btnEntrarDossiva.ScreenMask = "Aguarde, enviando ao Dossiva...";
    // The deployment's switch and address of the document-flow service reach the session here.
    {
        TuMM& mm = modulo_principal(sessao);
        const DossivaAjustes dossiva = TDossivaConfig::GetInstance().ajustes();
        if (!mm._IntegradoDossiva) mm._IntegradoDossiva = dossiva.integrado;
        if (mm._UrlDossiva.empty()) mm._UrlDossiva = dossiva.url_web;
    }
    btnImprimir.Visible = false;
    btnSair.OnClick = [this] { btnSairClick(); };
    OnShow = [this] { UniFormShow(); };
    UniFormCreate();
}

void TfrmImpressao::UniFormCreate() {
    Relatorio = nullptr;
    Visualizar = false;
}

void TfrmImpressao::UniFormShow() {
    for (auto& item : btnSalvar.Items[0].Items) item.Visible = Relatorio != nullptr;
    btnSalvar.Items[0].Visible = Relatorio != nullptr;
    btnFluxo.Visible = DossivaPermitido();
    pnDossiva.Visible = false;
    edtSenhaDossiva.Text.clear();
    fmeRelatorio.Visible = true;
}

void TfrmImpressao::pnRodapeClick() {
    fmeRelatorio.Visible = true;
    // A new address makes the browser load the frame again.
    const auto q = fmeRelatorio.URL.find('?');
    fmeRelatorio.URL = fmeRelatorio.URL.substr(0, q) + "?r=" + hex_aleatorio(4);
    lnkAbrir.URL = fmeRelatorio.URL;
}

void TfrmImpressao::btnSairClick() {
    Close();
}

std::string TfrmImpressao::LoginDossiva() {
    TuMM& mm = modulo_principal(sessao());
    if (!mm.US_LOGIN.empty()) return mm.US_LOGIN;
    TUniClientDataSet& u = mm.dmConexao.cdsUser();
    if (!u.active() || u.is_empty()) return {};
    Field* f = u.find_field("LOGIN");
    return f && !f->is_null() ? apara(f->as_string()) : std::string();
}

bool TfrmImpressao::DossivaPermitido() {
    // The sending belongs to an operator of the main system, who launched the portal with their
    // user record. A session opened for one service ("tela=") works as the installation's
    // default user: its citizen must not reach the service under that user's name.
    const TuMM& mm = modulo_principal(sessao());
    return mm._IntegradoDossiva && mm.LancadoComUsuario;
}

void TfrmImpressao::btnFluxoClick() {
    if (!DossivaPermitido()) return;
    if (LoginDossiva().empty()) {
        Mensagem("Usuário sem login do Dossiva.", mtAlerta);
        return;
    }
    if (!sessao().instancia<TDossivaTokens>().logado()) {
        pnDossiva.Visible = true;
        edtSenhaDossiva.Text.clear();
        edtSenhaDossiva.SetFocus();
        return;
    }
    EnviaDossiva();
}

void TfrmImpressao::btnEntrarDossivaClick() {
    // The password lives only for this call: never shown again, logged or put in an address.
    std::string senha = std::move(edtSenhaDossiva.Text);
    edtSenhaDossiva.Text.clear();
    // Only when the password was asked for (a hidden panel's button takes no clicks).
    if (!DossivaPermitido() || !pnDossiva.Visible) return;
    const std::string login = LoginDossiva();
    if (login.empty()) {
        Mensagem("Usuário sem login do Dossiva.", mtAlerta);
        return;
    }
    if (senha.empty()) {
        Mensagem("Informe a senha do Dossiva.", mtAlerta);
        edtSenhaDossiva.SetFocus();
        return;
    }
    // Wrong passwords count in the portal's guessing limit, under the login they were tried for.
    const std::string chave_limite = "dossiva:" + login;
    if (!TentativaPermitida(sessao(), chave_limite)) return;
    TDossivaTokens& tokens = sessao().instancia<TDossivaTokens>();
    try {
        if (!TDossiva(tokens).Login(login, senha, TDossivaConfig::GetInstance().ajustes().sistema)) {
            TentativaFalhou(sessao(), chave_limite);
            Mensagem("Usuário ou senha do Dossiva inválidos.", mtAlerta);
            edtSenhaDossiva.SetFocus();
            return;
        }
    } catch (const std::exception& e) {
        // What failed (address, library text) is for the log; the operator gets the plain fact.
        registro::aviso(std::string("Dossiva, entrada: ") + e.what());
        Mensagem(kDossivaIndisponivel, mtErro);
        return;
    }
    TentativaConfirmada(sessao());
    pnDossiva.Visible = false;
    EnviaDossiva();
}

void TfrmImpressao::EnviaDossiva() {
    TuMM& mm = modulo_principal(sessao());
    TDossivaTokens& tokens = sessao().instancia<TDossivaTokens>();
    if (Arquivo.empty() || !std::filesystem::exists(Arquivo)) {
        Mensagem("O documento não está mais disponível para envio.", mtAlerta);
        return;
    }
    ResultadoEnvio r;
    try {
        TDossiva dossiva(tokens);
        r = EnviaDocumento(dossiva, Arquivo);
    } catch (const std::exception& e) {
        registro::aviso(std::string("Dossiva, envio: ") + e.what());
        Mensagem(kDossivaIndisponivel, mtErro);
        return;
    }
    if (!r.ok) {
        // A refused login asks for the password again at the next try.
        if (r.login_recusado) tokens.limpa();
        Mensagem(r.erro, mtErro);
        return;
    }
    FIdCadastro = r.cadastro;
    const std::string url =
        url_pagina_envio(mm._UrlDossiva, LoginDossiva(), TDossivaConfig::GetInstance().ajustes().sistema, r.pasta);
    if (auto* pg = ui::Pagina::atual()) pg->abre_janela(url);
}

void TfrmImpressao::Entrega(Sessao& sessao, const std::filesystem::path& pdf, TppReport& rel) {
    const std::string url = sessao.publica_arquivo(pdf);
    TfrmImpressao& f = sessao.instancia<TfrmImpressao>();
    f.fmeRelatorio.URL = url;
    f.lnkAbrir.URL = url;
    // The same document as a download, under its own name.
    f.lnkBaixar.Download = pdf.filename().string();
    f.lnkBaixar.URL = sessao.publica_arquivo(pdf, Disposicao::Anexo, f.lnkBaixar.Download);
    f.Arquivo = pdf.string();
    f.Relatorio = &rel;
    if (maiusculas(rel.DeviceType) == "PRINTER") {
        // Printed at once: the browser loads the document out of sight and opens its print
        // dialog; the preview does not stay on the page.
        f.Tag = 1;
        if (auto* pg = ui::Pagina::atual()) pg->imprime_url(url);
        return;
    }
    if (f.Showing()) f.Close();
    f.UniFormCreate();
    f.Relatorio = &rel;
    f.Tag = 0;
    f.ShowModal();
}

}  // namespace ondaria
