/*
 * Builds the dashboard's indicator cards from a fixed table and fills their values in a background
 * refresh. A refresh starts from the button, from F2, from the first-show timer or from the
 * interval timer. It works out the period, starts a painel execution and then polls it every half
 * second through tmProgresso, copying each query's texts into the value boxes as they arrive.
 * termina stops the polling, removes the wait mask and enables the button and interval timer again
 * after success and after failure alike. The button's Enabled flag is what keeps two refreshes
 * from overlapping.
 */
#include "consult/f_consulta_dashboard.hpp"

#include <algorithm>

#include "base/erros.hpp"
#include "base/texto.hpp"
#include "consult/u_painel.hpp"
#include "data/u_dm.hpp"
#include "data/u_funcoes.hpp"
#include "data/u_mensagens.hpp"
#include "data/u_trata_erros.hpp"
#include "sessao/MainModule.hpp"
#include "ui/ServerModule.hpp"

namespace ondaria {

namespace {

// One counter line of a card: its caption and the name of its value box, which the line's panel
// and caption label also use in their names.
struct Linha {
    const char* caption;
    const char* caixa;
};
// A card: panel name, title, width, whether it goes in the periodic section, and its lines in
// display order.
struct Cartao {
    const char* nome;
    const char* titulo;
    int largura;
    bool periodico;
    std::vector<Linha> linhas;
};

// The cards as the board shows them; "Cadastradas" of OUTROS ATENDIMENTOS is the sum of the card's
// other lines, and the laboratory shows "Conferidos" before "Impressos".
const std::vector<Cartao>& cartoes() {
    // Built once, on the first call; the constructor walks it in order, so this order is the order
    // on screen and in m_caixas.
    static const std::vector<Cartao> c = {
        {"pnUNID",
         "UNIDADES DE SAÚDE",
         165,
         false,
         {{"Cadastradas", "lblUNID_QTD"}, {"Com CNES", "lblUNID_CNES"}, {"Com Estoque", "lblUNID_ESTOQUE"}}},
        {"pnPACIENTES",
         "PACIENTES",
         165,
         false,
         {{"Cadastrados", "lblPACIENTES_QTD"},
          {"Ativos", "lblPACIENTES_ATIVOS"},
          {"Flutuantes", "lblPACIENTES_FLUTUANTES"},
          {"Inativos e Mortos", "lblPACIENTES_INATIVOS"}}},
        {"pnPROF",
         "PROFISSIONAIS",
         165,
         false,
         {{"Cadastrados", "lblPROF_QTD"},
          {"Ativos", "lblPROF_ATIVOS"},
          {"Genéricos", "lblPROF_GENERICOS"},
          {"Inativos", "lblPROF_INATIVOS"}}},
        {"pnPROD",
         "PRODUTOS",
         165,
         false,
         {{"Cadastrados", "lblPROD_QTD"},
          {"Com Saldo", "lblPROD_SALDO"},
          {"Valor Estoque", "lblPROD_ESTOQUE"},
          {"Itens Estoque", "lblPROD_ITENS"}}},
        {"pnESTAB",
         "ESTABELECIMENTOS",
         165,
         false,
         {{"Cadastrados", "lblESTAB_QTD"},
          {"Isentos", "lblESTAB_ISENTOS"},
          {"Exige Licença", "lblESTAB_LICENCA"},
          {"Exige Cadastro", "lblESTAB_CADASTRO"}}},
        {"pnFA",
         "FICHAS DE ATENDIMENTO",
         210,
         true,
         {{"Cadastradas", "lblFA_QTD"},
          {"Gestantes", "lblFA_GESTANTES"},
          {"Faltas", "lblFA_FALTAS"},
          {"Concluídas", "lblFA_POS"},
          {"Triagem", "lblFA_TRIAGEM"},
          {"Consultório", "lblFA_CONSULTORIO"},
          {"ESUS", "lblFA_ESUS"},
          {"SisPreNatal", "lblFA_SPN"}}},
        {"pnOUT",
         "OUTROS ATENDIMENTOS",
         210,
         true,
         {{"Cadastradas", "lblOUT_GERAL"},
          {"Internações", "lblOUT_INTERNACOES"},
          {"Fichas", "lblOUT_SADT"},
          {"Produção Diária", "lblOUT_PRODUCAO"},
          {"Laboratório", "lblOUT_LABORATORIO"},
          {"Radiologia", "lblOUT_RX"},
          {"Vacinação", "lblOUT_VACINACAO"},
          {"Atividades Coletivas", "lblOUT_COLETIVAS"}}},
        {"pnFARMA",
         "FARMACIA / ALMOXARIFADO",
         200,
         true,
         {{"Requisições", "lblFARMA_REQ"},
          {"Entradas", "lblFARMA_ENTRADAS"},
          {"Saídas", "lblFARMA_SAIDAS"},
          {"Itens Entrada", "lblFARMA_IENTRADAS"},
          {"Valor Entrada", "lblFARMA_VENTRADAS"},
          {"Itens Saída", "lblFARMA_ISAIDAS"},
          {"Valor Saída", "lblFARMA_VSAIDAS"},
          {"Transferências", "lblFARMA_TRANSF"}}},
        {"pnEX",
         "LABORATÓRIO",
         210,
         true,
         {{"Requisições", "lblEX_REQ"},
          {"Exames", "lblEX_ITENS"},
          {"Prontos", "lblEX_PRONTOS"},
          {"Conferidos", "lblEX_LIBERADOS"},
          {"Impressos", "lblEX_IMPRESSOS"},
          {"Externos", "lblEX_EXTERNOS"}}},
    };
    return c;
}

// Indexed by the period combo's item; that index is what painel::InicioPeriodo receives.
constexpr const char* kPeriodos[] = {"Hoje",     "Ultimos 7 dias",  "Este mês", "Ultimos 30 dias",
                                     "Este ano", "Ultimos 365 dias"};
struct Intervalo {
    const char* texto;
    int ms;
};
// Interval lengths in milliseconds, with 3,600,000 for one hour; item 0 matches tmAtualizar's
// starting interval.
constexpr Intervalo kIntervalos[] = {
    {"1 Hora", 3600000}, {"30 Minutos", 1800000}, {"10 Minutos", 600000}, {"5 Minutos", 300000}, {"1 Minuto", 60000}};

// Month/day/year text, the form edDataDe and edDataAte keep.
std::string data_sql(const Date& d) {
    return format_date(d, "mm/dd/yyyy");
}

// Truncates toward zero: a refresh of 2.9 seconds is shown as 2s.
long long segundos_inteiros(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

TfrmConsulta_Dashboard::TfrmConsulta_Dashboard(Sessao& sessao)
    : ui::Formulario(sessao, "frmConsulta_Dashboard", ".: Dashboard") {
    AddCls("form-dashboard");
    pnAtemporais.Layout = "row";
    pnAtemporais.AddCls("painel-secao");
    pnPeriodicos.Layout = "row";
    pnPeriodicos.AddCls("painel-secao");
    // Each line gets a row panel "pnL_<box>", a caption label "lblC_<box>" and a value label named
    // after the box itself, starting at "0"; the value label is recorded in m_caixas for caixa().
    for (const Cartao& c : cartoes()) {
        ui::Painel& secao = c.periodico ? pnPeriodicos : pnAtemporais;
        auto& cartao = secao.cria<ui::Painel>(c.nome, c.titulo);
        cartao.Width = c.largura;
        cartao.AddCls("cartao-indicador");
        for (const Linha& l : c.linhas) {
            auto& linha = cartao.cria<ui::Painel>(std::string("pnL_") + l.caixa);
            linha.Layout = "row";
            linha.AddCls("linha-indicador");
            linha.cria<ui::Rotulo>(std::string("lblC_") + l.caixa, l.caption);
            auto& valor = linha.cria<ui::Rotulo>(l.caixa, "0");
            valor.AddCls("caixa-indicador");
            valor.Hint = l.caption;
            m_caixas.push_back(&valor);
        }
    }
    pnRodape.Layout = "row";
    pnRodape.AddCls("rodape-dashboard");
    // Each item's value is its index as text ("0".."5", "0".."4"), so ItemIndex lines up with
    // kPeriodos and kIntervalos.
    for (int i = 0; i < 6; ++i) cbPeriodo.Items.push_back({std::to_string(i), kPeriodos[i]});
    for (int i = 0; i < 5; ++i) cbIntervalo.Items.push_back({std::to_string(i), kIntervalos[i].texto});
    cbPeriodo.Value = "0";
    cbIntervalo.Value = "0";
    cbPeriodo.OnChange = [this] { cbPeriodoChange(); };
    cbIntervalo.OnChange = [this] { cbIntervaloChange(); };
    btnAtualizar.OnClick = [this] { btnAtualizarClick(); };
    btnSair.OnClick = [this] { btnSairClick(); };
    lblAtualizado.AddCls("status-dashboard");
    edDataDe.Visible = false;
    edDataAte.Visible = false;
    mmLog.Visible = false;
    tmPrimeiraVez.OnTimer = [this] { tmPrimeiraVezTimer(); };
    tmAtualizar.OnTimer = [this] { tmAtualizarTimer(); };
    tmProgresso.Enabled = false;
    tmProgresso.OnTimer = [this] { coleta(); };
    // A request of its own every third of the session time-out keeps the session of an open
    // board alive; a closed board (or page) sends nothing, and its session ends as usual.
    const auto limite = UniServerModule().SessionTimeout.count();
    // Example: a time-out count of 900,000 gives 300,000; a count of 2,700,000 would give 900,000
    // and is capped at 600,000, and anything under 3,000 is raised to 1,000.
    tmManter.Interval = static_cast<int>(std::clamp<long long>(limite / 3, 1000, 600000));
    // The handler is empty: the request the tick sends is all it needs.
    tmManter.OnTimer = [] {};
    atF2.OnKey = [this] { UniFormKeyDown("F2"); };
    atEsc.OnKey = [this] { UniFormKeyDown("Escape"); };
    OnShow = [this] { UniFormShow(); };
}

TfrmConsulta_Dashboard::~TfrmConsulta_Dashboard() = default;

// A linear search by name over every value box made by the constructor.
ui::Rotulo* TfrmConsulta_Dashboard::caixa(const std::string& nome) const {
    for (ui::Rotulo* r : m_caixas)
        if (r->Name() == nome) return r;
    return nullptr;
}

void TfrmConsulta_Dashboard::UniFormShow() {
    ui::PreparaFormulario(*this, "", true);
    // A board closed in the middle of a refresh opens ready for the next one.
    m_execucao.reset();
    tmProgresso.Enabled = false;
    ui::MascaraEspera(*this, false);
    btnAtualizar.Enabled = true;
    tmAtualizar.Enabled = true;
    cbPeriodo.Value = "0";
    const Date hoje = Date::today();
    edDataDe.Text = data_sql(hoje);
    edDataAte.Text = data_sql(hoje);
    // The first refresh runs from this 300 ms timer rather than straight from the show handler.
    tmPrimeiraVez.Enabled = true;
}

void TfrmConsulta_Dashboard::tmPrimeiraVezTimer() {
    // Disabled before refreshing, so it fires only once per show.
    tmPrimeiraVez.Enabled = false;
    btnAtualizarClick();
}

void TfrmConsulta_Dashboard::tmAtualizarTimer() {
    // Skipped while a refresh runs, because the button stays disabled until termina.
    if (btnAtualizar.Enabled) btnAtualizarClick();
}

void TfrmConsulta_Dashboard::UniFormKeyDown(const std::string& tecla) {
    if (tecla == "F2") {
        if (btnAtualizar.Enabled) btnAtualizarClick();
    } else if (tecla == "Escape") {
        Close();
    }
}

void TfrmConsulta_Dashboard::btnSairClick() {
    Close();
}

void TfrmConsulta_Dashboard::cbPeriodoChange() {
    // The new period applies from the next refresh; the dates are computed again then.
    const int i = std::max(0, cbPeriodo.ItemIndex());
    edDataDe.Text = data_sql(painel::InicioPeriodo(i, Date::today()));
}

void TfrmConsulta_Dashboard::cbIntervaloChange() {
    const int i = cbIntervalo.ItemIndex();
    tmAtualizar.Enabled = false;
    // The timer is stopped and started again so the new interval counts from now; an index of -1
    // falls back to one hour.
    tmAtualizar.Interval = kIntervalos[i < 0 ? 0 : i].ms;
    tmAtualizar.Enabled = true;
}

void TfrmConsulta_Dashboard::btnAtualizarClick() {
    // A second click, F2 or timer tick while a refresh runs does nothing.
    if (!btnAtualizar.Enabled) return;
    tmAtualizar.Enabled = false;
    mmLog.Text.clear();
    lblAtualizado.Caption = "Atualizando...";
    m_inicio = std::chrono::steady_clock::now();
    btnAtualizar.Enabled = false;
    ui::MascaraEspera(*this, true, "Aguarde, atualizando ...");
    // The period is computed now, on the server, so that a board left open past midnight asks
    // for the new day.
    const Date hoje = Date::today();
    const Date de = painel::InicioPeriodo(std::max(0, cbPeriodo.ItemIndex()), hoje);
    edDataDe.Text = data_sql(de);
    edDataAte.Text = data_sql(hoje);
    // One flag per indicator, all false, so coleta copies each result only once however many polls
    // see it ready.
    m_aplicado.assign(painel::Indicadores().size(), false);
    try {
        TuMM& mm = modulo_principal(sessao());
        // If the start throws, the error is shown and termina(true) resets the form; the interval
        // timer then tries again later.
        m_execucao = painel::Inicia(mm.CAM_BANCO, mm.dm().conexao.credenciais, de, hoje);
    } catch (const std::exception& e) {
        MostraErro(e);
        termina(true);
        return;
    }
    tmProgresso.Enabled = true;
    // Polled once straight away, so results already ready at the start show without waiting for
    // the first 500 ms tick.
    coleta();
}

void TfrmConsulta_Dashboard::coleta() {
    if (!m_execucao) {
        tmProgresso.Enabled = false;
        return;
    }
    // A snapshot of the run; its results are indexed like painel::Indicadores().
    const painel::Execucao::Estado e = m_execucao->estado();
    const auto inds = painel::Indicadores();
    for (size_t i = 0; i < inds.size(); ++i) {
        const painel::Resultado& r = e.resultados[i];
        if (!r.pronto || m_aplicado[i]) continue;
        m_aplicado[i] = true;
        for (int c = 0; c < inds[i].quantas; ++c) {
            // An indicator fills its first `quantas` boxes in order, and a box name the board does
            // not have is skipped; each box also adds a log line with the query's seconds,
            // truncated.
            if (ui::Rotulo* cx = caixa(inds[i].caixas[c].nome)) cx->Caption = r.textos[c];
            mmLog.Text +=
                std::string(inds[i].caixas[c].nome) + " " + std::to_string(static_cast<long long>(r.segundos)) + "\r\n";
        }
    }
    // On an error the counters already copied stay on the board; termina runs before the message
    // so the form is usable again.
    if (e.erro) {
        termina(true);
        MostraErro(DatabaseError(*e.erro));
        return;
    }
    // The total of OUTROS ATENDIMENTOS is worked out only after every query has answered. Example:
    // boxes reading 3, 5 and 12 give "20" in lblOUT_GERAL.
    if (!e.concluida()) return;
    long long soma = 0;
    for (const char* nome : painel::CaixasOutrosAtendimentos())
        if (ui::Rotulo* cx = caixa(nome)) soma += StrParaInt(cx->Caption);
    if (ui::Rotulo* geral = caixa("lblOUT_GERAL")) geral->Caption = std::to_string(soma);
    termina(false);
}

// Ends a refresh, failed or not: no execution, no polling, no mask, the button enabled, and a
// status line with the time.
void TfrmConsulta_Dashboard::termina(bool falhou) {
    m_execucao.reset();
    tmProgresso.Enabled = false;
    ui::MascaraEspera(*this, false);
    btnAtualizar.Enabled = true;
    const std::string hora = format_time(Time::now());
    if (falhou)
        lblAtualizado.Caption = "Falha na atualização às " + hora + " (tentará de novo no próximo intervalo)";
    else
        lblAtualizado.Caption = "Atualizado às " + hora + " (" +
                                std::to_string(segundos_inteiros(std::chrono::steady_clock::now() - m_inicio)) + "s)";
    // The timer goes on after a failure too, so that the board recovers by itself.
    tmAtualizar.Enabled = true;
}

}  // namespace ondaria
