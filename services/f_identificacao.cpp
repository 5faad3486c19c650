#include "services/f_identificacao.hpp"

#include <cctype>
#include <string_view>
#include <vector>

#include "base/texto.hpp"
#include "data/u_classes.hpp"
#include "data/u_funcoes.hpp"
#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"
#include "services/f_servico_agenda_consulta.hpp"
#include "services/u_dm_ondaria.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "ui/pagina.hpp"

namespace ondaria {

namespace {

bool tem_digito(const std::string& s) {
    return s.find_first_of("0123456789") != std::string::npos;
}

/// An input mask shaped like a stored value: a digit where it has a digit, any character where
/// it has a letter, its punctuation kept as it is (escaped where the mask would read it as syntax).
std::string mascara_do_valor(const std::string& valor) {
    std::string m;
    for (unsigned char c : valor) {
        if (c >= '0' && c <= '9')
            m += '9';
        else if (std::isalpha(c) || c >= 0x80)
            m += '*';
        else {
            if (std::string_view("9a*A#[](){}|\\?+").find(static_cast<char>(c)) != std::string_view::npos) m += '\\';
            m += static_cast<char>(c);
        }
    }
    return m;
}

/// Characters [ini, ini + n) of a text counted from 1; nothing beyond its end.
std::string trecho(const std::string& s, size_t ini, size_t n) {
    if (ini == 0 || ini > s.size()) return {};
    return s.substr(ini - 1, n);
}

}  // namespace

TfrmServico_Identificacao::TfrmServico_Identificacao(Sessao& sessao)
    : ui::Formulario(sessao, "frmServico_Identificacao", ".: Identificação") {
    AddCls("form-identificacao");
    imgUsuario.Width = 94;
    imgUsuario.Height = 94;
    imgUsuario.AddCls("img-radius-10");
    edCNS.UpperCase = true;
    edCNS.MaxLength = 15;
    edCNS.Mascara = "999999999999999";
    edCNS.TipoEntrada = "tel";
    lblComplete.Visible = false;
    lblDica.Visible = false;
    lblDica.Negrito = true;
    edConferir.Visible = false;
    edConferir.Hint = "Dado de confirmação";
    edConferir.AddCls("campo-conferir");
    pnBotoes.Layout = "row";
    pnBotoes.AddCls("botoes");
    btnConfirmar.ScreenMask = "Efetuando verificações...";
    btnConfirmar.OnClick = [this] { btnConfirmarClick(); };
    btnSair.OnClick = [this] { btnSairClick(); };
    OnShow = [this] { UniFormShow(); };
}

void TfrmServico_Identificacao::UniFormShow() {
    ui::PreparaFormulario(*this, "", true);
    // The form is the session's single instance: on a shared computer the citizen before may
    // have used it. Nothing of theirs (card, hint, the datum they typed) stays on screen or is
    // compared with what the next citizen types.
    Limpa();
    edNascimento.MaxDate = Date::today();
    edCNS.SetFocus();
}

void TfrmServico_Identificacao::Limpa() {
    edCNS.Text.clear();
    edNascimento.Clear();
    EscondeConfirmacao();
    m_matricula.clear();
}

void TfrmServico_Identificacao::EscondeConfirmacao() {
    lblComplete.Visible = lblDica.Visible = edConferir.Visible = false;
    lblComplete.Caption.clear();
    lblDica.Caption.clear();
    edConferir.Text.clear();
    edConferir.FieldLabel.clear();
    edConferir.Mascara.clear();
    m_esperado.clear();
    m_dica_de.clear();
}

bool TfrmServico_Identificacao::Consulta(bool com_nascimento) {
    Tdm& dm = modulo_principal(sessao()).dm();
    auto& cds = dm.cdsGet_Values;
    cds.close();
    cds.command_text = TCadsocial::Get_SQL(com_nascimento ? 4 : 3);
    cds.params.clear();
    cds.params.set("NCARTAO", Value(SoNumeros(edCNS.Text)));
    if (com_nascimento) cds.params.set("DATANASCIMENTO", Value(*edNascimento.Date_()));
    cds.open();
    return !cds.is_empty();
}

bool TfrmServico_Identificacao::PassoCNS() {
    // Each failure sends the citizen back to the field it is about.
    edCNS.SetFocus();
    if (apara(edCNS.Text).empty()) {
        Mensagem("Informe o seu CNS!", mtAlerta);
        return false;
    }
    // A card number has fifteen digits: a longer one is not a card whose first fifteen digits
    // happen to check, and is refused before anything is looked up or counted.
    const std::string digitos = SoNumeros(edCNS.Text);
    if (digitos.size() != 15) {
        Mensagem("Número cartão SUS inválido.", mtErro);
        return false;
    }
    if (!ValidaCNS(digitos, true)) return false;
    // Too many failed checks in this session, from this address or against this card: refused
    // before the register is read.
    if (!TentativaPermitida(sessao(), SoNumeros(edCNS.Text))) return false;
    m_matricula.clear();
    const bool achou = Consulta(false);
    auto& cds = modulo_principal(sessao()).dm().cdsGet_Values;
    if (!achou) {
        cds.close();
        TentativaFalhou(sessao(), SoNumeros(edCNS.Text));
        Mensagem("CNS não encontrado no banco de dados!", mtAlerta);
        return false;
    }
    cds.first();
    m_matricula = cds.field_by_name("NMATRICULA").as_string();
    cds.close();
    return true;
}

bool TfrmServico_Identificacao::PassoNascimento() {
    edNascimento.SetFocus();
    if (DataVazia(edNascimento.Text)) {
        Mensagem("Informe sua  Data de Nascimento!", mtAlerta);
        return false;
    }
    if (!edNascimento.Date_()) {
        Mensagem("Data de Nascimento Inválida!", mtAlerta);
        return false;
    }
    m_matricula.clear();
    const bool achou = Consulta(true);
    auto& cds = modulo_principal(sessao()).dm().cdsGet_Values;
    if (!achou) {
        cds.close();
        TentativaFalhou(sessao(), SoNumeros(edCNS.Text));
        Mensagem("A data de nascimento informada não coincide com o CNS!", mtAlerta);
        return false;
    }
    cds.first();
    m_matricula = cds.field_by_name("NMATRICULA").as_string();
    const std::string cpf = cds.field_by_name("CPF").as_string();
    const std::string celular = cds.field_by_name("CELULAR").as_string();
    cds.close();
    // The datum typed beside another citizen's hint is not compared: it answered that hint.
    // The field starts empty under the hint of the row that matched now.
    if (edConferir.Visible && m_dica_de != m_matricula) EscondeConfirmacao();
    m_dica_de = m_matricula;
    // The field takes the datum's shape: its label says what to type, its mask keeps the
    // punctuation as stored (the comparison below stays exact) and a phone shows its number keys.
    if (tem_digito(cpf)) {
        m_esperado = cpf;
        lblComplete.Caption = "Validando CPF: ";
        lblDica.Caption = DicaCPF(cpf);
        edConferir.FieldLabel = "Digite seu CPF";
        edConferir.Mascara = mascara_do_valor(apara(cpf));
    } else if (tem_digito(celular)) {
        m_esperado = celular;
        lblComplete.Caption = "Validando Celular: ";
        lblDica.Caption = DicaCelular(celular);
        edConferir.FieldLabel = "Digite seu celular";
        edConferir.Mascara = mascara_do_valor(apara(celular));
    } else {
        m_esperado.clear();
        edConferir.FieldLabel.clear();
        edConferir.Mascara.clear();
        lblComplete.Visible = lblDica.Visible = edConferir.Visible = true;
        Mensagem("Não há dados suficientes para confirmação do seu cadastro! Vá até a unidade", mtAlerta);
        return false;
    }
    lblComplete.Visible = lblDica.Visible = edConferir.Visible = true;
    edConferir.SetFocus();
    return true;
}

bool TfrmServico_Identificacao::PassoConfirmacao() {
    const std::string digitado = apara(edConferir.Text);
    if (digitado.empty()) {
        Mensagem("Informe o dado de confirmação!", mtAlerta);
        edConferir.SetFocus();
        return false;
    }
    if (digitado != apara(m_esperado)) {
        TentativaFalhou(sessao(), SoNumeros(edCNS.Text));
        Mensagem("O valor não confere!", mtAlerta);
        edConferir.SetFocus();
        return false;
    }
    return true;
}

void TfrmServico_Identificacao::Sucesso() {
    // The name and register number come from the first row of the CNS alone.
    Consulta(false);
    auto& cds = modulo_principal(sessao()).dm().cdsGet_Values;
    cds.first();
    m_matricula = cds.field_by_name("NMATRICULA").as_string();
    const std::string nome = cds.field_by_name("NOME").as_string();
    ui::Pagina* pg = ui::Pagina::atual();
    if (pg && pg->principal())
        if (auto* lbl = dynamic_cast<ui::Rotulo*>(pg->principal()->procura("lblPaciente")))
            lbl->Caption = "Olá, " + nome;
    Mensagem("Bem-vindo " + nome, mtInfo);
    cds.close();
    sessao().instancia<TdmOndaria>().Matricula = m_matricula;
    TentativaConfirmada(sessao());
    // A key or cookie known before the identification stops working.
    sessao().renova_id();
    // The personal services open afresh for the citizen now identified: the results list, the
    // guides and the vaccination card that were on screen are shown again where they were, now
    // with the citizen's records (a screen that said "Identifique-se primeiro!" fills in). An
    // open appointment form keeps the citizen's choices and shows their appointments.
    std::vector<ui::Formulario*> reabrir;
    if (pg) {
        for (const char* nome_form :
             {"frmServico_Laudo_Laboratorio", "frmServico_Situacao_Guias", "frmCarteira_Nacional"})
            if (ui::Formulario* f = pg->procura(nome_form); f && f->Showing()) {
                if (f->exibicao() == ui::Exibicao::Embutido)
                    reabrir.push_back(f);
                else
                    f->Close();
            }
    }
    if (auto* agenda = sessao().procura<TfrmServico_Agenda_Consultas>(); agenda && agenda->Showing())
        agenda->CarregaHistorico();
    // Nothing of this identification stays in the form for the next one.
    Limpa();
    Close();
    for (ui::Formulario* f : reabrir) f->ShowEmbutido();
}

void TfrmServico_Identificacao::btnConfirmarClick() {
    if (!PassoCNS()) return;
    if (!PassoNascimento()) return;
    if (!PassoConfirmacao()) return;
    Sucesso();
}

void TfrmServico_Identificacao::btnSairClick() {
    Close();
}

std::string TfrmServico_Identificacao::DicaCPF(const std::string& cpf) {
    return trecho(cpf, 1, 2) + "#.###.###-" + trecho(cpf, 13, 2);
}

std::string TfrmServico_Identificacao::DicaCelular(const std::string& celular) {
    return trecho(celular, 1, 6) + "###-###" + trecho(celular, 14, 1);
}

}  // namespace ondaria
