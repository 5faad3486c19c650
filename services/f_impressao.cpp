#include "services/f_impressao.hpp"

#include "base/texto.hpp"
#include "http/sessoes.hpp"
#include "sessao/MainModule.hpp"
#include "ui/pagina.hpp"

namespace ondaria {

TfrmImpressao::TfrmImpressao(Sessao& sessao) : ui::Formulario(sessao, "frmImpressao", "Visualizar Relatório") {
    AddCls("maximizado");
    Color = "#FFFFFF";
    fmeRelatorio.Titulo = "Documento";
    fmeRelatorio.Visible = false;
    pnRodape.Layout = "row";
    pnRodape.AddCls("rodape-impressao");
    btnRecarregar.Hint = "Recarregar o documento";
    btnRecarregar.OnClick = [this] { pnRodapeClick(); };
    btnSalvar.Hint = "Exportar";
    btnSalvar.ScreenMask = "Aguarde, Preparando Arquivo....";
    auto& exportar = btnSalvar.Add("Exportar");
    exportar.Add(".DOC (Word)", "exporta_doc");
    exportar.Add(".XLS (Excel)", "exporta_xls");
    // The export entries only show the mask while they run.
    btnSalvar.OnAcao = [](const std::string&) { return ui::Tarefa{}; };
    btnFluxo.Width = 130;
    btnFluxo.Visible = false;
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
    btnFluxo.Visible = modulo_principal(sessao())._IntegradoDossiva;
    fmeRelatorio.Visible = true;
}

void TfrmImpressao::pnRodapeClick() {
    fmeRelatorio.Visible = true;
    // A new address makes the browser load the frame again.
    const auto q = fmeRelatorio.URL.find('?');
    fmeRelatorio.URL = fmeRelatorio.URL.substr(0, q) + "?r=" + hex_aleatorio(4);
}

void TfrmImpressao::btnSairClick() {
    Close();
}

void TfrmImpressao::Entrega(Sessao& sessao, const std::filesystem::path& pdf, TppReport& rel) {
    const std::string url = sessao.publica_arquivo(pdf);
    TfrmImpressao& f = sessao.instancia<TfrmImpressao>();
    f.fmeRelatorio.URL = url;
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
