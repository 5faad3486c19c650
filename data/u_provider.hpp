#pragma once
// The provider of a client dataset: it reads the dataset's rows from a connection and turns
// the dataset's pending changes into INSERT, UPDATE and DELETE statements (rows located by
// their key columns alone; identifiers quoted).

#include <functional>
#include <string>

#include "data/conexao.hpp"
#include "data/u_UniClientDataSet.hpp"

namespace ondaria {

enum class UpdateKind { Modify = 0, Insert = 1, Delete = 2 };

class TDataSetProvider {
public:
    TDataSetProvider(std::string name, Conexao& conexao) : name(std::move(name)), m_conexao(&conexao) {}

    std::string name;
    /// The query's own SQL, used when the dataset brings no command text.
    std::string sql;
    Params sql_params;
    bool allow_command_text = true;

    std::function<std::string()> on_get_table_name;
    /// Per row about to be written; the delta's current row is that row. Throwing refuses it.
    std::function<void(TUniClientDataSet& delta, UpdateKind kind)> before_update_record;
    std::function<void(TUniClientDataSet& delta, UpdateKind kind)> after_update_record;
    std::function<void(const std::string& erro, UpdateKind kind)> on_update_error;

    Conexao& conexao() { return *m_conexao; }

    DataPacket get_data(const std::string& command_text, const Params& params);
    /// Applies the pending changes of cds; rows written are merged, failed ones stay pending.
    /// max_errors -1 tries every row. Gives the number of failed rows.
    int apply_updates(TUniClientDataSet& cds, int max_errors);

    /// The table that writes go to: the event's answer, else the first table after FROM.
    std::string table_name() const;

private:
    Conexao* m_conexao;
};

}  // namespace ondaria
