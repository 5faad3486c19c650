#pragma once
// The in-memory client dataset: typed fields, rows with current and old values, pending
// changes for the providers, filters, indexes and aggregates. It is the one currency between
// the data layer, the screens and the reports.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/valor.hpp"

namespace ondaria {

class TUniClientDataSet;
class TDataSetProvider;

/// Update flags of a field as the providers read them.
enum ProviderFlag : unsigned { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };

enum class FieldKind { Data, Calculated, Aggregate };

/// The definition of a column as the database (or a data packet) describes it.
struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // characters of a string field
    bool required = false;
    int precision = 0;
    int scale = 0;
    /// Where the column came from, when the database says so (table and column).
    std::string origem_tabela, origem_coluna;
};

enum class RowState { Unmodified, Inserted, Modified, Deleted };

struct Row {
    std::vector<Value> atual;   // current values
    std::vector<Value> antigo;  // values as read (empty for an inserted row)
    RowState estado = RowState::Unmodified;
};

/// A self-contained copy of a dataset: field definitions, rows and pending changes.
/// What one dataset gives another, and what the apply routines keep to restore.
struct DataPacket {
    std::vector<FieldDef> campos;
    std::vector<Row> linhas;     // visible rows in storage order (deleted rows excluded)
    std::vector<Row> excluidas;  // deleted rows still to be applied
    bool nulo = true;            // a null packet: the dataset ends up without fields or rows
};

/// A field of a dataset: its presentation and validation properties, and access to the value
/// of the dataset's current row.
class Field {
public:
    Field(TUniClientDataSet& ds, FieldDef def, FieldKind kind, size_t indice);

    const std::string& name() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    FieldKind kind() const { return m_kind; }
    const FieldDef& def() const { return m_def; }
    TUniClientDataSet& dataset() const { return *m_ds; }
    /// Column of the row storage (data fields) or of the calculated storage.
    size_t indice() const { return m_indice; }

    // Presentation and validation.
    std::string display_label;
    std::string edit_mask;
    std::string custom_constraint;
    std::string constraint_error_message;
    std::string default_expression;
    std::string display_format;
    bool currency = false;
    bool required = false;
    bool persistent = false;  // made a field object by AddFields
    unsigned provider_flags = pfInUpdate | pfInWhere;
    int precision = 0;
    std::string expression;  // aggregate expression, e.g. "SUM(QUAN3)"
    bool aggregate_active = false;
    /// Runs after the field's value changes through set_value.
    std::function<void(Field&)> on_change;

    void set_size(int size) { m_def.size = size; }
    int size() const { return m_def.size; }

    // Value of the current row.
    Value value() const;
    /// The value the row had when read (null for an inserted row or when unchanged semantics apply).
    Value old_value() const;
    void set_value(Value v);
    void clear() { set_value(Value{}); }
    bool is_null() const { return value().is_null(); }
    std::string as_string() const { return value().as_string(); }
    int64_t as_int() const { return value().as_int(); }
    double as_double() const { return value().as_double(); }
    Date as_date() const { return value().as_date(); }

private:
    TUniClientDataSet* m_ds;
    FieldDef m_def;
    FieldKind m_kind;
    size_t m_indice;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

/// Named parameters of a command text (":NAME").
class Params {
public:
    void set(const std::string& name, Value v);
    const Value* find(const std::string& name) const;
    void clear() { m_items.clear(); }
    const std::vector<std::pair<std::string, Value>>& items() const { return m_items; }

private:
    std::vector<std::pair<std::string, Value>> m_items;
};

class TUniClientDataSet {
public:
    explicit TUniClientDataSet(std::string name = {});
    ~TUniClientDataSet();
    TUniClientDataSet(const TUniClientDataSet&) = delete;
    TUniClientDataSet& operator=(const TUniClientDataSet&) = delete;

    std::string name;
    /// The provider's name; cleared to make a stand-alone in-memory dataset.
    std::string provider_name;
    std::string command_text;
    Params params;

    /// Binds the dataset to a provider (and takes its name).
    void set_provider(TDataSetProvider* p);
    TDataSetProvider* provider() const { return provider_name.empty() ? nullptr : m_provider; }

    // Opening and closing. Opening asks the provider for a data packet (its own SQL, or the
    // command text when the provider allows it).
    void open();
    void close();
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }

    // Fields.
    const std::vector<std::unique_ptr<Field>>& fields() const { return m_fields; }
    Field* find_field(std::string_view name) const;
    /// Throws DatabaseError "<dataset>: Field '<name>' not found".
    Field& field_by_name(std::string_view name) const;
    Field& operator[](std::string_view name) const { return field_by_name(name); }
    /// Adds a field before opening (or a calculated / aggregate one at any time).
    Field& add_field(FieldDef def, FieldKind kind = FieldKind::Data);
    /// Defines the data fields of an empty dataset and opens it (in-memory use).
    void create_dataset(const std::vector<FieldDef>& defs);

    // Navigation over the visible rows (filter and index applied).
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool is_empty() const { return record_count() == 0; }
    int record_count() const;
    int rec_no() const;  // 1-based, 0 when empty
    void move_to(int rec_no);
    /// Finds the first visible row whose fields equal the values ("A;B" lists several fields).
    bool locate(const std::string& fields, const std::vector<Value>& values);

    // Editing.
    void append();
    void insert() { append(); }
    void edit();
    /// Checks required fields and constraints, then keeps the row's changes pending.
    void post();
    void cancel();
    /// Leaves edit mode keeping the values and the row's change state as they are.
    void end_edit_keep();
    void delete_record();
    /// Rows with pending changes (inserted, modified or deleted).
    int change_count() const;
    /// Accepts all pending changes as the new original state.
    void merge_change_log();
    void cancel_updates();

    // Data packets.
    DataPacket data() const;
    void set_data(const DataPacket& packet);
    void set_data(DataPacket&& packet);
    /// Hands the data over and closes the dataset (no copy of the rows).
    DataPacket take_data();

    // Filter and index.
    std::function<bool(const TUniClientDataSet&)> on_filter_record;
    void set_filtered(bool f);
    bool filtered() const { return m_filtered; }
    /// "A;B" sorts the visible rows by those fields; empty keeps storage order.
    void set_index_field_names(const std::string& names);
    const std::string& index_field_names() const { return m_index; }
    /// Clears field definitions, index definitions and index field names (before reuse).
    void clear_definitions();

    // Aggregates ("SUM(X)", "COUNT(X)", "MIN(X)", "MAX(X)", "AVG(X)") over the visible rows.
    bool aggregates_active = false;
    Value aggregate_value(const Field& f) const;

    // Events.
    std::function<void(TUniClientDataSet&)> after_open;
    std::function<void(TUniClientDataSet&)> before_post;
    std::function<void(TUniClientDataSet&)> on_calc_fields;
    /// Receives the error text of a failed post; the error still propagates.
    std::function<void(TUniClientDataSet&, const std::string&)> on_post_error;
    enum class ReconcileAction { Skip, Abort, Merge, Correct, Cancel, Refresh };
    std::function<ReconcileAction(TUniClientDataSet&, const std::string&, int kind)> on_reconcile_error;

    /// Sends the pending changes through the provider; returns the number of failed rows.
    /// max_errors -1 tries every row; 0 stops at the first failure.
    int apply_updates(int max_errors);

    /// Copies this dataset's whole result into destino (see the data layer's README).
    void OpenSetDataTo(TUniClientDataSet& destino);

    // Internal access for the providers and the fields.
    std::vector<Row>& rows() { return m_rows; }
    const std::vector<Row>& rows() const { return m_rows; }
    std::vector<Row>& deleted_rows() { return m_deleted; }
    Row* current_row();
    const Row* current_row() const;
    /// Storage index of the current row (npos when none).
    size_t current_storage_index() const;
    std::vector<Value>& calc_values();
    static constexpr size_t npos = static_cast<size_t>(-1);
    size_t data_field_count() const { return m_data_fields; }
    /// Rebuilds the visible order after a change of filter, index or rows.
    void refresh_view();

private:
    friend class Field;
    void check_active(const char* op) const;
    void check_browse_for_nav();
    std::vector<Row> m_rows;
    std::vector<Row> m_deleted;
    std::vector<size_t> m_view;  // storage indexes of the visible rows, in order
    int m_cursor = -1;           // position in m_view
    size_t m_probe = npos;       // row looked at by a filter or a locate, instead of the cursor
    bool m_eof = true, m_bof = true;
    std::vector<std::unique_ptr<Field>> m_fields;
    size_t m_data_fields = 0;
    std::vector<std::vector<Value>> m_calc;  // calculated values per storage row
    DataSetState m_state = DataSetState::Inactive;
    Row m_edit_backup;
    bool m_filtered = false;
    std::string m_index;
    TDataSetProvider* m_provider = nullptr;
};

}  // namespace ondaria
