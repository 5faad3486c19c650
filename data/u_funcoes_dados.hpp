#pragma once
// Common functions that work on dataset fields.

#include <string>

#include "data/u_UniClientDataSet.hpp"
#include "data/u_dm.hpp"

namespace ondaria {

/// The field's current value as text, else its old value, else an empty text.
std::string ValorCampo(const Field& campo);

/// What a look-up asks of the screen afterwards.
struct ResultadoLookup {
    bool achou = true;
    bool foco = false;        // give the checked field's control the input focus
    std::string origem_grid;  // "form.grid" whose current row should be redrawn
};

/// Fills fields of campo's dataset from a look-up when a code field changes. campoPK and
/// campoRecebe may be comma-separated lists; tipoPK has the letter "I" for an integer key column.
/// The values always reach the SELECT as bound parameters. origem: "form.grid" of the control
/// that holds the field, when there is one.
ResultadoLookup ValidaCampoLookup(Tdm& dm, const std::string& tabela, const std::string& campoPK,
                                  const std::string& campoLookup, const std::string& campoRecebe,
                                  const std::string& msgErro, const std::string& tipoPK, Field& campo,
                                  const std::string& grid, const std::string& origem = {});

}  // namespace ondaria
