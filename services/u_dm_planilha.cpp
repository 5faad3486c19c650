/*
 * Prints a laboratory report: a requisition header, its exam items and the responsible
 * professional's signature, through GeraImpressao with the session's report object. The
 * constructor adds five calculated text columns to the header set, loads the built-in design,
 * binds both pipelines and attaches the band and element handlers by name. The calls go in order:
 * CarregaData fills the sets and picks the signature, PreparaImpressaoCidadao sets which elements
 * show and marks Tag 1, and Imprime renders and then closes the header and items. While printing,
 * each handler reads the current exam row through Item and changes visibility, fonts, heights or
 * values; Tag 1 is what turns on the citizen-only parts.
 */
#include "services/u_dm_planilha.hpp"

#include <iostream>

#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/u_classes.hpp"
#include "http/sessoes.hpp"
#include "reports/modelos_embutidos.hpp"
#include "services/u_laudo_regras.hpp"
#include "sessao/MainModule.hpp"

namespace ondaria {

namespace {

/// Height of one line of the reference values (15 pixels of the design).
constexpr double kLinhaValorNormal = 3.969;

// Every calculated header column is a 20-character string; IDADE is stored as text too.
FieldDef calculado(const char* nome) {
    FieldDef d;
    d.name = nome;
    d.type = FieldType::String;
    d.size = 20;
    return d;
}

// A null value reads as empty text, so a test such as == "S" treats a null flag as off.
std::string texto(const Value& v) {
    return v.is_null() ? std::string() : v.as_string();
}

}  // namespace

TdmPlanilha::TdmPlanilha(Tdm& dm, TReportClass& rel)
    : ppDBReq{"ppDBReq", "Requisicao", &cdsReq},
      ppDBItens{"ppDBItens", "Exames", &cdsItens},
      Crip(criptoWeb()),
      m_dm(dm),
      m_rel(rel) {
    // These columns are declared before any open, and cdsReqCalcFields fills them.
    for (const char* c : {"CHAVE_WEB", "IDADE", "IDADE_DESCR", "TIPO_IDADE", "USUARIO_IMPRIMIU"})
        cdsReq.add_field(calculado(c), FieldKind::Calculated);
    // The columns are filled once per opening, for every row, not row by row as the report reads
    // them.
    cdsReq.after_open = [this](TUniClientDataSet& ds) { cdsReqCalcFields(ds); };
    ppRequisicao.load_template_text(DesenhoPadrao());
    ppRequisicao.DeviceType = "Screen";
    ppRequisicao.DefaultFileDeviceType = "PDF";
    ppRequisicao.add_pipeline(ppDBReq);
    ppRequisicao.add_pipeline(ppDBItens);
    LigaEventos();
}

TdmPlanilha::TdmPlanilha(Sessao& sessao) : TdmPlanilha(modulo_principal(sessao).dm(), *modulo_principal(sessao)._REL) {}

std::string TdmPlanilha::DesenhoPadrao() {
    return std::string(modelo_embutido("laudo_laboratorio"));
}

void TdmPlanilha::LigaEventos() {
    // The handlers are bound by element and band name, so a stored design that has elements of
    // these names gets them too; one that lacks some still prints.
    auto& ev = ppRequisicao.Events;
    ev.before_print("ppDetailBand1", [this](TppBand& b) { ppDetailBand1BeforePrint(b); });
    ev.before_print("ppGroupHeaderBand3", [this](TppBand& b) { ppGroupHeaderBand3BeforePrint(b); });
    ev.before_print("ppGroupHeaderBand4", [this](TppBand& b) { ppGroupHeaderBand4BeforePrint(b); });
    ev.before_print("ppGroupFooterBand5", [this](TppBand& b) { ppGroupFooterBand5BeforePrint(b); });
    ev.on_calc("ppResultado", [this](TppComponent& c, Value& v) { ppResultadoCalc(c, v); });
    ev.on_calc("ppResultado2", [this](TppComponent& c, Value& v) { ppResultadoCalc(c, v); });
    ev.on_calc("ppValorNormal", [this](TppComponent& c, Value& v) { ppValorNormalCalc(c, v); });
    ev.on_calc("ppResultAnt", [this](TppComponent& c, Value& v) { ppResultAntCalc(c, v); });
    ev.on_calc("ppVariable3", [this](TppComponent& c, Value& v) { ppVariable3Calc(c, v); });
    ev.on_print("ppImage1", [this](TppComponent& c) { ppImage1Print(c); });
}

void TdmPlanilha::cdsReqCalcFields(TUniClientDataSet& ds) {
    // An empty set is left alone. Otherwise every row is walked, and the cursor goes back to its
    // starting row so the report begins where the set stood.
    if (ds.is_empty()) return;
    const int atual = ds.rec_no();
    for (ds.first(); !ds.eof(); ds.next()) {
        // A row whose values cannot be worked out keeps its columns as they were, and the loop
        // goes on to the next row.
        try {
            const std::string nr = ds.field_by_name("NR_REQUI").as_string();
            ds.field_by_name("CHAVE_WEB").set_value(GeraChaveWebRequisicao(Crip, nr));
            Field* nasc = ds.find_field("DATANASCIMENTO");
            Field* req = ds.find_field("DT_REQUER");
            // A missing date column passes a null value to DescreveIdade rather than failing the
            // row.
            const IdadeDescrita i = DescreveIdade(nasc ? nasc->value() : Value{}, req ? req->value() : Value{});
            ds.field_by_name("IDADE").set_value(std::to_string(i.numero));
            ds.field_by_name("IDADE_DESCR").set_value(i.descricao);
            ds.field_by_name("TIPO_IDADE").set_value(i.tipo);
            ds.field_by_name("USUARIO_IMPRIMIU").set_value(m_dm.globais.US_NOME);
        } catch (const std::exception&) {
            // A header the report cannot describe prints without these columns.
        }
    }
    ds.move_to(atual);
}

// With no items it returns false and leaves all three sets untouched. Otherwise the header and
// items are put on their first rows, so Item reads the first exam.
bool TdmPlanilha::CarregaDados(DataPacket itens, DataPacket cabecalho, DataPacket assinaturas) {
    if (itens.linhas.empty()) return false;
    cdsItens.set_data(std::move(itens));
    cdsReq.set_data(std::move(cabecalho));
    cdsAssinatura.set_data(std::move(assinaturas));
    cdsItens.first();
    cdsReq.first();
    // The signature printed is the responsible professional's, whose name and text the page
    // footer prints beside it.
    m_assinatura.clear();
    Field* prof = cdsReq.active() && !cdsReq.eof() ? cdsReq.find_field("CD_PROF") : nullptr;
    // The first signature row whose CD_PROF matches the header's ends the search, even when its
    // image is null, and then no signature prints.
    if (prof && !prof->is_null() && cdsAssinatura.active()) {
        for (cdsAssinatura.first(); !cdsAssinatura.eof(); cdsAssinatura.next()) {
            Field* cd = cdsAssinatura.find_field("CD_PROF");
            if (!cd || cd->is_null() || cd->as_int() != prof->as_int()) continue;
            Field* img = cdsAssinatura.find_field("ASSINATURA");
            if (img && !img->is_null()) m_assinatura = img->as_string();
            break;
        }
    }
    // An image that figura_legivel rejects is logged with the requisition number and dropped, so
    // ppImage1Print shows an empty picture instead of failing the print.
    if (prof && !m_assinatura.empty()) {
        std::string motivo;
        if (!figura_legivel(m_assinatura, &motivo)) {
            const Field* req = cdsReq.find_field("NR_REQUI");
            registro::aviso("laudo " + (req ? texto(req->value()) : std::string("?")) +
                            ": a assinatura do profissional " + prof->as_string() + " não será impressa (" + motivo +
                            ")");
            m_assinatura.clear();
        }
    }
    return true;
}

void TdmPlanilha::Mostra(const char* componente, bool visivel) {
    if (TppComponent* c = ppRequisicao.find_component(componente)) c->Visible = visivel;
}

// Tag = 1 is what the handlers test before they show previous results, method, material,
// observations and the reference unit.
void TdmPlanilha::PreparaImpressaoCidadao() {
    Mostra("ppRegResponsavel", true);
    Mostra("ppRegComprovante", false);
    Mostra("ppLinha_Resultado", false);
    Mostra("ppResultado", true);
    Mostra("ppDBText_Unidade", true);
    Mostra("ppValorNormal", true);
    Mostra("ppUnid_ValorNormal", true);
    ppRequisicao.Tag = 1;
}

// The document is named kDocumento plus the requisition number. cdsAssinatura and m_assinatura are
// kept until the next CarregaDados.
void TdmPlanilha::Imprime(const std::string& nr_requi) {
    GeraImpressao(m_rel, kDocumento + nr_requi, ppRequisicao);
    cdsReq.close();
    cdsItens.close();
}

// Gives a null value when the items set is closed, at its end or lacks the column, so every
// handler reads an absent column as unset.
Value TdmPlanilha::Item(const char* campo) const {
    if (!cdsItens.active() || cdsItens.eof()) return {};
    Field* f = cdsItens.find_field(campo);
    return f ? f->value() : Value{};
}

std::string TdmPlanilha::ItemTexto(const char* campo) const {
    return texto(Item(campo));
}

// --- Handlers -------------------------------------------------------------------------------
// Each acts only on the elements the design has; a failure inside one leaves the element as it
// was and the print goes on.

void TdmPlanilha::ppDetailBand1BeforePrint(TppBand&) {
    try {
        const std::string exibe = ItemTexto("EXIBE_EXAME");
        // EXIBE_EXAME "N" shows the label and "S" shows the exam text; any other value hides both.
        Mostra("ppLabel_Resultado", exibe == "N");
        Mostra("ppDBText_Exame", exibe == "S");
        Mostra("ppResultAnt", ppRequisicao.Tag == 1 && ItemTexto("FLAG_IMPRESULANT") == "S");
        if (TppComponent* r = ppRequisicao.find_component("ppResultado")) {
            r->Font.Bold = ItemTexto("FLAG_NEGRITO") == "S";
            r->Font.Underline = ItemTexto("FLAG_SUBLINHADO") == "S";
        }
    } catch (const std::exception&) {
    }
}

void TdmPlanilha::ppGroupHeaderBand3BeforePrint(TppBand& b) {
    try {
        // The break is decided per group, from the exam row current when the group header prints.
        b.NewPage = ItemTexto("FLAG_NOVAPAGINA") == "S";
        Mostra("ppDBText_Grupo", ItemTexto("EXIBE_GRUPO") == "S");
    } catch (const std::exception&) {
    }
}

void TdmPlanilha::ppGroupHeaderBand4BeforePrint(TppBand&) {
    try {
        Mostra("ppDBText_SubGrupo", ItemTexto("EXIBE_SUBGRU") == "S");
        Mostra("ppDBText_Reservado", !apara(ItemTexto("RESERVADO")).empty());
    } catch (const std::exception&) {
    }
}

void TdmPlanilha::ppGroupFooterBand5BeforePrint(TppBand& b) {
    try {
        const bool cidadao = ppRequisicao.Tag == 1;
        const bool metodo = cidadao && ItemTexto("FLAG_IMPMETODO") == "S";
        const bool material = cidadao && ItemTexto("FLAG_IMPMATERIAL") == "S";
        Mostra("ppLabel_Metodo", metodo);
        Mostra("ppDBText_Metodo", metodo);
        Mostra("ppDBMemo_Obser", cidadao && !Item("OBSER").is_null());
        Mostra("ppLabel_Material", material);
        Mostra("ppDBText_Material", material);
        // A footer with nothing to show takes no room.
        bool algum = false;
        // Every component of the band counts, including those not switched here, so a design with
        // another visible element keeps the footer.
        for (auto& c : b.Components) algum = algum || c->Visible;
        b.Visible = algum;
    } catch (const std::exception&) {
    }
}

// ppResultado and ppResultado2 share this handler. Each call sets both elements' values and
// returns the one asked for. For example, called for ppResultado2 with mostra_resultado2 false, it
// gives null and hides ppResultado2.
void TdmPlanilha::ppResultadoCalc(TppComponent& c, Value& v) {
    try {
        const TextoResultado t = CalculaResultado(Item("DE_RESULTADO"), Item("DE_RESULTADO2"), Item("FLAG_DESTACAR"));
        TppComponent* r1 = ppRequisicao.find_component("ppResultado");
        TppComponent* r2 = ppRequisicao.find_component("ppResultado2");
        if (r1) r1->VarValue = t.resultado;
        if (r2) {
            r2->VarValue = t.mostra_resultado2 ? Value(t.resultado2) : Value{};
            r2->Visible = t.mostra_resultado2;
        }
        v = c.Name == "ppResultado2" ? (t.mostra_resultado2 ? Value(t.resultado2) : Value{}) : Value(t.resultado);
        Mostra("ppDBText_Reservado", !apara(ItemTexto("RESERVADO")).empty());
    } catch (const std::exception&) {
    }
}

// The height is one line per carriage return plus one. For example, "a\rb\rc" has two returns, so
// 3 × 3.969 = 11.907.
void TdmPlanilha::ppValorNormalCalc(TppComponent& c, Value& v) {
    try {
        const std::string t = ItemTexto("VALORES_NORMAIS");
        v = t.empty() ? Value{} : Value(t);
        // One line per reference value, so that every line shows and the row grows with them.
        c.Height = kLinhaValorNormal * static_cast<double>(1 + std::count(t.begin(), t.end(), '\r'));
        // A unit that every reference line already ends with is not printed again after it.
        if (ppRequisicao.Tag == 1)
            Mostra("ppUnid_ValorNormal", !t.empty() && !ValoresTrazemUnidade(t, ItemTexto("DE_ABREVIACAO")));
    } catch (const std::exception&) {
    }
}

// Previous results pass through as they are, null included; only Tag 1 with FLAG_IMPRESULANT "S"
// shows the element.
void TdmPlanilha::ppResultAntCalc(TppComponent&, Value& v) {
    try {
        v = Item("RESULTADOS_ANTERIORES");
    } catch (const std::exception&) {
    }
}

// Gives the client's MUNICIPIO, ", " and today's date in the "dddddd" format. With cdsCliente
// closed or without the column, the text starts with ", ".
void TdmPlanilha::ppVariable3Calc(TppComponent&, Value& v) {
    try {
        std::string municipio;
        auto& cli = m_dm.cdsCliente;
        if (cli.active() && !cli.eof())
            if (Field* f = cli.find_field("MUNICIPIO")) municipio = f->as_string();
        v = municipio + ", " + format_date(Date::today(), "dddddd");
    } catch (const std::exception&) {
    }
}

// An empty m_assinatura, from no match or a rejected image, gives an empty picture.
void TdmPlanilha::ppImage1Print(TppComponent& c) {
    c.Picture = m_assinatura;
}

}  // namespace ondaria
