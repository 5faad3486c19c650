/*
 * Links a client dataset to a database connection. get_data reads rows through the connection.
 * apply_updates copies the changed and deleted rows of cds into a delta dataset, writes each row
 * with one statement inside a transaction (its own one if none is open), and then merges the rows
 * that were written back into cds. table_name names the table used by those statements.
 */
#include "data/u_provider.hpp"

#include <cctype>

#include "base/erros.hpp"
#include "base/texto.hpp"

namespace ondaria {

namespace {

// Returns the first name after " FROM ", upper-cased: "select * from cad_x where ..." gives
// "CAD_X". The keyword needs a space on each side, and the name stops at the first character other
// than a letter, digit, '_' or '$'. The result is empty when no " FROM " is found.
std::string tabela_do_sql(const std::string& sql) {
    const std::string up = maiusculas(sql);
    size_t p = up.find(" FROM ");
    if (p == std::string::npos) return {};
    p += 6;
    while (p < up.size() && up[p] == ' ') ++p;
    size_t e = p;
    while (e < up.size() && (std::isalnum(static_cast<unsigned char>(up[e])) || up[e] == '_' || up[e] == '$')) ++e;
    return up.substr(p, e - p);
}

}  // namespace

std::string TDataSetProvider::table_name() const {
    // When the event is set, it decides the table and the SQL is not parsed.
    if (on_get_table_name) return on_get_table_name();
    return tabela_do_sql(sql);
}

DataPacket TDataSetProvider::get_data(const std::string& command_text, const Params& params) {
    // The command text is used only when it is allowed and not empty, and then the caller's params
    // go with it. Otherwise the own sql runs with the caller's params, or with sql_params when the
    // caller gives none.
    bool usa_comando = allow_command_text && !command_text.empty();
    const std::string& texto = usa_comando ? command_text : sql;
    if (texto.empty()) throw DatabaseError("SQL statement is empty");
    return m_conexao->select(texto, usa_comando ? params : (params.items().empty() ? sql_params : params));
}

int TDataSetProvider::apply_updates(TUniClientDataSet& cds, int max_errors) {
    // With nothing pending, it returns before any transaction is opened.
    if (cds.change_count() == 0) return 0;
    // The delta: a dataset of the same fields holding only the changed rows.
    TUniClientDataSet delta(cds.name + "_delta");
    std::vector<FieldDef> defs;
    std::vector<unsigned> flags;
    // flags is kept in the same order as defs. Below, the flags are copied onto the delta's fields
    // by position, so those fields must line up one-to-one with defs.
    for (auto& f : cds.fields())
        if (f->kind() == FieldKind::Data) {
            defs.push_back(f->def());
            flags.push_back(f->provider_flags);
        }
    DataPacket pk;
    pk.nulo = false;
    pk.campos = defs;
    // Records where each delta row came from: an index into rows(), or an index into
    // deleted_rows() when excluida is set.
    struct Origem {
        bool excluida;
        size_t indice;
    };
    std::vector<Origem> origem;
    // Changed rows come first and deleted rows after them; delta row k maps to origem[k].
    for (size_t i = 0; i < cds.rows().size(); ++i)
        if (cds.rows()[i].estado != RowState::Unmodified) {
            pk.linhas.push_back(cds.rows()[i]);
            origem.push_back({false, i});
        }
    for (size_t i = 0; i < cds.deleted_rows().size(); ++i) {
        pk.linhas.push_back(cds.deleted_rows()[i]);
        origem.push_back({true, i});
    }
    delta.set_data(pk);
    {
        size_t k = 0;
        for (auto& f : delta.fields()) f->provider_flags = flags[k++];
    }

    // It opens and ends a transaction only when none is open; otherwise the caller's transaction
    // decides the outcome.
    bool propria = !m_conexao->in_transaction();
    if (propria) m_conexao->start_transaction();
    int erros = 0;
    std::vector<bool> ok(origem.size(), false);
    const std::string tabela = table_name();
    for (size_t k = 0; k < origem.size(); ++k) {
        // move_to counts from 1, so delta row k is record k + 1.
        delta.move_to(static_cast<int>(k) + 1);
        Row* r = delta.current_row();
        UpdateKind kind = r->estado == RowState::Inserted  ? UpdateKind::Insert
                          : r->estado == RowState::Deleted ? UpdateKind::Delete
                                                           : UpdateKind::Modify;
        try {
            // The events may change values of the row (a new key): the row is in edit.
            delta.edit();
            if (before_update_record) before_update_record(delta, kind);
            Row& row = *delta.current_row();
            std::string sql;
            Params p;
            int n = 0;
            // Each call adds a parameter named P1, P2, and so on, in the order it is used within
            // the statement.
            auto param = [&](const Value& v) {
                std::string nome = "P" + std::to_string(++n);
                p.set(nome, v);
                return ":" + nome;
            };
            const auto& fields = delta.fields();
            // An inserted row has no old values. A row whose old values are empty uses its current
            // values.
            auto old_of = [&](const Field& f) -> Value {
                if (row.estado == RowState::Inserted) return {};
                return row.antigo.empty() ? row.atual[f.indice()] : row.antigo[f.indice()];
            };
            auto where = [&]() {
                std::string w;
                for (auto& f : fields) {
                    // Only fields flagged pfInKey locate the row. A null key is matched with IS
                    // NULL, because '=' never matches NULL.
                    if (f->kind() != FieldKind::Data || !(f->provider_flags & pfInKey)) continue;
                    if (!w.empty()) w += " AND ";
                    Value v = old_of(*f);
                    w += v.is_null() ? identificador_sql(f->name()) + " IS NULL"
                                     : identificador_sql(f->name()) + " = " + param(v);
                }
                // A row with no key fields throws here, and that row is counted as a failed row.
                if (w.empty()) throw DatabaseError("Unable to find record. No key specified");
                return " WHERE " + w;
            };
            if (kind == UpdateKind::Insert) {
                std::string cols, vals;
                for (auto& f : fields) {
                    if (f->kind() != FieldKind::Data || !(f->provider_flags & pfInUpdate)) continue;
                    const Value& v = row.atual[f->indice()];
                    // An insert lists only pfInUpdate fields that hold a non-null value.
                    if (v.is_null()) continue;
                    if (!cols.empty()) {
                        cols += ", ";
                        vals += ", ";
                    }
                    cols += identificador_sql(f->name());
                    vals += param(v);
                }
                sql = "INSERT INTO " + identificador_sql(tabela) + " (" + cols + ") VALUES (" + vals + ")";
            } else if (kind == UpdateKind::Modify) {
                std::string set;
                for (auto& f : fields) {
                    if (f->kind() != FieldKind::Data || !(f->provider_flags & pfInUpdate)) continue;
                    const Value& v = row.atual[f->indice()];
                    // An update sets only the fields whose value changed. If none changed, no
                    // statement is run, and the row still counts as written.
                    if (v == old_of(*f)) continue;
                    if (!set.empty()) set += ", ";
                    set += identificador_sql(f->name()) + " = " + param(v);
                }
                if (!set.empty()) sql = "UPDATE " + identificador_sql(tabela) + " SET " + set + where();
            } else {
                sql = "DELETE FROM " + identificador_sql(tabela) + where();
            }
            if (!sql.empty()) {
                int64_t afetadas = m_conexao->execute(sql, p);
                // Zero rows affected by an UPDATE or DELETE counts as a conflict; the count for an
                // INSERT is not checked.
                if (afetadas == 0 && kind != UpdateKind::Insert)
                    throw DatabaseError("Record not found or changed by another user");
            }
            if (after_update_record) after_update_record(delta, kind);
            // Leave the delta row as it is (no post: its state must stay the change kind).
            ok[k] = true;
        } catch (const std::exception& e) {
            ++erros;
            if (on_update_error) on_update_error(e.what(), kind);
            if (cds.on_reconcile_error) cds.on_reconcile_error(cds, e.what(), static_cast<int>(kind));
        }
        // Editing ends after every row, whether it succeeded or failed.
        delta.end_edit_keep();
        // Processing stops once errors exceed max_errors: 0 stops after the first failure, and -1
        // never stops.
        if (max_errors >= 0 && erros > max_errors) break;
    }
    if (propria) {
        // A transaction it opened itself is rolled back when the limit was passed and committed
        // otherwise, so with -1 the rows that succeeded are committed even when other rows failed.
        if (max_errors >= 0 && erros > max_errors)
            m_conexao->rollback();
        else
            m_conexao->commit();
    }
    // Merge the rows that were written, with the values the events gave them (new keys).
    std::vector<size_t> excluir;
    for (size_t k = 0; k < origem.size(); ++k) {
        if (!ok[k]) continue;
        const Row& d = delta.rows()[k];
        // Indices are collected in ascending order, and they are erased from the last one back so
        // that the earlier indices stay valid.
        if (origem[k].excluida) {
            excluir.push_back(origem[k].indice);
        } else {
            Row& s = cds.rows()[origem[k].indice];
            // The written row takes the delta's values, including any changes made by the events,
            // and becomes unmodified.
            s.atual = d.atual;
            s.antigo.clear();
            s.estado = RowState::Unmodified;
        }
    }
    for (auto it = excluir.rbegin(); it != excluir.rend(); ++it)
        cds.deleted_rows().erase(cds.deleted_rows().begin() + static_cast<long>(*it));
    cds.refresh_view();
    return erros;
}

}  // namespace ondaria
