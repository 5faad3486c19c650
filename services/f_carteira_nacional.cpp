/*
 * Builds the vaccination card of the citizen whose matricula the session holds, as an on-screen
 * board, a list of other vaccinations and a printed card. On show, the form checks that some
 * vaccination exists and loads the citizen's row, which sets the card colour. CarregaCarteira then
 * runs a fixed pipeline over cdsDoses: create one row per title, dose and filler cell of each
 * calendar vaccine, stamp dates from the sheets and then the register, hide vaccines by sex, mark
 * late doses, and turn the cells into the cdsGrid board and the m_visiveis map the grid draws
 * from. Printing copies every cell, unfiltered, into cdsAux, padded to lines of six, and styles
 * each band from the current cdsAux row. Every query goes through the main data module's one
 * shared general dataset.
 */
#include "services/f_carteira_nacional.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/texto.hpp"
#include "data/u_classe_cadsocial.hpp"
#include "data/u_classe_vacina.hpp"
#include "data/u_funcoes.hpp"
#include "data/u_mensagens.hpp"
#include "reports/modelos_embutidos.hpp"
#include "services/f_relatorios.hpp"
#include "services/u_dm_ondaria.hpp"
#include "sessao/MainModule.hpp"

namespace ondaria {

namespace {

// The calendar's doses of every vaccine, with the recommended-age text and the age band for the
// citizen's sex (the highest target group first; of several bands, the highest code), and
// whether the dose is meant for that sex at all (a dose with no detail is meant for anyone).
constexpr const char* kSqlDoses =
    "SELECT C.CD_VACINA, C.CD_DOSE, D.DE_DOSE, C.CD_ORDEM_VACINA, C.CD_ORDEM_DOSE, "
    "(SELECT FIRST 1 DE_OBSER FROM PNI_CARTEIRA_DETALHE WHERE (CD_CARTEIRA = C.CD_CARTEIRA) "
    "AND (CD_SEXO = :CD_SEXO OR CD_SEXO = 2)  ORDER BY CD_ALVO DESC, DE_OBSER) AS DE_OBSER, "
    "(SELECT FIRST 1 B.CD_FAIXA FROM PNI_CARTEIRA A LEFT JOIN PNI_CARTEIRA_DETALHE B ON "
    "B.CD_CARTEIRA = A.CD_CARTEIRA WHERE A.CD_VACINA = C.CD_VACINA AND A.CD_DOSE = C.CD_DOSE "
    "AND (B.CD_SEXO = :CD_SEXO OR B.CD_SEXO = 2) ORDER BY B.CD_FAIXA DESC NULLS LAST) AS CD_FAIXA, "
    "CASE WHEN EXISTS (SELECT 1 FROM PNI_CARTEIRA_DETALHE T WHERE T.CD_CARTEIRA = C.CD_CARTEIRA "
    "AND (T.CD_SEXO = :CD_SEXO OR T.CD_SEXO = 2)) OR NOT EXISTS (SELECT 1 FROM PNI_CARTEIRA_DETALHE T "
    "WHERE T.CD_CARTEIRA = C.CD_CARTEIRA) THEN 1 ELSE 0 END AS PARA_SEXO "
    "FROM PNI_CARTEIRA C "
    "LEFT JOIN PNI_DOSE D ON D.CD_DOSE = C.CD_DOSE "
    "ORDER BY C.CD_VACINA, C.CD_ORDEM_DOSE";

// Each distinct calendar vaccine in board order; CD_ORDEM_VACINA becomes its row, and the LEFT
// JOIN keeps a vaccine with no PNI_VACINA row, with null texts.
constexpr const char* kSqlVacinas =
    "SELECT DISTINCT C.CD_VACINA, C.CD_ORDEM_VACINA, V.DE_VACINA, V.SG_VACINA FROM PNI_CARTEIRA C "
    "LEFT JOIN PNI_VACINA V ON V.CD_VACINA = C.CD_VACINA ORDER BY C.CD_ORDEM_VACINA ";

// The upper limits of each age band; MarcaAtrasadas ignores any limit that is zero.
constexpr const char* kSqlFaixas = "SELECT CD_FAIXA, ANOS_ATE, MESES_ATE, DIAS_ATE FROM PNI_FAIXA";

constexpr const char* kNota =
    "Nessa aba, serão mostradas somente vacinas que não pertencem ao Calendário Nacional Completo. "
    "Também aparecem aqui as vacinas cujo vínculo com a vacina e a dose do Calendário Nacional não "
    "está configurado: nesse caso, o vínculo deve ser corrigido no cadastro de vacinas do sistema principal.";

// A marker written into a cell's DATA in place of a date; DATA is a text field so that it can hold
// it.
constexpr const char* kAtrasada = "ATRASADA";

/// The first n characters (not bytes) of a UTF-8 text.
std::string primeiros_caracteres(const std::string& s, size_t n) {
    // Walks whole characters: after each lead byte it skips the continuation bytes (10xxxxxx), so
    // a multibyte character is never cut. For "Ação" and n = 2: i goes to 1 after "A", then to 2
    // and past the continuation byte of "ç" to 3, giving "Aç". A text shorter than n comes back
    // whole.
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

// A field the dataset lacks reads as an empty text.
std::string texto(const TUniClientDataSet& ds, std::string_view campo) {
    Field* f = ds.find_field(campo);
    return f ? f->as_string() : std::string();
}

Value valor(const TUniClientDataSet& ds, std::string_view campo) {
    Field* f = ds.find_field(campo);
    return f ? f->value() : Value{};
}

// padrao is returned both for a missing field and for a null value.
int64_t inteiro(const TUniClientDataSet& ds, std::string_view campo, int64_t padrao = 0) {
    Value v = valor(ds, campo);
    return v.is_null() ? padrao : v.as_int();
}

/// A query of the principal data module's general dataset, copied into destino.
void abre(Tdm& dm, const std::string& sql, const Params& params, TUniClientDataSet& destino) {
    auto& get = dm.cdsGet_Data;
    get.close();
    get.command_text = sql;
    get.params = params;
    get.OpenSetDataTo(destino);
}

Params parametro(const std::string& nome, Value v) {
    Params p;
    p.set(nome, std::move(v));
    return p;
}

/// The date text of a cell: the process-wide date format.
std::string data_texto(const Value& v) {
    if (v.is_null()) return {};
    return format_date(v.as_date());
}

// The state of a dose cell; it picks the board's date line and class and the printed date's
// colour.
enum class Estado { Nenhum, Aplicada, Atrasada, Agendada, Vencida };

/// What a dose cell's date says, by the rules of the board: a valid record's date is a given
/// dose; "ATRASADA" a late one; a record not (yet) valid is scheduled, overdue once its date has
/// passed; any other flag says nothing.
Estado estado_da_data(const std::string& data, const std::string& flg_ok) {
    if (data.empty()) return Estado::Nenhum;
    if (flg_ok == "S") return Estado::Aplicada;
    if (data == kAtrasada) return Estado::Atrasada;
    if (flg_ok == "N") {
        const auto d = parse_date(data);
        return d && d->to_days() < Date::today().to_days() ? Estado::Vencida : Estado::Agendada;
    }
    return Estado::Nenhum;
}

// Font colour of the printed date; Nenhum's black is never seen, since the print hides the date
// text then.
uint32_t cor_da_data(Estado e) {
    switch (e) {
        case Estado::Aplicada:
            return 0x008000;  // green
        case Estado::Agendada:
            return 0x000080;  // navy
        case Estado::Atrasada:
        case Estado::Vencida:
            return 0xFF0000;  // red
        case Estado::Nenhum:
            break;
    }
    return 0x000000;
}

// The one layout of cdsDoses and cdsAux; the print copies fields by position, so building both
// from this list keeps their columns aligned.
const std::vector<FieldDef>& campos_celulas() {
    static const std::vector<FieldDef> campos = {
        {"DE_VACINA", FieldType::String, 50},
        {"SG_VACINA", FieldType::String, 50},
        {"CD_VACINA", FieldType::Integer},
        {"CD_ORDEM_VACINA", FieldType::Integer},
        {"CD_ORDEM_DOSE", FieldType::Integer},
        {"CD_DOSE", FieldType::Integer},
        {"DE_DOSE", FieldType::String, 50},
        {"DATA", FieldType::String, 20},
        {"FLG_ORIGEM", FieldType::String, 20},
        {"FLG_OK", FieldType::String, 20},
        {"LOTE", FieldType::String, 20},
        {"CD_UNIDADE", FieldType::Integer},
        {"NFICHA", FieldType::Integer},
        {"DE_OBSER", FieldType::String, 50},
        // "<vaccine position>.<place>": keys of two rows never meet (row 1 place 11 is "1.11",
        // row 11 place 1 is "11.1").
        {"POSICAO", FieldType::String, 11},
    };
    return campos;
}

}  // namespace

// The print pipelines read cdsPaciente and cdsAux, the padded copy made at print time, not
// cdsDoses.
TfrmCarteira_Nacional::TfrmCarteira_Nacional(Sessao& sessao)
    : ui::Formulario(sessao, "frmCarteira_Nacional", ".: Carteira de Vacinação"),
      ppPaciente{"ppPaciente", "Paciente", &cdsPaciente},
      ppDoses{"ppDoses", "Doses", &cdsAux} {
    pnFundo.AddCls("carteira-vacina");
    pnLegenda.Layout = "row";
    pnLegenda.AddCls("carteira-legenda");
    lblLegenda.Negrito = true;
    lblAplicada.AddCls("legenda-aplicada");
    lblAgendada.AddCls("legenda-agendada");
    lblAtrasada.AddCls("legenda-atrasada");
    for (auto& p : pgcCarteira.Pages) p->Closable = false;
    pgcCarteira.ActivePage = 0;

    dbgCarteira.Hint = "Calendário Nacional de Vacinação";
    dbgCarteira.DataSource = &cdsGrid;
    dbgCarteira.Cabecalho = false;
    dbgCarteira.ReadOnly = true;
    dbgCarteira.AddCls("carteira-quadro");
    // The grid holds cell keys, not texts: the key is taken out and cleared so it never shows, and
    // the cell is drawn from m_visiveis.
    dbgCarteira.OnDrawCell = [this](const ui::Grade::Coluna&, int, ui::Grade::Celula& cel) {
        const std::string posicao = std::move(cel.texto);
        cel.texto.clear();
        dbgCarteiraFieldImage(posicao, cel);
    };

    dbgLista.Hint = "Outras vacinas";
    dbgLista.DataSource = &cdsOutras;
    dbgLista.Columns = {
        {"DATA", "Data", 75}, {"DE_VACINA", "Vacina", 200},      {"ROTULO", "Dose", 80},
        {"LOTE", "Lote", 70}, {"OBSERVACAO", "Observação", 200}, {"NOMEFANTASIA", "Unidade de Aplicação", 300}};
    // Nothing is edited here: a double click on a row does nothing.
    lblNota.Caption = kNota;
    lblNota.Negrito = true;
    lblNota.AddCls("carteira-nota");

    pnBotoes.Layout = "row";
    pnBotoes.AddCls("botoes");
    btnImprimir.OnClick = [this] { btnImprimirClick(); };
    // The layout manager is reached from the main system; the button stays hidden.
    btnLayout.Visible = false;
    btnLayout.OnClick = [this] { return btnLayoutClick(); };
    btnCancelar.OnClick = [this] { btnCancelarClick(); };

    // Runs on each open of the citizen's row, so the card colour follows the loaded citizen.
    cdsPaciente.after_open = [this](TUniClientDataSet&) { cdsPacienteAfterOpen(); };

    ppCarteira.load_template_text(std::string(modelo_embutido("carteira_vacina")));
    ppCarteira.DeviceType = "Screen";
    ppCarteira.add_pipeline(ppPaciente);
    ppCarteira.add_pipeline(ppDoses);
    ppCarteira.Events.before_print("ppDetailBand2", [this](TppBand& b) { ppDetailBand2BeforePrint(b); });
    // Taken right after the built-in template loads, before any stored layout; the print falls
    // back to it.
    RELATORIO_PADRAO = ppCarteira.template_text();

    OnShow = [this] { UniFormShow(); };
}

// Also runs before the checks below, so a refused show leaves an empty board and the no-citizen
// colour.
void TfrmCarteira_Nacional::Limpa() {
    // A card shown before (another citizen's, perhaps) never stays behind a new show.
    for (auto* ds : {&cdsPaciente, &cdsVacinas, &cdsDoses, &cdsGrid, &cdsOutras, &cdsAux1, &cdsAux}) ds->close();
    m_visiveis.clear();
    Cor = kCorNenhum;
}

void TfrmCarteira_Nacional::UniFormShow() {
    ui::PreparaFormulario(*this, "", true);
    // The hidden print has its layouts too; operators may keep them.
    btnLayout.Visible = PodeGerenciarLayouts(sessao());
    pgcCarteira.ActivePage = 0;
    Limpa();

    TdmOndaria& dmo = sessao().instancia<TdmOndaria>();
    // An empty matricula after trimming means nobody is identified.
    const std::string matricula = apara(dmo.Matricula);
    if (matricula.empty()) {
        Mensagem("Identifique-se primeiro! ", mtInfo);
        return;
    }
    const int64_t nmatricula = StrParaInt(matricula);
    Tdm& dm = modulo_principal(sessao()).dm();

    // Here only the emptiness of the result is used; MontaCelulas reopens cdsVacinas with the
    // calendar's vaccines.
    abre(dm, TVacina::Get_SQL(3), parametro("NMATRICULA", nmatricula), cdsVacinas);
    // Vaccinations recorded only on attendance sheets make a card too.
    bool tem_registro = !cdsVacinas.is_empty();
    if (!tem_registro) {
        abre(dm, TVacina::Get_SQL(6), parametro("NMATRICULA", nmatricula), cdsAux1);
        tem_registro = !cdsAux1.is_empty();
        cdsAux1.close();
    }
    if (!tem_registro) {
        Mensagem("Não foi encontrado nenhum registro de vacina!" + matricula, mtInfo);
        return;
    }
    // Opening the row fires cdsPacienteAfterOpen, so Cor is set before the board is drawn.
    abre(dm, TCadsocial::Get_SQL(2), parametro("NMATRICULA", nmatricula), cdsPaciente);
    CarregaCarteira();
}

void TfrmCarteira_Nacional::cdsPacienteAfterOpen() {
    if (cdsPaciente.is_empty()) {
        Cor = kCorNenhum;
        return;
    }
    cdsPaciente.first();
    // Any sex other than "M", an empty one included, takes the second colour.
    Cor = texto(cdsPaciente, "SEXO") == "M" ? kCorMasculino : kCorOutros;
}

void TfrmCarteira_Nacional::CarregaCarteira() {
    // An open but empty row still goes on: the matricula then comes from the session.
    if (!cdsPaciente.active()) return;
    // The mask goes away whatever happens below.
    struct Mascara {
        TfrmCarteira_Nacional& f;
        bool ativa;
        Mascara(TfrmCarteira_Nacional& f, bool ativa) : f(f), ativa(ativa) {
            if (ativa) ui::MascaraEspera(f, true, "Aguarde... Carregando Carteira de Vacinação");
        }
        ~Mascara() {
            if (ativa) ui::MascaraEspera(f, false);
        }
    } mascara(*this, !ChamadaPorOutraTela);

    const int64_t matricula =
        inteiro(cdsPaciente, "NMATRICULA", StrParaInt(sessao().instancia<TdmOndaria>().Matricula));
    // Passed as CD_SEXO: "1" for a female citizen, "0" for any other; calendar rows with CD_SEXO 2
    // match either.
    const std::string sexo = texto(cdsPaciente, "SEXO") == "F" ? "1" : "0";
    // The order is needed: cells must exist before dates are stamped; FiltraSexo must see recorded
    // dates but not the late marker, which would otherwise count as a recorded dose;
    // MarcaAtrasadas skips dated cells; MontaGrade reads the final state.
    MontaCelulas(sexo);
    MarcaFichas(matricula);
    MarcaRegistro(matricula);
    FiltraSexo();
    MarcaAtrasadas();
    MontaGrade();
    CarregaOutras(matricula);
}

void TfrmCarteira_Nacional::MontaCelulas(const std::string& sexo) {
    Tdm& dm = modulo_principal(sessao()).dm();
    // Index and filter left from a previous card are dropped before the dataset is rebuilt.
    cdsDoses.close();
    cdsDoses.set_index_field_names("");
    cdsDoses.set_filtered(false);
    cdsDoses.create_dataset(campos_celulas());

    abre(dm, kSqlVacinas, {}, cdsVacinas);
    abre(dm, kSqlDoses, parametro("CD_SEXO", StrParaInt(sexo)), cdsAux1);

    struct Dose {
        Value cd_dose, de_dose, cd_ordem_dose, de_obser;
    };
    // The calendar's doses per vaccine code, kept in the query's dose order.
    std::map<int64_t, std::vector<Dose>> doses;
    m_para_sexo.clear();
    m_faixas.clear();
    for (cdsAux1.first(); !cdsAux1.eof(); cdsAux1.next()) {
        const int64_t vacina = inteiro(cdsAux1, "CD_VACINA");
        doses[vacina].push_back({valor(cdsAux1, "CD_DOSE"), valor(cdsAux1, "DE_DOSE"), valor(cdsAux1, "CD_ORDEM_DOSE"),
                                 valor(cdsAux1, "DE_OBSER")});
        // OR over the vaccine's rows: one dose meant for the sex is enough to keep the vaccine.
        m_para_sexo[vacina] = m_para_sexo[vacina] || inteiro(cdsAux1, "PARA_SEXO") == 1;
        // emplace keeps the first band seen for a vaccine and dose; a null dose code is keyed -2.
        m_faixas.emplace(std::make_pair(vacina, inteiro(cdsAux1, "CD_DOSE", -2)), valor(cdsAux1, "CD_FAIXA"));
    }
    cdsAux1.close();

    Field& fDeVacina = cdsDoses["DE_VACINA"];
    Field& fSgVacina = cdsDoses["SG_VACINA"];
    Field& fCdVacina = cdsDoses["CD_VACINA"];
    Field& fOrdemVacina = cdsDoses["CD_ORDEM_VACINA"];
    Field& fOrdemDose = cdsDoses["CD_ORDEM_DOSE"];
    Field& fCdDose = cdsDoses["CD_DOSE"];
    Field& fDeDose = cdsDoses["DE_DOSE"];
    Field& fDeObser = cdsDoses["DE_OBSER"];
    Field& fPosicao = cdsDoses["POSICAO"];
    for (cdsVacinas.first(); !cdsVacinas.eof(); cdsVacinas.next()) {
        const Value de = valor(cdsVacinas, "DE_VACINA"), sg = valor(cdsVacinas, "SG_VACINA");
        const Value cd = valor(cdsVacinas, "CD_VACINA"), ordem = valor(cdsVacinas, "CD_ORDEM_VACINA");
        const std::string prefixo = ordem.as_string() + ".";
        int lugar = 0;
        // lugar numbers this vaccine's cells from 1, giving each its place in POSICAO.
        auto celula = [&](Value ordem_dose, Value cd_dose, Value de_dose, Value de_obser) {
            cdsDoses.append();
            fDeVacina.set_value(de);
            fSgVacina.set_value(sg);
            fCdVacina.set_value(cd);
            fOrdemVacina.set_value(ordem);
            fOrdemDose.set_value(std::move(ordem_dose));
            fCdDose.set_value(std::move(cd_dose));
            fDeDose.set_value(std::move(de_dose));
            fDeObser.set_value(std::move(de_obser));
            fPosicao.set_value(prefixo + std::to_string(++lugar));
            cdsDoses.post();
        };
        // The title cell, CD_DOSE -1, always takes place 1. A vaccine at position 3 with two doses
        // gives "3.1" title, "3.2" and "3.3" doses, and "3.4" to "3.6" fillers with null CD_DOSE
        // and dose order 99; one with seven doses gives eight cells and no filler.
        celula(int64_t{0}, int64_t{-1}, Value{}, Value{});
        // A null vaccine code looks up the doses of code 0.
        if (auto it = doses.find(cd.is_null() ? 0 : cd.as_int()); it != doses.end())
            for (const Dose& d : it->second) celula(d.cd_ordem_dose, d.cd_dose, d.de_dose, d.de_obser);
        // Every dose shows, however many: the fillers only complete a short row to six cells.
        while (lugar < 6) celula(int64_t{99}, Value{}, Value{}, Value{});
    }
}

namespace {
/// The first cell of a vaccine and dose (storage order), by national codes.
using IndiceCelulas = std::map<std::pair<int64_t, int64_t>, int>;

// Record numbers start at 1 and the cursor is moved over each row; titles and fillers are skipped,
// and emplace keeps the first cell of a repeated vaccine and dose. It runs while no filter is set,
// so every cell counts.
IndiceCelulas indexa(TUniClientDataSet& ds) {
    IndiceCelulas r;
    const int n = ds.record_count();
    for (int i = 1; i <= n; ++i) {
        ds.move_to(i);
        Value d = valor(ds, "CD_DOSE");
        if (d.is_null() || d.as_int() == -1) continue;
        r.emplace(std::make_pair(inteiro(ds, "CD_VACINA"), d.as_int()), i);
    }
    return r;
}
}  // namespace

// Sheet doses are flagged "E" with FLG_OK "S", so they always show as given. A row whose vaccine
// and dose have no cell is skipped.
void TfrmCarteira_Nacional::MarcaFichas(int64_t matricula) {
    Tdm& dm = modulo_principal(sessao()).dm();
    abre(dm, TVacina::Get_SQL(6), parametro("NMATRICULA", matricula), cdsAux1);
    if (cdsAux1.is_empty()) return;
    const IndiceCelulas celulas = indexa(cdsDoses);
    // The rows come by date: of several applications of one dose, the latest stays.
    for (cdsAux1.first(); !cdsAux1.eof(); cdsAux1.next()) {
        // A null code gives -2, a value no indexed cell is built with here.
        auto it = celulas.find({inteiro(cdsAux1, "CD_VACINA", -2), inteiro(cdsAux1, "CD_DOSE", -2)});
        if (it == celulas.end()) continue;
        cdsDoses.move_to(it->second);
        cdsDoses.edit();
        cdsDoses["DATA"].set_value(data_texto(valor(cdsAux1, "DATA")));
        cdsDoses["FLG_ORIGEM"].set_value("E");
        cdsDoses["FLG_OK"].set_value("S");
        cdsDoses["CD_UNIDADE"].set_value(valor(cdsAux1, "CD_UNIDADE"));
        cdsDoses["NFICHA"].set_value(valor(cdsAux1, "NFICHA"));
        cdsDoses["LOTE"].set_value(valor(cdsAux1, "DE_LOTE"));
        cdsDoses.post();
    }
}

// FLG_OK comes from the register row, so a register entry not flagged "S" makes the cell scheduled
// or overdue. LOTE is not written here, so a lot from a sheet stays.
void TfrmCarteira_Nacional::MarcaRegistro(int64_t matricula) {
    Tdm& dm = modulo_principal(sessao()).dm();
    abre(dm, TVacina::Get_SQL(4), parametro("NMATRICULA", matricula), cdsAux1);
    if (cdsAux1.is_empty()) return;
    const IndiceCelulas celulas = indexa(cdsDoses);
    // Applied after the sheets: a dose recorded in both places shows the register's data.
    for (cdsAux1.first(); !cdsAux1.eof(); cdsAux1.next()) {
        // Register rows match by their national codes; a row without them is skipped.
        auto it = celulas.find({inteiro(cdsAux1, "CD_PNI_VACINA", -2), inteiro(cdsAux1, "CD_PNI_DOSE", -2)});
        if (it == celulas.end()) continue;
        cdsDoses.move_to(it->second);
        cdsDoses.edit();
        cdsDoses["DATA"].set_value(data_texto(valor(cdsAux1, "DATA")));
        cdsDoses["FLG_ORIGEM"].set_value("A");
        cdsDoses["FLG_OK"].set_value(valor(cdsAux1, "FLG_OK"));
        cdsDoses["CD_UNIDADE"].set_value(valor(cdsAux1, "CD_UNIDADE"));
        cdsDoses["NFICHA"].set_value(valor(cdsAux1, "CONTROLE"));
        cdsDoses.post();
    }
}

void TfrmCarteira_Nacional::FiltraSexo() {
    // Walks and shows the cells in vaccine-position order.
    cdsDoses.set_index_field_names("CD_ORDEM_VACINA");
    // A vaccine none of whose doses is meant for the citizen's sex is left off the board, unless
    // the citizen has a dose of it recorded: a recorded dose always shows. Without a known sex
    // nothing is left off.
    std::set<int64_t> ocultas;
    const std::string sexo = texto(cdsPaciente, "SEXO");
    if (sexo == "M" || sexo == "F") {
        std::set<int64_t> com_dose;
        for (cdsDoses.first(); !cdsDoses.eof(); cdsDoses.next())
            if (!texto(cdsDoses, "DATA").empty()) com_dose.insert(inteiro(cdsDoses, "CD_VACINA"));
        for (const auto& [vacina, para_sexo] : m_para_sexo)
            if (!para_sexo && !com_dose.count(vacina)) ocultas.insert(vacina);
    }
    if (ocultas.empty()) {
        cdsDoses.set_filtered(false);
        return;
    }
    // The set is captured by copy, so the filter keeps working after this method returns.
    cdsDoses.on_filter_record = [ocultas](const TUniClientDataSet& ds) {
        return !ocultas.count(inteiro(ds, "CD_VACINA"));
    };
    cdsDoses.set_filtered(true);
}

}  // namespace ondaria

namespace ondaria {

void TfrmCarteira_Nacional::MarcaAtrasadas() {
    // The bands were read for the citizen's sex with the calendar's doses (MontaCelulas).
    const Value nascimento = valor(cdsPaciente, "DATANASCIMENTO");
    // Without a birth date no age is known: no dose is late.
    if (cdsPaciente.is_empty() || nascimento.is_null()) return;
    // Age in days; a birth date after today leaves every dose unmarked.
    const int64_t dias = Date::today().to_days() - nascimento.as_date().to_days();
    if (dias < 0) return;
    // Example: 800 days gives 2 years (800 / 365.25 = 2.19) and 26 months (800 / 30.4375 = 26.28).
    const auto anos = static_cast<int64_t>(std::floor(static_cast<double>(dias) / 365.25));
    const auto meses = static_cast<int64_t>(std::floor(static_cast<double>(dias) / 30.4375));

    struct Faixa {
        int64_t anos, meses, dias;
    };
    std::map<int64_t, Faixa> faixas;
    bool lidas = false;
    for (cdsDoses.first(); !cdsDoses.eof(); cdsDoses.next()) {
        const Value dose = valor(cdsDoses, "CD_DOSE");
        if (dose.is_null() || dose.as_int() == -1) continue;  // a filler or a title
        // Only undated cells with a recommended-age text can be late.
        if (!texto(cdsDoses, "DATA").empty() || apara(texto(cdsDoses, "DE_OBSER")).empty()) continue;
        auto f = m_faixas.find({inteiro(cdsDoses, "CD_VACINA"), dose.as_int()});
        if (f == m_faixas.end() || f->second.is_null()) continue;
        // The bands are read once, and only if some cell has a band.
        if (!lidas) {
            abre(modulo_principal(sessao()).dm(), kSqlFaixas, {}, cdsAux1);
            for (cdsAux1.first(); !cdsAux1.eof(); cdsAux1.next())
                faixas[inteiro(cdsAux1, "CD_FAIXA")] = {inteiro(cdsAux1, "ANOS_ATE"), inteiro(cdsAux1, "MESES_ATE"),
                                                        inteiro(cdsAux1, "DIAS_ATE")};
            cdsAux1.close();
            lidas = true;
        }
        auto b = faixas.find(f->second.as_int());
        if (b == faixas.end()) continue;
        // The limits are exclusive: a child exactly at the limit is not late yet.
        const Faixa& l = b->second;
        const bool atrasada =
            (l.anos > 0 && anos > l.anos) || (l.meses > 0 && meses > l.meses) || (l.dias > 0 && dias > l.dias);
        if (!atrasada) continue;
        cdsDoses.edit();
        cdsDoses["DATA"].set_value(kAtrasada);
        cdsDoses.post();
    }
}

// Rows are as many as the highest vaccine position, columns as many as the highest place, six at
// least. Cells the filter hides never enter m_visiveis, so their keys draw blank.
void TfrmCarteira_Nacional::MontaGrade() {
    m_visiveis.clear();
    int64_t linhas = 0;
    int colunas = 6;
    for (cdsDoses.first(); !cdsDoses.eof(); cdsDoses.next()) {
        const std::string posicao = texto(cdsDoses, "POSICAO");
        const int64_t ordem = inteiro(cdsDoses, "CD_ORDEM_VACINA");
        const auto ponto = posicao.find('.');
        // A vaccine with no position, or one below 1, has no row.
        if (ordem < 1 || ponto == std::string::npos) continue;
        linhas = std::max(linhas, ordem);
        colunas = std::max(colunas, static_cast<int>(StrParaInt(posicao.substr(ponto + 1))));
        const Value dose = valor(cdsDoses, "CD_DOSE");
        CelulaVisivel c;
        c.titulo = !dose.is_null() && dose.as_int() == -1;
        c.vazia = dose.is_null();
        c.sg_vacina = texto(cdsDoses, "SG_VACINA");
        c.de_vacina = texto(cdsDoses, "DE_VACINA");
        c.de_dose = texto(cdsDoses, "DE_DOSE");
        c.de_obser = texto(cdsDoses, "DE_OBSER");
        c.data = texto(cdsDoses, "DATA");
        c.flg_ok = texto(cdsDoses, "FLG_OK");
        // On a repeated key, the first cell stays.
        m_visiveis.emplace(posicao, std::move(c));
    }
    std::vector<FieldDef> campos;
    dbgCarteira.Columns.clear();
    for (int j = 1; j <= colunas; ++j) {
        // A width of 11 suits the key texts, as in POSICAO.
        campos.push_back({"COL" + std::to_string(j), FieldType::String, 11});
        dbgCarteira.Columns.push_back({"COL" + std::to_string(j), "", 130});
    }
    cdsGrid.close();
    cdsGrid.create_dataset(campos);
    // One row per vaccine position, a gap in the positions giving a blank row.
    for (int64_t i = 1; i <= linhas; ++i) {
        cdsGrid.append();
        for (int j = 1; j <= colunas; ++j)
            cdsGrid.fields()[static_cast<size_t>(j - 1)]->set_value(std::to_string(i) + "." + std::to_string(j));
        cdsGrid.post();
    }
    cdsGrid.first();
}

void TfrmCarteira_Nacional::CarregaOutras(int64_t matricula) {
    abre(modulo_principal(sessao()).dm(), TVacina::Get_SQL(5), parametro("NMATRICULA", matricula), cdsOutras);
    // The list shows in date order.
    cdsOutras.set_index_field_names("DATA");
    cdsOutras.first();
}

void TfrmCarteira_Nacional::dbgCarteiraFieldImage(const std::string& posicao, ui::Grade::Celula& cel) const {
    // An empty key or one with no visible cell draws white.
    auto it = posicao.empty() ? m_visiveis.end() : m_visiveis.find(posicao);
    if (it == m_visiveis.end()) {
        cel.classe = "celula-branca";
        return;
    }
    const CelulaVisivel& c = it->second;
    if (c.titulo) {
        cel.titulo = true;
        cel.classe = "celula-titulo";
        // The abbreviation is cut to 9 characters; the full vaccine name goes to the tooltip when
        // it differs from what is shown.
        cel.texto = primeiros_caracteres(c.sg_vacina, 9);
        if (!c.de_vacina.empty() && c.de_vacina != cel.texto) cel.rotulo = c.de_vacina;
        return;
    }
    if (c.vazia) {
        cel.classe = "celula-branca";
        return;
    }
    cel.classe = std::string("celula-dose ") + (Cor == kCorMasculino ? "cor-masculino"
                                                : Cor == kCorOutros  ? "cor-outros"
                                                                     : "cor-nenhum");
    cel.texto = c.de_dose;
    if (!c.de_obser.empty()) cel.linhas.push_back({c.de_obser, "celula-idade"});
    std::string estado;
    switch (estado_da_data(c.data, c.flg_ok)) {
        case Estado::Aplicada:
            cel.linhas.push_back({"Aplicada " + c.data, "data-aplicada"});
            estado = "aplicada em " + c.data;
            break;
        case Estado::Atrasada:
            cel.linhas.push_back({kAtrasada, "data-atrasada"});
            estado = "atrasada";
            break;
        case Estado::Agendada:
            cel.linhas.push_back({"Agendada " + c.data, "data-agendada"});
            estado = "agendada para " + c.data;
            break;
        case Estado::Vencida:
            cel.linhas.push_back({"Agendada " + c.data, "data-vencida"});
            estado = "agendada para " + c.data + ", data já passou";
            break;
        case Estado::Nenhum:
            estado = "sem registro de aplicação";
            break;
    }
    // Example: abbreviation "HB", dose "1ª dose", no age text and no record gives "HB 1ª dose: sem
    // registro de aplicação".
    cel.rotulo = c.sg_vacina + " " + c.de_dose + (c.de_obser.empty() ? "" : ", " + c.de_obser) + ": " + estado;
}

void TfrmCarteira_Nacional::btnCancelarClick() {
    Close();
}

void TfrmCarteira_Nacional::btnImprimirClick() {
    if (!cdsPaciente.active()) {
        Mensagem("Primeiro selecione um paciente!", mtInfo);
        return;
    }
    // Every cell, also of a vaccine the board leaves off, by vaccine and dose; each vaccine fills
    // whole lines of six, so that the next one starts its own line.
    cdsAux.close();
    cdsAux.create_dataset(campos_celulas());
    // The board's filter and index are saved here and put back once the copy is made.
    const bool filtrado = cdsDoses.filtered();
    const std::string indice = cdsDoses.index_field_names();
    cdsDoses.set_filtered(false);
    // Groups each vaccine's cells together: the title, with dose order 0, comes first and the
    // fillers, with 99, come last.
    cdsDoses.set_index_field_names("CD_ORDEM_VACINA;CD_ORDEM_DOSE");
    const auto& campos = cdsDoses.fields();
    int na_vacina = 0;
    Value vacina_atual;
    // Pads with the vaccine of the last appended row; fillers have a null CD_DOSE, so the band
    // hides them. Example: a vaccine of 8 cells gets 4 fillers, making 12; one of 6 gets none.
    auto completa = [&] {
        const Value ordem = valor(cdsAux, "CD_ORDEM_VACINA"), cd = valor(cdsAux, "CD_VACINA");
        while (na_vacina % 6 != 0) {
            cdsAux.append();
            cdsAux["CD_VACINA"].set_value(cd);
            cdsAux["CD_ORDEM_VACINA"].set_value(ordem);
            cdsAux["CD_ORDEM_DOSE"].set_value(int64_t{99});
            cdsAux.post();
            ++na_vacina;
        }
    };
    for (cdsDoses.first(); !cdsDoses.eof(); cdsDoses.next()) {
        const Value vacina = valor(cdsDoses, "CD_VACINA");
        // On a change of vaccine, the previous one is padded before the counter restarts.
        if (na_vacina > 0 && !(vacina == vacina_atual)) {
            completa();
            na_vacina = 0;
        }
        vacina_atual = vacina;
        cdsAux.append();
        for (size_t i = 0; i < campos.size() && i < cdsAux.fields().size(); ++i)
            cdsAux.fields()[i]->set_value(campos[i]->value());
        cdsAux.post();
        ++na_vacina;
    }
    // Pads the last vaccine; with no cells the counter is 0 and nothing is added.
    completa();
    cdsDoses.set_index_field_names(indice);
    cdsDoses.set_filtered(filtrado);
    cdsAux.first();
    // Both pipelines start at their first record.
    cdsPaciente.first();

    TReportClass* rel = modulo_principal(sessao())._REL.get();
    if (!rel) {
        Mensagem("Erro, Não foi possível gerar a impressão do documento", mtErro);
        return;
    }
    // A stored layout is used when found; otherwise the built-in design saved at construction.
    if (!CarregaLayoutPadrao(*rel, ppCarteira, kOrigem)) ppCarteira.load_template_text(RELATORIO_PADRAO);
    GeraImpressao(*rel, "rpt_rel_carteira_nacional", ppCarteira);
}

void TfrmCarteira_Nacional::ppDetailBand2BeforePrint(TppBand& banda) {
    // Reads the cdsAux row being printed, the dataset behind the Doses pipeline.
    const Value dose = valor(cdsAux, "CD_DOSE");
    const bool titulo = !dose.is_null() && dose.as_int() == -1;
    const bool vazia = dose.is_null();
    const Estado estado = estado_da_data(texto(cdsAux, "DATA"), texto(cdsAux, "FLG_OK"));
    // A stored layout may lack any of these: what it has is styled.
    for (auto& c : banda.Components) {
        const std::string& n = c->Name;
        if (n == "shpCelula") {
            c->Visible = !vazia;
            c->Filled = true;
            // Title cells take the button face colour and dose cells the card colour; a filler's
            // shape is hidden.
            c->BrushColor = titulo ? kCorBotao : Cor;
        } else if (n == "txtSigla") {
            c->Visible = titulo;
        } else if (n == "txtDose" || n == "txtObser") {
            c->Visible = !titulo && !vazia;
        } else if (n == "txtData") {
            // A dose with no recorded state prints no date.
            c->Visible = !titulo && !vazia && estado != Estado::Nenhum;
            c->Font.Color = cor_da_data(estado);
        }
    }
}

// The same report is passed as both arguments.
ui::Tarefa TfrmCarteira_Nacional::btnLayoutClick() {
    return AbreGerenciadorLayout(sessao(), "frmCarteira_Nacional", kOrigem, "Relação de Carteira de Vacina", ppCarteira,
                                 ppCarteira);
}

}  // namespace ondaria
