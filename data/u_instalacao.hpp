#pragma once
// The installation row of a main database (DADOSMUNICIPIOS, CONT = 1), which every session reads
// the same: the municipality's name and crest for the top bar and the module switches. It is
// read once and shared, unchanged, by every session on that database; it is read again when it
// is older than the setting's time, so that an admin's change shows within that time.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "data/u_UniClientDataSet.hpp"

namespace ondaria {

class Conexao;

struct DadosInstalacao {
    /// The whole row with its joined names (TDadosMunicipios::Get_SQL(1)); no row: no lines.
    DataPacket linha;
    /// The identification columns (TDadosMunicipios::Get_SQL(3)) for the reports' logo; not
    /// read (nulo) when that read failed: the logo is optional decoration.
    DataPacket identidade;

    /// The module switches (only an exact "S" is on).
    bool usar_dashboard = false;
    bool usar_estoque = false;
    bool usar_autentica_ass = false;
    bool detalhar_estoque = false;
    bool usar_agenda = false;
    bool usar_laudo = false;
    bool usar_guia = false;
    bool usar_vacina = false;

    bool tem_linha() const { return !linha.linhas.empty(); }
    /// A column of the row (null without the row); throws DatabaseError for an unknown column.
    const Value& valor(std::string_view coluna) const;
    /// A column of the row as text (empty for null).
    std::string texto(std::string_view coluna) const;
};

/// The installation row of the connection's database, shared: read on the connection when no
/// session has read it within `validade` (zero: at every call), otherwise the copy already read.
/// A failed read throws and keeps nothing.
std::shared_ptr<const DadosInstalacao> dados_instalacao(Conexao& conexao, std::chrono::milliseconds validade);

/// Forgets every copy read (the next call of each database reads again).
void esquece_dados_instalacao();

}  // namespace ondaria
