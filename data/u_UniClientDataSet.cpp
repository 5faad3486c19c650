/*
 * An in-memory client dataset: rows of values, a cursor over a filtered and sorted view of them,
 * and a change log of inserted, modified and deleted rows that a provider later applies. A Field
 * reads and writes the current row through its dataset; data fields index Row::atual, calculated
 * fields index per-row vectors in m_calc, and aggregate fields are computed over the view on each
 * read. The current row is the probed row while m_probe is set, otherwise the row under the
 * cursor, so filter callbacks and locate can read Field values without moving the cursor. Edits go
 * edit/append, then set_value, then post or cancel; moving the cursor posts a pending edit first.
 */
#include "data/u_UniClientDataSet.hpp"

#include <algorithm>
#include <cctype>

#include "base/erros.hpp"
#include "base/texto.hpp"
#include "data/u_provider.hpp"

namespace ondaria {

namespace {

// Splits a field list on ';' or ',' and drops spaces and empty pieces, so "A; B,,C" gives A, B, C.
std::vector<std::string> separa_campos(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ';' || c == ',') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else if (c != ' ') {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Orders values of one field: nulls first, then by natural order; mixed kinds by their text.
int compara(const Value& a, const Value& b) {
    // A null sorts before any value and two nulls are equal.
    if (a.is_null() || b.is_null()) return a.is_null() == b.is_null() ? 0 : (a.is_null() ? -1 : 1);
    const auto& sa = a.storage();
    const auto& sb = b.storage();
    // Same alternative of the variant: its own ordering applies.
    if (sa.index() == sb.index()) return sa < sb ? -1 : (sb < sa ? 1 : 0);
    // An integer and a float compare as numbers, so 2 sorts before 2.5.
    if ((a.is<int64_t>() || a.is<double>()) && (b.is<int64_t>() || b.is<double>())) {
        double x = a.as_double(), y = b.as_double();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    std::string x = a.as_string(), y = b.as_string();
    return x < y ? -1 : (y < x ? 1 : 0);
}

bool valores_iguais(const Value& a, const Value& b) {
    return compara(a, b) == 0;
}

}  // namespace

// ---------------------------------------------------------------- Params

void Params::set(const std::string& name, Value v) {
    // Names are stored upper-case; setting an existing name replaces its value in place, so order
    // of first setting is kept.
    std::string n = maiusculas(name);
    for (auto& [k, val] : m_items)
        if (k == n) {
            val = std::move(v);
            return;
        }
    m_items.emplace_back(std::move(n), std::move(v));
}

const Value* Params::find(const std::string& name) const {
    for (auto& [k, val] : m_items)
        if (iguais_sem_caixa(k, name)) return &val;
    return nullptr;
}

// ---------------------------------------------------------------- Field

Field::Field(TUniClientDataSet& ds, FieldDef def, FieldKind kind, size_t indice)
    : required(def.required), m_ds(&ds), m_def(std::move(def)), m_kind(kind), m_indice(indice) {
    // Without a label of its own, a field is shown by its name.
    display_label = m_def.name;
}

Value Field::value() const {
    // Aggregates belong to no row; they are recomputed on every read.
    if (m_kind == FieldKind::Aggregate) return m_ds->aggregate_value(*this);
    const Row* r = m_ds->current_row();
    if (!r) return {};
    if (m_kind == FieldKind::Calculated) {
        size_t si = m_ds->current_storage_index();
        // A row that never had a calculated value set reads as null.
        if (si == TUniClientDataSet::npos || si >= m_ds->m_calc.size()) return {};
        const auto& c = m_ds->m_calc[si];
        return m_indice < c.size() ? c[m_indice] : Value{};
    }
    // A column the row lacks reads as null.
    return m_indice < r->atual.size() ? r->atual[m_indice] : Value{};
}

Value Field::old_value() const {
    // Calculated and aggregate fields keep no old value.
    if (m_kind != FieldKind::Data) return value();
    const Row* r = m_ds->current_row();
    if (!r) return {};
    // A row appended in this session has no old value.
    if (r->estado == RowState::Inserted) return {};
    // During an edit of an unmodified row, antigo is still empty until post, so the original comes
    // from the edit backup.
    if (m_ds->state() == DataSetState::Edit && r->estado == RowState::Unmodified)
        return m_indice < m_ds->m_edit_backup.atual.size() ? m_ds->m_edit_backup.atual[m_indice] : Value{};
    // A row already posted as modified keeps the values it had before its first change.
    if (!r->antigo.empty()) return m_indice < r->antigo.size() ? r->antigo[m_indice] : Value{};
    return m_indice < r->atual.size() ? r->atual[m_indice] : Value{};
}

void Field::set_value(Value v) {
    // Aggregates are computed only, never stored.
    if (m_kind == FieldKind::Aggregate) throw DatabaseError(m_ds->name + ": Field '" + name() + "' cannot be modified");
    Row* r = m_ds->current_row();
    if (!r) throw DatabaseError("Cannot perform this operation on an empty dataset");
    // Calculated values can be set in any state, typically from a calculate callback, and the
    // storage grows to fit.
    if (m_kind == FieldKind::Calculated) {
        size_t si = m_ds->current_storage_index();
        if (m_ds->m_calc.size() <= si) m_ds->m_calc.resize(si + 1);
        auto& c = m_ds->m_calc[si];
        if (c.size() <= m_indice) c.resize(m_indice + 1);
        c[m_indice] = std::move(v);
        return;
    }
    // Data fields may be changed only between edit/append and post/cancel.
    if (m_ds->state() != DataSetState::Edit && m_ds->state() != DataSetState::Insert)
        throw DatabaseError(m_ds->name + ": Dataset not in edit or insert mode");
    // Strings longer than the field are cut, as a fixed-size string field does.
    if ((m_def.type == FieldType::String || m_def.type == FieldType::FixedChar) && m_def.size > 0 &&
        v.is<std::string>()) {
        const std::string& s = v.get<std::string>();
        // Count UTF-8 characters, not bytes.
        size_t chars = 0, i = 0;
        for (; i < s.size(); ++i) {
            // Only lead bytes are counted; continuation bytes (10xxxxxx) stay with their
            // character.
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
                // Stops at the first byte of the character past the limit. With size 3 and
                // "açãoX", i stops at 5 and "açã" (5 bytes) is kept.
                if (chars == static_cast<size_t>(m_def.size)) break;
                ++chars;
            }
        }
        if (i < s.size()) v = Value(s.substr(0, i));
    }
    if (r->atual.size() <= m_indice) r->atual.resize(m_indice + 1);
    r->atual[m_indice] = std::move(v);
    // The change callback sees the value already stored.
    if (on_change) on_change(*this);
}

// ---------------------------------------------------------------- TUniClientDataSet

TUniClientDataSet::TUniClientDataSet(std::string n) : name(std::move(n)) {}
TUniClientDataSet::~TUniClientDataSet() = default;

void TUniClientDataSet::set_provider(TDataSetProvider* p) {
    m_provider = p;
    // The name follows the provider so code that checks provider_name sees whether one is set.
    provider_name = p ? p->name : std::string();
}

void TUniClientDataSet::open() {
    if (active()) return;
    TDataSetProvider* p = provider();
    if (!p) {
        // Without a provider, the dataset opens only over field definitions already in place, with
        // whatever rows it holds.
        if (m_data_fields == 0) throw DatabaseError(name + ": Missing data provider or data packet");
        m_state = DataSetState::Browse;
        refresh_view();
        first();
        if (after_open) after_open(*this);
        return;
    }
    // set_data builds fields and rows from the packet, makes the dataset browsable and calls
    // after_open.
    set_data(p->get_data(command_text, params));
}

void TUniClientDataSet::close() {
    m_state = DataSetState::Inactive;
    // Rows and the change log are discarded; field definitions survive for a later open.
    m_rows.clear();
    m_deleted.clear();
    m_view.clear();
    m_calc.clear();
    m_cursor = -1;
}

Field* TUniClientDataSet::find_field(std::string_view n) const {
    // Field names match without regard to case; the first match wins.
    for (auto& f : m_fields)
        if (iguais_sem_caixa(f->name(), n)) return f.get();
    return nullptr;
}

Field& TUniClientDataSet::field_by_name(std::string_view n) const {
    Field* f = find_field(n);
    if (!f) throw DatabaseError(name + ": Field '" + std::string(n) + "' not found");
    return *f;
}

Field& TUniClientDataSet::add_field(FieldDef def, FieldKind kind) {
    size_t indice = 0;
    if (kind == FieldKind::Data) {
        // A new data field takes the next column and every row, live or deleted, is widened so its
        // index is valid.
        indice = m_data_fields++;
        for (auto& r : m_rows) r.atual.resize(m_data_fields);
        for (auto& r : m_deleted) r.atual.resize(m_data_fields);
    } else if (kind == FieldKind::Calculated) {
        // A calculated field's slot is the count of calculated fields before it, e.g. the third
        // one gets index 2.
        for (auto& f : m_fields)
            if (f->kind() == FieldKind::Calculated) ++indice;
    }
    m_fields.push_back(std::make_unique<Field>(*this, std::move(def), kind, indice));
    return *m_fields.back();
}

void TUniClientDataSet::create_dataset(const std::vector<FieldDef>& defs) {
    DataPacket pk;
    pk.campos = defs;
    pk.nulo = false;
    // A packet with definitions and no rows, not null, so the dataset opens empty.
    set_data(pk);
}

void TUniClientDataSet::clear_definitions() {
    close();
    // Calculated and aggregate fields survive; only columns coming from data are dropped.
    std::erase_if(m_fields, [](const std::unique_ptr<Field>& f) { return f->kind() == FieldKind::Data; });
    m_data_fields = 0;
    // The sort names may refer to fields just removed, so it goes too.
    m_index.clear();
}

Row* TUniClientDataSet::current_row() {
    size_t si = current_storage_index();
    return si == npos ? nullptr : &m_rows[si];
}

const Row* TUniClientDataSet::current_row() const {
    size_t si = current_storage_index();
    return si == npos ? nullptr : &m_rows[si];
}

size_t TUniClientDataSet::current_storage_index() const {
    // A probed row (set while filtering or locating) takes precedence over the cursor.
    if (m_probe != npos) return m_probe;
    if (m_cursor < 0 || m_cursor >= static_cast<int>(m_view.size())) return npos;
    return m_view[m_cursor];
}

std::vector<Value>& TUniClientDataSet::calc_values() {
    size_t si = current_storage_index();
    // Grows m_calc so the current row has a slot; the dataset must have a current row.
    if (m_calc.size() <= si) m_calc.resize(si + 1);
    return m_calc[si];
}

void TUniClientDataSet::refresh_view() {
    // Remembers the current row by storage index so the cursor can return to it after filtering
    // and sorting.
    size_t atual = current_storage_index();
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_filtered && on_filter_record) {
            // The filter callback reads fields of row i through the probe.
            m_probe = i;
            bool ok = on_filter_record(*this);
            m_probe = npos;
            if (!ok) continue;
        }
        m_view.push_back(i);
    }
    if (!m_index.empty()) {
        std::vector<size_t> cols;
        for (auto& n : separa_campos(m_index)) {
            // Throws for a name that is not a field; names of non-data fields are skipped in the
            // sort.
            Field& f = field_by_name(n);
            if (f.kind() == FieldKind::Data) cols.push_back(f.indice());
        }
        // Stable sort keeps rows with equal keys in storage order.
        std::stable_sort(m_view.begin(), m_view.end(), [&](size_t a, size_t b) {
            for (size_t c : cols) {
                int r = compara(m_rows[a].atual[c], m_rows[b].atual[c]);
                if (r != 0) return r < 0;
            }
            return false;
        });
    }
    m_cursor = -1;
    if (atual != npos)
        for (size_t k = 0; k < m_view.size(); ++k)
            if (m_view[k] == atual) m_cursor = static_cast<int>(k);
    // If the previous row was filtered out, the cursor goes to the first row of the view.
    if (m_cursor < 0 && !m_view.empty()) m_cursor = 0;
    m_eof = m_view.empty();
    m_bof = true;
}

void TUniClientDataSet::check_active(const char* op) const {
    if (!active()) throw DatabaseError(std::string("Cannot perform this operation on a closed dataset"));
    (void)op;
}

void TUniClientDataSet::check_browse_for_nav() {
    // Any pending edit is posted before moving; if post throws, the move does not happen.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) post();
}

void TUniClientDataSet::first() {
    if (!active()) return;
    check_browse_for_nav();
    m_cursor = m_view.empty() ? -1 : 0;
    m_eof = m_view.empty();
    m_bof = true;
}

void TUniClientDataSet::last() {
    if (!active()) return;
    check_browse_for_nav();
    m_cursor = m_view.empty() ? -1 : static_cast<int>(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.empty();
}

void TUniClientDataSet::next() {
    if (!active()) return;
    check_browse_for_nav();
    m_bof = false;
    // Next on the last row only sets eof; the cursor stays on that row.
    if (m_cursor + 1 < static_cast<int>(m_view.size()))
        ++m_cursor;
    else
        m_eof = true;
}

void TUniClientDataSet::prior() {
    if (!active()) return;
    check_browse_for_nav();
    m_eof = false;
    // Prior on the first row only sets bof.
    if (m_cursor > 0)
        --m_cursor;
    else
        m_bof = true;
}

bool TUniClientDataSet::eof() const {
    // A closed or empty dataset is at both ends.
    return !active() || m_view.empty() || m_eof;
}
bool TUniClientDataSet::bof() const {
    return !active() || m_view.empty() || m_bof;
}
int TUniClientDataSet::record_count() const {
    return active() ? static_cast<int>(m_view.size()) : 0;
}
int TUniClientDataSet::rec_no() const {
    // Record numbers are 1-based; 0 means no current row.
    return m_cursor < 0 ? 0 : m_cursor + 1;
}

void TUniClientDataSet::move_to(int rec) {
    check_browse_for_nav();
    // A number outside 1..record_count leaves the cursor where it is, though a pending edit has
    // already been posted.
    if (rec >= 1 && rec <= static_cast<int>(m_view.size())) {
        m_cursor = rec - 1;
        m_eof = m_bof = false;
    }
}

bool TUniClientDataSet::locate(const std::string& fields, const std::vector<Value>& values) {
    check_active("locate");
    check_browse_for_nav();
    // Every listed field must exist, or field_by_name throws before any row is tested.
    auto nomes = separa_campos(fields);
    std::vector<Field*> fs;
    for (auto& n : nomes) fs.push_back(&field_by_name(n));
    for (size_t k = 0; k < m_view.size(); ++k) {
        m_probe = m_view[k];
        bool ok = true;
        for (size_t j = 0; j < fs.size() && ok; ++j)
            ok = valores_iguais(fs[j]->value(), j < values.size() ? values[j] : Value{});
        // The probe is reset before returning so later reads follow the cursor again.
        m_probe = npos;
        if (ok) {
            m_cursor = static_cast<int>(k);
            m_eof = m_bof = false;
            return true;
        }
    }
    return false;
}

void TUniClientDataSet::append() {
    check_active("append");
    check_browse_for_nav();
    Row r;
    r.atual.resize(m_data_fields);
    r.estado = RowState::Inserted;
    for (auto& f : m_fields)
        if (f->kind() == FieldKind::Data && !f->default_expression.empty()) {
            const std::string& d = f->default_expression;
            // A default in single quotes becomes its text without the quotes: "'S'" gives "S".
            if (d.size() >= 2 && d.front() == '\'' && d.back() == '\'')
                r.atual[f->indice()] = Value(d.substr(1, d.size() - 2));
            else
                try {
                    // Otherwise the text is read as an integer, "0" giving 0; text stoll rejects
                    // is stored as it stands.
                    r.atual[f->indice()] = Value(static_cast<int64_t>(std::stoll(d)));
                } catch (...) {
                    r.atual[f->indice()] = Value(d);
                }
        }
    m_rows.push_back(std::move(r));
    // The new row goes to the end of the view even when a filter or sort is set; post re-sorts.
    m_view.push_back(m_rows.size() - 1);
    m_cursor = static_cast<int>(m_view.size()) - 1;
    m_eof = m_bof = false;
    m_state = DataSetState::Insert;
}

void TUniClientDataSet::edit() {
    check_active("edit");
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) return;
    Row* r = current_row();
    if (!r) throw DatabaseError("Cannot perform this operation on an empty dataset");
    // A full copy of the row, used by cancel and by old_value while editing.
    m_edit_backup = *r;
    m_state = DataSetState::Edit;
}

void TUniClientDataSet::post() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert) {
        if (!active()) throw DatabaseError("Cannot perform this operation on a closed dataset");
        throw DatabaseError(name + ": Dataset not in edit or insert mode");
    }
    try {
        // A before_post callback can veto by throwing; the error then goes through on_post_error
        // like any other.
        if (before_post) before_post(*this);
        Row* r = current_row();
        for (auto& f : m_fields) {
            if (f->kind() != FieldKind::Data) continue;
            const Value& v = r->atual[f->indice()];
            bool vazio = v.is_null() || (v.is<std::string>() && v.get<std::string>().empty() && false);
            if (f->required && vazio) throw DatabaseError("Field '" + f->name() + "' must have a value");
            // This one constraint text, in any case, is enforced here and reported with the
            // field's own message when it has one.
            if (vazio && maiusculas(f->custom_constraint) == "VALUE IS NOT NULL") {
                std::string msg = f->constraint_error_message.empty()
                                      ? "Record or field constraint failed: " + f->custom_constraint
                                      : f->constraint_error_message;
                throw DatabaseError(msg);
            }
        }
        // An unmodified row becomes Modified only if some value changed; a row already Modified or
        // Inserted keeps its state and old values.
        if (m_state == DataSetState::Edit && r->estado == RowState::Unmodified) {
            bool mudou = false;
            for (size_t i = 0; i < r->atual.size() && !mudou; ++i) mudou = !(r->atual[i] == m_edit_backup.atual[i]);
            if (mudou) {
                r->antigo = m_edit_backup.atual;
                r->estado = RowState::Modified;
            }
        }
    } catch (const std::exception& e) {
        if (on_post_error) on_post_error(*this, e.what());
        // The dataset stays in edit or insert mode so the user can correct the row.
        throw;
    }
    m_state = DataSetState::Browse;
    m_edit_backup = Row{};
    // A posted value may change whether the row passes the filter or where it sorts.
    if (m_filtered || !m_index.empty()) refresh_view();
}

void TUniClientDataSet::cancel() {
    if (m_state == DataSetState::Edit) {
        // Restores the whole row, its state and old values included.
        if (Row* r = current_row()) *r = m_edit_backup;
    } else if (m_state == DataSetState::Insert) {
        size_t si = current_storage_index();
        if (si != npos) {
            // Cancelling an insert drops the new row and its calculated values.
            m_rows.erase(m_rows.begin() + static_cast<long>(si));
            if (si < m_calc.size()) m_calc.erase(m_calc.begin() + static_cast<long>(si));
        }
        m_state = DataSetState::Browse;
        int keep = m_cursor;
        refresh_view();
        // The cursor moves to the row before the one dropped, if there is one.
        if (keep > 0) m_cursor = std::min(keep - 1, static_cast<int>(m_view.size()) - 1);
        return;
    }
    if (active()) m_state = DataSetState::Browse;
    m_edit_backup = Row{};
}

void TUniClientDataSet::end_edit_keep() {
    // Leaves the edited values in the row without post's checks or change tracking.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) m_state = DataSetState::Browse;
    m_edit_backup = Row{};
}

void TUniClientDataSet::delete_record() {
    check_active("delete");
    if (m_state == DataSetState::Insert) {
        // Deleting a row being inserted is the same as cancelling it.
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit) cancel();
    size_t si = current_storage_index();
    if (si == npos) throw DatabaseError("Cannot perform this operation on an empty dataset");
    // Moved out before erase so its values can go to the deleted list.
    Row r = std::move(m_rows[si]);
    m_rows.erase(m_rows.begin() + static_cast<long>(si));
    if (si < m_calc.size()) m_calc.erase(m_calc.begin() + static_cast<long>(si));
    // A row inserted and then deleted leaves no trace; others are logged with their original
    // values for the provider.
    if (r.estado != RowState::Inserted) {
        if (r.antigo.empty()) r.antigo = r.atual;
        r.estado = RowState::Deleted;
        m_deleted.push_back(std::move(r));
    }
    int keep = m_cursor;
    refresh_view();
    // The cursor keeps its position, which now holds the row that followed, or the last row if the
    // deleted one was last.
    if (!m_view.empty()) m_cursor = std::min(keep, static_cast<int>(m_view.size()) - 1);
}

int TUniClientDataSet::change_count() const {
    // Deleted rows plus every row inserted or modified.
    int n = static_cast<int>(m_deleted.size());
    for (auto& r : m_rows)
        if (r.estado != RowState::Unmodified) ++n;
    return n;
}

void TUniClientDataSet::merge_change_log() {
    // Accepts every change as the new baseline, as after a successful apply.
    for (auto& r : m_rows) {
        r.estado = RowState::Unmodified;
        r.antigo.clear();
    }
    m_deleted.clear();
}

void TUniClientDataSet::cancel_updates() {
    if (m_state != DataSetState::Browse && active()) cancel();
    std::vector<Row> kept;
    for (auto& r : m_rows) {
        // Inserted rows are dropped, modified rows regain their old values.
        if (r.estado == RowState::Inserted) continue;
        if (r.estado == RowState::Modified) {
            r.atual = r.antigo;
            r.antigo.clear();
            r.estado = RowState::Unmodified;
        }
        kept.push_back(std::move(r));
    }
    // Deleted rows come back at the end of storage order.
    for (auto& r : m_deleted) {
        r.atual = r.antigo;
        r.antigo.clear();
        r.estado = RowState::Unmodified;
        kept.push_back(std::move(r));
    }
    m_deleted.clear();
    m_rows = std::move(kept);
    // Storage indices have shifted, so calculated values are discarded.
    m_calc.clear();
    refresh_view();
}

DataPacket TUniClientDataSet::data() const {
    DataPacket pk;
    // A closed dataset with no fields gives a default packet, which reads as null.
    if (!active() && m_data_fields == 0) return pk;
    pk.nulo = false;
    for (auto& f : m_fields)
        if (f->kind() == FieldKind::Data) pk.campos.push_back(f->def());
    // Copies rows and the deleted list; the dataset is unchanged.
    pk.linhas = m_rows;
    pk.excluidas = m_deleted;
    return pk;
}

DataPacket TUniClientDataSet::take_data() {
    DataPacket pk;
    if (!active() && m_data_fields == 0) return pk;
    pk.nulo = false;
    for (auto& f : m_fields)
        if (f->kind() == FieldKind::Data) pk.campos.push_back(f->def());
    // Moves the rows out and closes, so the dataset is left inactive with its fields.
    pk.linhas = std::move(m_rows);
    pk.excluidas = std::move(m_deleted);
    close();
    return pk;
}

void TUniClientDataSet::set_data(const DataPacket& pk) {
    DataPacket copia = pk;
    set_data(std::move(copia));
}

void TUniClientDataSet::set_data(DataPacket&& pk) {
    close();
    // Field objects of the same name keep their presentation; others are rebuilt from the packet.
    std::vector<std::unique_ptr<Field>> antigos;
    std::vector<std::unique_ptr<Field>> outros;
    // Data fields are rebuilt from the packet; calculated and aggregate fields are kept and placed
    // after them.
    for (auto& f : m_fields) (f->kind() == FieldKind::Data ? antigos : outros).push_back(std::move(f));
    m_fields.clear();
    m_data_fields = 0;
    for (auto& def : pk.campos) {
        Field& nf = add_field(def, FieldKind::Data);
        for (auto& a : antigos)
            if (a && iguais_sem_caixa(a->name(), def.name) && a->persistent) {
                nf.display_label = a->display_label;
                nf.edit_mask = a->edit_mask;
                nf.custom_constraint = a->custom_constraint;
                nf.constraint_error_message = a->constraint_error_message;
                nf.default_expression = a->default_expression;
                nf.display_format = a->display_format;
                nf.currency = a->currency;
                nf.required = a->required;
                nf.persistent = true;
                nf.provider_flags = a->provider_flags;
                nf.on_change = a->on_change;
            }
    }
    for (auto& f : outros) m_fields.push_back(std::move(f));
    // A null packet defines the fields but leaves the dataset closed.
    if (pk.nulo) return;
    m_rows = std::move(pk.linhas);
    m_deleted = std::move(pk.excluidas);
    // Short rows are widened to the packet's column count.
    for (auto& r : m_rows) r.atual.resize(m_data_fields);
    m_state = DataSetState::Browse;
    refresh_view();
    m_cursor = m_view.empty() ? -1 : 0;
    if (after_open) after_open(*this);
}

void TUniClientDataSet::set_filtered(bool f) {
    m_filtered = f;
    // A closed dataset applies the filter and sort when it is opened.
    if (active()) refresh_view();
}

void TUniClientDataSet::set_index_field_names(const std::string& names) {
    m_index = names;
    if (active()) refresh_view();
}

Value TUniClientDataSet::aggregate_value(const Field& f) const {
    if (!aggregates_active || !f.aggregate_active) return {};
    std::string e = maiusculas(f.expression);
    // The expression is NAME(FIELD), e.g. "sum(valor)" gives fn SUM and arg VALOR; spaces are
    // removed.
    size_t a = e.find('('), b = e.rfind(')');
    if (a == std::string::npos || b == std::string::npos || b < a) return {};
    std::string fn = e.substr(0, a);
    std::string arg = e.substr(a + 1, b - a - 1);
    fn.erase(std::remove(fn.begin(), fn.end(), ' '), fn.end());
    arg.erase(std::remove(arg.begin(), arg.end(), ' '), arg.end());
    const Field* src = find_field(arg);
    // Only data fields can be aggregated; anything else reads as null.
    if (!src || src->kind() != FieldKind::Data) return {};
    double soma = 0;
    int64_t conta = 0;
    bool inteiro = true;
    Value minv, maxv;
    // Runs over the view, so filtered-out rows do not count; null values are skipped.
    for (size_t si : m_view) {
        const Value& v = m_rows[si].atual[src->indice()];
        if (v.is_null()) continue;
        ++conta;
        if (fn == "COUNT") continue;
        if (fn == "MIN" && (minv.is_null() || compara(v, minv) < 0)) minv = v;
        if (fn == "MAX" && (maxv.is_null() || compara(v, maxv) > 0)) maxv = v;
        if (fn == "SUM" || fn == "AVG") {
            if (!v.is<int64_t>()) inteiro = false;
            soma += v.as_double();
        }
    }
    // COUNT, MIN and MAX are decided before the empty check: COUNT gives 0 and MIN/MAX null when
    // no value was seen.
    if (fn == "COUNT") return Value(conta);
    if (fn == "MIN") return minv;
    if (fn == "MAX") return maxv;
    if (conta == 0) return {};
    // Integers 2 and 3 sum to the integer 5; 2 and 2.5 give the float 4.5, and AVG of them 2.25.
    if (fn == "SUM") return inteiro ? Value(static_cast<int64_t>(soma)) : Value(soma);
    if (fn == "AVG") return Value(soma / static_cast<double>(conta));
    return {};
}

int TUniClientDataSet::apply_updates(int max_errors) {
    TDataSetProvider* p = provider();
    if (!p) throw DatabaseError(name + ": Missing data provider or data packet");
    // A pending edit is posted so it is part of what the provider applies.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) post();
    return p->apply_updates(*this, max_errors);
}

void TUniClientDataSet::OpenSetDataTo(TUniClientDataSet& destino) {
    static const char* const gerais[] = {"dspGet_Data", "dspGet_Values", "dspGet_Foto", "dspAux",
                                         "dspAux2",     "dspLogo",       "dspGet_Log"};
    try {
        close();
        open();
        destino.close();
        if (!destino.provider_name.empty()) {
            bool geral = false;
            // The destination keeps its provider name only if it is one of the names listed above;
            // otherwise it is cleared.
            for (auto* g : gerais) geral = geral || destino.provider_name == g;
            if (!geral) destino.provider_name.clear();
        }
        // The destination takes the rows and change log; this dataset is left closed.
        destino.set_data(take_data());
    } catch (...) {
        // One more try from the start; an error now reaches the caller.
        close();
        open();
        destino.close();
        destino.set_data(take_data());
    }
}

}  // namespace ondaria
