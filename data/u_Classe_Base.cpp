/*
 * Helpers for client datasets: they mark data fields persistent, add calculated and aggregate
 * fields, set display formats, and apply labels, masks and constraints from a list of rules and
 * provider flags from lists of names. ValidaCampo checks a lookup field by building a
 * parameterised SELECT from comma-separated key and column names, running it through the caller's
 * query function, and copying the row it finds into the receiving fields.
 */
#include "data/u_Classe_Base.hpp"

#include <algorithm>
#include <cctype>

#include "base/erros.hpp"
#include "base/texto.hpp"
#include "data/u_mensagens.hpp"

namespace ondaria {

namespace {

// Splits at commas and trims each item: "EMP, COD" gives {"EMP", "COD"}, and an empty text gives
// one empty item.
std::vector<std::string> lista(const std::string& texto) {
    std::vector<std::string> itens;
    size_t ini = 0;
    while (true) {
        const auto virgula = texto.find(',', ini);
        itens.push_back(apara(std::string_view(texto).substr(ini, virgula - ini)));
        if (virgula == std::string::npos) break;
        ini = virgula + 1;
    }
    return itens;
}

bool vazio(const Field& f) {
    return f.is_null() || f.as_string().empty();
}

}  // namespace

void TClasse_Base::AddFields(TUniClientDataSet& CDS) {
    for (const auto& f : CDS.fields())
        if (f->kind() == FieldKind::Data && !f->persistent) f->persistent = true;
}

void TClasse_Base::AddFieldsCalculated(TUniClientDataSet& CDS, const std::string& FieldName, int FieldType, int Size) {
    // A field already named so is kept as it is, whatever its type, so repeated calls add it once.
    if (CDS.find_field(FieldName)) return;

    FieldDef def;
    def.name = FieldName;
    switch (FieldType) {
        case 1:
            def.type = ondaria::FieldType::String;
            break;
        case 3:
            def.type = ondaria::FieldType::Integer;
            break;
        case 5:
            def.type = ondaria::FieldType::Boolean;
            break;
        case 6:
            def.type = ondaria::FieldType::Float;
            break;
        case 8:
            def.type = ondaria::FieldType::BCD;
            break;
        case 11:
            def.type = ondaria::FieldType::DateTime;
            break;
        default:
            throw InternalError("AddFieldsCalculated: tipo de campo " + std::to_string(FieldType) + " não suportado");
    }
    Field& f = CDS.add_field(def, FieldKind::Calculated);
    f.display_label = FieldName;
    // Float fields get precision 15 and BCD fields 18, both with the format "#,0.00".
    if (FieldType == 6) {
        f.precision = 15;
        f.display_format = "#,0.00";
    } else if (FieldType == 8) {
        f.precision = 18;
        f.display_format = "#,0.00";
    }
    if (Size > 0) f.set_size(Size);
}

// The field is always Float with "0" as its default expression, and adding it switches on
// aggregates for the whole dataset.
void TClasse_Base::AddFieldsAggregates(TUniClientDataSet& CDS, const std::string& FieldName,
                                       const std::string& Expressao, const std::string& Mascara, bool ValorMonetario,
                                       int Precision) {
    if (CDS.find_field(FieldName)) return;

    FieldDef def;
    def.name = FieldName;
    def.type = ondaria::FieldType::Float;
    Field& f = CDS.add_field(def, FieldKind::Aggregate);
    f.expression = Expressao;
    f.display_format = Mascara;
    f.currency = ValorMonetario;
    f.precision = Precision;
    f.default_expression = "0";
    f.aggregate_active = true;
    CDS.aggregates_active = true;
}

void TClasse_Base::AddDisplayFormat(TUniClientDataSet& CDS, const std::string& FieldName, const std::string& Mask,
                                    bool Currency) {
    Field& f = CDS.field_by_name(FieldName);
    if (f.type() != FieldType::Float && f.type() != FieldType::BCD && f.type() != FieldType::Currency) return;
    f.display_format = Mask;
    f.currency = Currency;
}

std::string TClasse_Base::FiltroSQL(const std::string& SQL) {
    // Gives the joining word for the next condition: "" gives " WHERE", and "WHERE A = 1" gives
    // "WHERE A = 1 AND".
    return SQL.empty() ? " WHERE" : SQL + " AND";
}

ResultadoValidaCampo TClasse_Base::ValidaCampo(const std::string& Tabela, const std::string& Campo_PK,
                                               const std::string& Campo_Lookup, const std::string& Campo_Recebe,
                                               const std::string& MsgErro, const std::string& Tipo_PK, Field& Campo,
                                               const ExecutaConsulta& executa, const std::string& Grid) {
    TUniClientDataSet& ds = Campo.dataset();
    // The fields that receive the result: Campo_Recebe, or Campo_Lookup when it is empty, each
    // split at commas.
    const auto recebe = lista(Campo_Recebe.empty() ? Campo_Lookup : Campo_Recebe);

    // An empty or null field is valid and clears each receiving field that exists.
    if (vazio(Campo)) {
        for (const auto& nome : recebe)
            if (Field* f = ds.find_field(nome)) f->clear();
        return {};
    }

    // Table and column names are the caller's fixed texts; the values always travel as parameters.
    const auto chaves = lista(Campo_PK);
    // With Tabela CLIENTE, Campo_PK "EMP,COD" and Campo_Lookup NOME the text is "SELECT NOME FROM
    // CLIENTE WHERE EMP = :EMP AND COD = :COD".
    std::string sql = "SELECT " + Campo_Lookup + " FROM " + Tabela + " WHERE ";
    Params params;
    for (size_t i = 0; i < chaves.size(); ++i) {
        if (i > 0) sql += " AND ";
        sql += chaves[i] + " = :" + chaves[i];
        const Value valor = chaves.size() == 1 ? Campo.value() : ds.field_by_name(chaves[i]).value();
        // A single key is an integer when Tipo_PK is "I"; with several keys Tipo_PK holds one
        // letter per key, so "IS" makes the first an integer and the second text, and a key beyond
        // its end is text.
        const bool inteiro = chaves.size() == 1 ? Tipo_PK == "I" : (i < Tipo_PK.size() && Tipo_PK[i] == 'I');
        if (valor.is_null())
            params.set(chaves[i], Value{});
        else if (inteiro)
            params.set(chaves[i], Value(valor.as_int()));
        else
            params.set(chaves[i], Value(valor.as_string()));
    }

    const DataPacket resultado = executa(sql, params);
    if (resultado.linhas.empty()) {
        Mensagem(MsgErro, mtAlerta);
        Campo.clear();
        // No row: the message is shown, the field is emptied, and focus is asked for unless Grid
        // is "S".
        return {.valido = false, .foco = Grid != "S"};
    }

    const auto& linha = resultado.linhas.front().atual;
    if (recebe.size() > 1) {
        // Several receiving fields take the row's columns by position; missing fields and columns
        // beyond the row are skipped.
        for (size_t i = 0; i < recebe.size() && i < linha.size(); ++i)
            if (Field* f = ds.find_field(recebe[i])) f->set_value(linha[i]);
    } else {
        // One receiving field takes the column whose name matches the trimmed Campo_Lookup,
        // ignoring case, the last match winning, or the first column when none matches.
        size_t coluna = 0;
        for (size_t i = 0; i < resultado.campos.size(); ++i)
            if (iguais_sem_caixa(resultado.campos[i].name, apara(Campo_Lookup))) coluna = i;
        if (coluna < linha.size()) ds.field_by_name(recebe.front()).set_value(linha[coluna]);
    }
    return {};
}

void TClasse_Base::Tratar_Erro(const std::string& Msg) {
    Mensagem(Msg, mtErro);
}

void TClasse_Base::PropriedadesDeCada(TUniClientDataSet& CDS,
                                      void (*SetFieldProperty)(TUniClientDataSet&, const std::string&,
                                                               const std::string&)) {
    // Names are taken first: a rule may not add or remove fields, but the list is the dataset's.
    std::vector<std::string> nomes;
    for (const auto& f : CDS.fields())
        if (f->kind() == FieldKind::Data) nomes.push_back(maiusculas(f->name()));
    // Each name is passed twice, upper-cased, as both the field and the key to look up, matching
    // AplicaRegra's field and lookup parameters.
    for (const auto& nome : nomes) SetFieldProperty(CDS, nome, nome);
}

void TClasse_Base::AplicaRegra(TUniClientDataSet& CDS, const std::string& strFieldName,
                               const std::string& strLookupField, std::span<const RegraCampo> regras) {
    // The first rule whose nome equals strLookupField exactly applies; every property is
    // overwritten, empty ones too, except the size, set only when positive. No match changes
    // nothing.
    for (const RegraCampo& r : regras) {
        if (strLookupField != r.nome) continue;
        Field& f = CDS.field_by_name(strFieldName);
        f.display_label = r.rotulo;
        f.edit_mask = r.mascara;
        f.custom_constraint = r.restricao;
        f.constraint_error_message = r.msg_restricao;
        f.required = r.obrigatorio;
        if (r.tamanho > 0) f.set_size(r.tamanho);
        f.default_expression = r.padrao;
        return;
    }
}

void TClasse_Base::AplicaFlags(TUniClientDataSet& sqlDS, std::span<const char* const> chaves,
                               std::span<const char* const> sem_flags) {
    // Order matters: every field gets pfInUpdate, keys then get update, where and key, and
    // sem_flags last gets none, so a name in both lists ends with no flags.
    for (const auto& f : sqlDS.fields()) f->provider_flags = pfInUpdate;
    for (const char* nome : chaves) sqlDS.field_by_name(nome).provider_flags = pfInUpdate | pfInWhere | pfInKey;
    for (const char* nome : sem_flags) sqlDS.field_by_name(nome).provider_flags = 0;
}

}  // namespace ondaria
