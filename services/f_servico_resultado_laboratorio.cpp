/*
 * Lets a citizen fetch a laboratory request's result report. The typed web key is read back into a
 * request number, then checked against the identified citizen's own requests or against a typed
 * card number or birth date. Once the guessing limit allows it and the check passes, the request's
 * items and header are loaded into the spreadsheet module and printed under the stored or built-in
 * layout. On show, the form reads the installation's release flag, the identified citizen's
 * request history and the built-in design. A double click on a history row fills in the key and
 * runs the same print path.
 */
#include "services/f_servico_resultado_laboratorio.hpp"

#include "base/texto.hpp"
#include "data/u_classes.hpp"
#include "data/u_funcoes.hpp"
#include "data/u_mensagens.hpp"
#include "data/u_trata_erros.hpp"
#include "http/sessoes.hpp"
#include "reports/ReportClass.hpp"
#include "services/f_identificacao.hpp"
#include "services/f_relatorios.hpp"
#include "services/u_dm_ondaria.hpp"
#include "services/u_dm_planilha.hpp"
#include "services/u_laudo_regras.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "ui/pagina.hpp"

namespace ondaria {

TfrmServico_Laudo_Laboratorio::TfrmServico_Laudo_Laboratorio(Sessao& sessao)
    : ui::Formulario(sessao, "frmServico_Laudo_Laboratorio", ".: Resultados de Exames Laboratoriais"),
      Crip(criptoWeb()) {
    AddCls("form-laudo");
    edChave.UpperCase = true;
    edChave.AddCls("negrito");
    edChave.Hint = "Chave impressa na requisição";
    lblIdentificar.AddCls("botao-link");
    lblIdentificar.OnClick = [this] { return lblIdentificarClick(); };
    edParametro.Hint = "CNS ou data de nascimento (dd/mm/aaaa)";
    pnBotoes.Layout = "row";
    pnBotoes.AddCls("botoes");
    btnImprimir.ScreenMask = "Gerando o resultado...";
    btnImprimir.OnClick = [this] { btnImprimirClick(); };
    btnSair.OnClick = [this] { btnSairClick(); };
    // The button stays hidden until UniFormShow asks PodeGerenciarLayouts, so a form that is never
    // shown offers no layout manager.
    btnLayout.Visible = false;
    btnLayout.OnClick = [this] { return btnLayoutClick(); };
    lblAjuda.AddCls("ajuda-laudo");

    pnHistorico.Visible = false;
    pgcHistorico.Pages.front()->Closable = false;
    pgcHistorico.ActivePage = 0;
    dbgLista.Hint = "Seus resultados";
    dbgLista.DataSource = &cdsHistorico;
    dbgLista.Columns = {{"DT_REQUER", "Data", 90},
                        {"NR_REQUI", "Requisição", 120},
                        {"EXAME", "Exame", 250},
                        {"UNIDADE", "Local", 320},
                        {"MEDICO", "Profissional", 300}};
    dbgLista.OnDrawCell = [](const ui::Grade::Coluna& c, int, ui::Grade::Celula& cel) {
        if (c.campo == "DT_REQUER" || c.campo == "NR_REQUI") cel.classe = "celula-verde";
    };
    dbgLista.OnDblClick = [this] { dbgListaDblClick(); };
    OnShow = [this] { UniFormShow(); };
}

void TfrmServico_Laudo_Laboratorio::UniFormShow() {
    ui::PreparaFormulario(*this, "", true);
    btnLayout.Visible = PodeGerenciarLayouts(sessao());
    Tdm& dm = modulo_principal(sessao()).dm();
    // The installation's release rule.
    if (!dm.cdsCliente.active()) dm.cdsCliente.set_data(dm.AbreSQLDados(TDadosMunicipios::Get_SQL(1)));
    // Cleared first: with no client row or no FLG_SOMENTE_CONFERIDO field, the flag is not "S",
    // and ColetaLaudo is then told not to keep to released results.
    LAB_CONFERIDO.clear();
    if (!dm.cdsCliente.is_empty()) {
        dm.cdsCliente.first();
        if (Field* f = dm.cdsCliente.find_field("FLG_SOMENTE_CONFERIDO")) LAB_CONFERIDO = f->as_string();
    }
    // The identified citizen's requests.
    const std::string matricula = apara(sessao().instancia<TdmOndaria>().Matricula);
    cdsHistorico.close();
    pnHistorico.Visible = false;
    // The history is queried only for a matricula made wholly of digits and at most 18 long, which
    // keeps std::stoll inside int64 range (18 nines is below 9.22e18). Anything else leaves the
    // panel hidden.
    if (!matricula.empty() && SoNumeros(matricula) == matricula && matricula.size() <= 18) {
        Params p;
        p.set("NMATRICULA", static_cast<int64_t>(std::stoll(matricula)));
        cdsHistorico.set_data(dm.AbreSQLDados(TEx_requisicao::Get_SQL(5), p));
        pnHistorico.Visible = !cdsHistorico.is_empty();
    }
    // Read on every show, so the print can load the built-in design whenever no stored layout is
    // found.
    RESULTADO_PADRAO = TdmPlanilha::DesenhoPadrao();
    // Signatures are read at print time, only the one the report prints.
    const bool anonimo = matricula.empty();
    // Only an anonymous visitor types a card or birth date; btnImprimirClick uses
    // edParametro.Visible to choose which check to run.
    edParametro.Visible = anonimo;
    lblIdentificar.Visible = anonimo;
    lblAjuda.Visible = pnHistorico.Visible;
    edChave.SetFocus();
}

void TfrmServico_Laudo_Laboratorio::Recusa(const std::string& texto, ui::Controle* foco) {
    Mensagem(texto, mtAlerta);
    if (foco) foco->SetFocus();
}

bool TfrmServico_Laudo_Laboratorio::PodeTentar(const std::string& chave) {
    return TentativaPermitida(sessao(), chave);
}

void TfrmServico_Laudo_Laboratorio::RegistraFalha(const std::string& chave) {
    TentativaFalhou(sessao(), chave);
}

void TfrmServico_Laudo_Laboratorio::RegistraAcerto() {
    TentativaConfirmada(sessao());
}

void TfrmServico_Laudo_Laboratorio::btnImprimirClick() {
    // An empty key, or an anonymous visitor's empty datum, is refused before the limit is
    // consulted, so neither counts as an attempt.
    if (apara(edChave.Text).empty()) return Recusa(kInformeChave, &edChave);
    if (edParametro.Visible && apara(edParametro.Text).empty()) return Recusa(kInformeParametro, &edParametro);

    Tdm& dm = modulo_principal(sessao()).dm();
    const std::string matricula = apara(sessao().instancia<TdmOndaria>().Matricula);
    const DadoPaciente dado = edParametro.Visible ? LeDadoPaciente(edParametro.Text) : DadoPaciente{};
    // A datum that is neither a date nor a card number is a typing slip, told as such: it is no
    // guess at anyone's data and is not counted.
    if (edParametro.Visible && dado.tipo == DadoPaciente::Nenhum) return Recusa(kFormatoDadoPaciente, &edParametro);
    // Checks count under the request the key stands for, however it was typed; a key that stands
    // for no request counts against the session and the address only.
    const std::optional<std::string> nr = LeChaveLaudo(dm.criptoWeb, maiusculas(apara(edChave.Text)));
    // For example, a key that deciphers to request 12345 is counted as "requisicao:12345"; an
    // unreadable key is counted under an empty string.
    const std::string chave = nr ? "requisicao:" + *nr : std::string();
    // On false the click simply ends; PodeTentar's refusal has already told the citizen.
    if (!PodeTentar(chave)) return;
    if (!nr) {
        RegistraFalha(chave);
        return Recusa(kChaveInvalida, &edChave);
    }
    // Someone identified reaches their own requests only; anyone else needs the patient's card
    // or birth date beside the key. A datum that is neither is refused before any query.
    const std::optional<int64_t> unidade =
        edParametro.Visible ? ConfereRequisicao(dm, *nr, dado) : ConfereRequisicaoDoCidadao(dm, *nr, matricula);
    if (!unidade) {
        RegistraFalha(chave);
        return Recusa(kDadosNaoConferem);
    }
    // Recorded as soon as the request check passes, before the data are collected, so a request
    // whose results are not ready still counts as a passed check.
    RegistraAcerto();

    DadosLaudo d = ColetaLaudo(dm, *unidade, *nr, LAB_CONFERIDO == "S");
    TdmPlanilha& planilha = sessao().instancia<TdmPlanilha>();
    // prof stays an empty Value when the header has no rows or no CD_PROF column; otherwise it is
    // the first header row's CD_PROF, handed to CarregaAssinaturas.
    Value prof;
    if (!d.cabecalho.linhas.empty())
        for (size_t i = 0; i < d.cabecalho.campos.size(); ++i)
            if (d.cabecalho.campos[i].name == "CD_PROF") prof = d.cabecalho.linhas.front().atual[i];
    // Missing items, or a load the spreadsheet refuses, are reported as not ready, with no failure
    // recorded, since the key and datum already matched.
    if (d.itens.linhas.empty() ||
        !planilha.CarregaDados(std::move(d.itens), std::move(d.cabecalho), CarregaAssinaturas(dm, prof)))
        return Recusa(kNaoProntos);

    TReportClass& rel = *modulo_principal(sessao())._REL;
    // When no stored layout loads for the origin, the design read at show time is put back into
    // the report.
    if (!CarregaLayoutPadrao(rel, planilha.ppRequisicao, TdmPlanilha::kOrigem))
        planilha.ppRequisicao.load_template_text(RESULTADO_PADRAO);
    planilha.PreparaImpressaoCidadao();
    planilha.Imprime(*nr);
}

void TfrmServico_Laudo_Laboratorio::dbgListaDblClick() {
    // The row's request number is turned back into its web key, so a history print passes the same
    // limit and ownership checks as a typed key.
    if (!cdsHistorico.active() || cdsHistorico.eof()) return;
    edChave.Text = GeraChaveWebRequisicao(Crip, cdsHistorico.field_by_name("NR_REQUI").as_string());
    btnImprimirClick();
}

ui::Tarefa TfrmServico_Laudo_Laboratorio::lblIdentificarClick() {
    // An identified citizen gets no prompt; otherwise the identification form opens only on a yes
    // answer.
    const bool identificado = !apara(sessao().instancia<TdmOndaria>().Matricula).empty();
    if (identificado) co_return;
    ui::MensagemConfirma pergunta{kPerguntaIdentificar};
    const int resposta = co_await pergunta;
    if (resposta == mrYes) sessao().instancia<TfrmServico_Identificacao>().ShowModal();
}

ui::Tarefa TfrmServico_Laudo_Laboratorio::btnLayoutClick() {
    TdmPlanilha& planilha = sessao().instancia<TdmPlanilha>();
    // The same report is passed as both the current and the original report.
    return AbreGerenciadorLayout(sessao(), "dmPlanilha", TdmPlanilha::kOrigem, "Resultado de Exames",
                                 planilha.ppRequisicao, planilha.ppRequisicao);
}

void TfrmServico_Laudo_Laboratorio::btnSairClick() {
    Close();
}

}  // namespace ondaria
