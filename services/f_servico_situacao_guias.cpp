#include "services/f_servico_situacao_guias.hpp"

#include <limits>
#include <utility>

#include "base/texto.hpp"
#include "data/u_chaves.hpp"
#include "data/u_classe_encaminhamento.hpp"
#include "data/u_funcoes.hpp"
#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"
#include "services/f_relatorios.hpp"
#include "services/u_dm_ondaria.hpp"
#include "services/u_dm_solicitaoes_guias.hpp"
#include "services/u_laudo_regras.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/u_limite_tentativas.hpp"

namespace ondaria {

namespace {

/// The guide number a typed key stands for; nullopt for a key that is no guide's.
std::optional<int64_t> guia_da_chave(const std::string& chave) {
    TEvCriptografa crip = criptoWeb();
    const auto n = LeChaveWebGuia(crip, chave, chaves_cifra().deslocamento_guia);
    // Guide numbers are positive database integers; anything else cannot be one.
    if (!n || *n <= 0 || *n > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return n;
}

}  // namespace

TfrmServico_Situacao_Guias::TfrmServico_Situacao_Guias(Sessao& sessao)
    : ui::Formulario(sessao, "frmServico_Situacao_Guias", ".: Situação de Guias por Paciente") {
    edChave.UpperCase = true;
    edChave.MaxLength = 40;
    edChave.EmptyText = "Chave impressa na guia";
    lblParametro.FocusControl = &edParametro;
    edParametro.Hint = lblParametro.Caption;
    edParametro.MaxLength = 20;
    edParametro.EmptyText = "CNS ou dd/mm/aaaa";
    pnBotoes.Layout = "row";
    pnBotoes.AddCls("botoes");
    btnImprimir.ScreenMask = "Aguarde, Preparando Arquivo....";
    btnImprimir.OnClick = [this] { return btnImprimirClick(); };
    btnSair.OnClick = [this] { btnSairClick(); };
    btnLayout.Visible = false;
    btnLayout.OnClick = [this] { return btnLayoutClick(); };
    lblAjuda.AddCls("ajuda");

    pnHistorico.Visible = false;
    pgcHistorico.Pages.front()->Closable = false;
    pgcHistorico.ActivePage = 0;
    dbgLista.Hint = "Suas Guias";
    dbgLista.DataSource = &cdsHistorico;
    // On a phone each guide is a card with its status right under its code, and the citizen's own
    // name last; a tap (a double click elsewhere) prints the guide.
    dbgLista.Cartoes = true;
    dbgLista.Columns = {{"ID_GUIA_ENCA", "Código", 65},
                        {"DE_ENCA_STATUS", " Status", 90},
                        {"DT_GUIA_ENCA", " Data", 85},
                        {"DESCRICAO", "Tipo", 170},
                        {"DE_ENCA_TIPO_VAGA", " Vaga/Prioridade", 105},
                        {"MEDICO", " Médico Solicitante", 200},
                        {"NOMEFANTASIA", "Unidade Solicitante", 200},
                        {"NOME", "Paciente", 250}};
    dbgLista.OnDblClick = [this] { return dbgListaDblClick(); };
    OnShow = [this] { UniFormShow(); };
}

TdmiSolicitacoesGuias& TfrmServico_Situacao_Guias::dmi() {
    return sessao().instancia<TdmiSolicitacoesGuias>();
}

std::string TfrmServico_Situacao_Guias::Matricula() {
    return apara(sessao().instancia<TdmOndaria>().Matricula);
}

void TfrmServico_Situacao_Guias::CarregaLista() {
    const std::string matricula = Matricula();
    cdsHistorico.close();
    if (matricula.empty()) {
        pnHistorico.Visible = false;
        return;
    }
    auto& get = modulo_principal(sessao()).dm().cdsGet_Data;
    get.close();
    get.command_text = TEncaminhamento::Get_SQL(3);
    get.params.clear();
    get.params.set("NMATRICULA", StrParaInt(matricula));
    get.OpenSetDataTo(cdsHistorico);
    pnHistorico.Visible = !cdsHistorico.is_empty();
}

void TfrmServico_Situacao_Guias::UniFormShow() {
    btnLayout.Visible = PodeGerenciarLayouts(sessao());
    CarregaLista();
    // The module's own copy: the report itself may hold the last stored layout it printed.
    RESULTADO_PADRAO = dmi().GUIA_PADRAO;
    const bool anonimo = Matricula().empty();
    lblParametro.Visible = anonimo;
    edParametro.Visible = anonimo;
    lblAjuda.Visible = pnHistorico.Visible;
    edChave.Text = std::exchange(m_chave_inicial, {});
    edParametro.Text.clear();
    if (!edChave.Text.empty() && edParametro.Visible)
        edParametro.SetFocus();
    else
        edChave.SetFocus();
}

void TfrmServico_Situacao_Guias::DefineChaveInicial(const std::string& chave) {
    const std::string k = maiusculas(apara(chave));
    // A web key is the hex text of enciphered bytes.
    m_chave_inicial = !k.empty() && k.size() <= 40 && de_hex(k) ? k : std::string();
}

ui::Tarefa TfrmServico_Situacao_Guias::btnImprimirClick() {
    const std::string chave = maiusculas(apara(edChave.Text));
    if (chave.empty()) {
        Mensagem("Informe a chave de identificação!", mtAlerta);
        edChave.SetFocus();
        co_return;
    }
    const bool anonimo = Matricula().empty();
    const std::string parametro = apara(edParametro.Text);
    if (anonimo && parametro.empty()) {
        Mensagem("Informe o CNS (Cartão SUS) ou Nascimento do paciente para validação!", mtAlerta);
        edParametro.SetFocus();
        co_return;
    }
    // The second datum is a date or a card number; anything else never reaches the database
    // (a text without digits would otherwise look for an empty card number).
    std::optional<Date> nascimento;
    std::string cns;
    if (anonimo) {
        // A date typed with or without its slashes, or a card of exactly fifteen digits.
        const DadoPaciente dado = LeDadoPaciente(parametro);
        if (dado.tipo == DadoPaciente::Nenhum) {
            Mensagem(kFormatoDadoPaciente, mtAlerta);
            edParametro.SetFocus();
            co_return;
        }
        if (dado.tipo == DadoPaciente::Nascimento)
            nascimento = dado.nascimento;
        else
            cns = dado.cartao;
    } else if (!cdsHistorico.active() || cdsHistorico.is_empty()) {
        Mensagem("Não há nada para imprimir!", mtAlerta);
        co_return;
    }
    // Checks count under the guide the key stands for, however it was typed; a key that stands
    // for no guide counts against the session and the address only.
    const std::optional<int64_t> guia = guia_da_chave(chave);
    const std::string contada = guia ? "guia:" + std::to_string(*guia) : std::string();
    if (!LimitePermite(contada)) co_return;
    if (!guia) {
        LimiteFalha(contada);
        Mensagem(kChaveInvalida, mtAlerta);
        edChave.SetFocus();
        co_return;
    }

    if (anonimo) {
        // The guide is printed only for the citizen whose card or birth date was given.
        auto& get = modulo_principal(sessao()).dm().cdsGet_Data;
        get.close();
        get.command_text = TEncaminhamento::Get_SQL(nascimento ? 4 : 5);
        get.params.clear();
        get.params.set("ID_GUIA_ENCA", *guia);
        if (nascimento)
            get.params.set("DATANASCIMENTO", *nascimento);
        else
            get.params.set("NCARTAO", cns);
        get.OpenSetDataTo(cdsHistorico);
        if (cdsHistorico.is_empty()) {
            cdsHistorico.close();
            LimiteFalha(contada);
            Mensagem(kNaoConfere, mtAlerta);
            co_return;
        }
    } else if (!cdsHistorico.locate("ID_GUIA_ENCA", {Value(*guia)})) {
        // An identified citizen prints only guides of their own list.
        LimiteFalha(contada);
        Mensagem(kNaoConfere, mtAlerta);
        co_return;
    }
    LimiteAcerto();
    co_await Imprime();
}

ui::Tarefa TfrmServico_Situacao_Guias::dbgListaDblClick() {
    // Only an identified citizen's own list is shown; a row is printed as it stands.
    const std::string matricula = Matricula();
    if (matricula.empty() || !pnHistorico.Visible || !cdsHistorico.active() || cdsHistorico.eof() ||
        cdsHistorico["NMATRICULA"].as_string() != matricula)
        co_return;
    edChave.Text = GeraChaveWebGuia(Crip, cdsHistorico["ID_GUIA_ENCA"].as_int(), chaves_cifra().deslocamento_guia);
    co_await Imprime();
}

ui::Tarefa TfrmServico_Situacao_Guias::Imprime() {
    if (!cdsHistorico.active() || cdsHistorico.eof()) {
        Mensagem("Não há nada para imprimir!", mtAlerta);
        co_return;
    }
    TdmiSolicitacoesGuias& d = dmi();
    d.Guia = cdsHistorico["ID_GUIA_ENCA"].as_int();
    co_await d.Imprimir(RESULTADO_PADRAO);
}

ui::Tarefa TfrmServico_Situacao_Guias::btnLayoutClick() {
    TdmiSolicitacoesGuias& d = dmi();
    return AbreGerenciadorLayout(sessao(), "dmiSolicitacoesGuias", TdmiSolicitacoesGuias::kOrigem,
                                 "Guia de Encaminhamento", d.repGuia, d.repGuia);
}

void TfrmServico_Situacao_Guias::btnSairClick() {
    Close();
}

// Every web-key check goes through the guessing limit: counted per session, client address and
// guide ("guia:" and its number, kept apart from the card numbers the identification counts).
bool TfrmServico_Situacao_Guias::LimitePermite(const std::string& contada) {
    return TentativaPermitida(sessao(), contada);
}
void TfrmServico_Situacao_Guias::LimiteFalha(const std::string& contada) {
    TentativaFalhou(sessao(), contada);
}
void TfrmServico_Situacao_Guias::LimiteAcerto() {
    TentativaConfirmada(sessao());
}

}  // namespace ondaria
