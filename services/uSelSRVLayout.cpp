/*
 * A chooser for the server report layouts. It lists the GR_RELATORIOS rows whose APLICACAO_RLT
 * equals Form and lets the operator confirm one. SelecionaLayoutServidor drives it: it sets Form,
 * shows the session's instance modally, waits for it to close, then reads COD_RLT from the current
 * row only if Confirmado is set. UniFormShow resets Confirmado and reloads the list on every show,
 * so Form must be set before ShowModal.
 */
#include "services/uSelSRVLayout.hpp"

#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"
#include "sessao/MainModule.hpp"
#include "ui/pagina.hpp"

namespace ondaria {

const char* const kSqlLayoutsServidor =
    "SELECT * \n"
    "FROM GR_RELATORIOS\n"
    "WHERE APLICACAO_RLT =:FORM";

TfSelSRVLayout::TfSelSRVLayout(Sessao& sessao) : ui::Formulario(sessao, "fSelSRVLayout", "Selecione um layout") {
    dbgLayouts.DataSource = &cdsLayouts;
    dbgLayouts.Cartoes = true;
    dbgLayouts.Columns = {
        {"COD_EMP_RLT", "Empresa", 0, "right", false},
        {"COD_RLT", "Código", 60, "right"},
        {"APLICACAO_RLT", "Aplicação", 0, "", false},
        {"DESCR_RLT", "Descrição", 300},
        {"ARQUIVO_RLT", "Arquivo", 200},
        {"PADRAO_RLT", "Padrão", 60, "center"},
        {"IMP_PADRAO_RLT", "Imprime Padrão", 60, "center"},
        {"LOGIN_INC_RLT", "Incluído por", 100},
        {"DTA_INC_RLT", "Inclusão", 130},
        {"LOGIN_ALT_RLT", "Alterado por", 100},
        {"DTA_ALT_RLT", "Alteração", 130},
        {"IMPORTADO_RLT", "Importado", 60, "center"},
        {"WEB_RLT", "Web", 50, "center"},
        {"LAYOUT_RLT", "Layout", 0, "", false},
        {"LAYOUTRB_RLT", "Layout RB", 0, "", false},
    };
    // A double-click goes through the same empty-list check as the button, so it cannot confirm a
    // missing row.
    dbgLayouts.OnDblClick = [this] { btnConfirmarClick(); };
    pnBotoes.Layout = "row";
    btnConfirmar.OnClick = [this] { btnConfirmarClick(); };
    btnSair.OnClick = [this] { Close(); };
    lblDownload.AddCls("link");
    lblDownload.OnClick = [this] { lblDownloadClick(); };
    OnShow = [this] { UniFormShow(); };
}

void TfSelSRVLayout::UniFormShow() {
    // Cleared on each show, so a confirmation from an earlier opening of the same instance is not
    // read as a new choice.
    Confirmado = false;
    // The download link appears only when a designer address is configured; lblDownloadClick
    // checks the address again.
    lblDownload.Visible = !ajustes_relatorios().endereco_designer_servidor.empty();
    Params p;
    p.set("FORM", Form);
    cdsLayouts.close();
    cdsLayouts.set_data(modulo_principal(sessao()).dm().AbreSQLDados(kSqlLayoutsServidor, p));
    // Confirming without moving picks the first listed layout.
    cdsLayouts.first();
}

void TfSelSRVLayout::btnConfirmarClick() {
    if (!cdsLayouts.active() || cdsLayouts.is_empty()) {
        Mensagem("Nenhum layout para selecionar.", mtInfo);
        return;
    }
    Confirmado = true;
    Close();
}

void TfSelSRVLayout::lblDownloadClick() {
    const std::string& url = ajustes_relatorios().endereco_designer_servidor;
    // Nothing opens when there is no current page or no address.
    if (auto* pg = ui::Pagina::atual(); pg && !url.empty()) pg->abre_janela(url, 600, 300);
}

ui::Tarefa SelecionaLayoutServidor(Sessao& sessao, const std::string& form, std::optional<int64_t>& cod_rlt) {
    // Reset first, so leaving without confirming, or confirming an empty list, yields nullopt.
    cod_rlt.reset();
    TfSelSRVLayout& f = sessao.instancia<TfSelSRVLayout>();
    f.Form = form;
    f.ShowModal();
    // Suspends until the form closes; btnConfirmarClick sets Confirmado before Close, so it is
    // already final here.
    co_await ui::EsperaFechar{f};
    if (f.Confirmado && f.cdsLayouts.active() && !f.cdsLayouts.is_empty())
        cod_rlt = f.cdsLayouts.field_by_name("COD_RLT").as_int();
}

}  // namespace ondaria
