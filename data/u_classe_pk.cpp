/*
 * Supplies the SQL texts, field rules and TABELA key of the PK counters. The reads are variants of
 * Get_SQL, while the counter writes are constants in the header.
 */
#include "data/u_classe_pk.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM PK";

constexpr RegraCampo kRegras[] = {
    {.nome = "TABELA", .rotulo = "TABELA", .obrigatorio = true, .tamanho = 30},
    {.nome = "ID", .rotulo = "ID"},
};

constexpr const char* kChaves[] = {"TABELA"};

}  // namespace

std::string TPk::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // TABELA is required and is the key, so IS NULL returns no row, only the columns.
            return std::string(kBase) + " WHERE TABELA IS NULL";
        case 2:
            return std::string(kBase) + " WHERE TABELA = :TABELA";
        case 3:
            // Reads ID alone, which is null for a counter not yet started.
            return "SELECT ID FROM PK WHERE TABELA = :TABELA";
        default:
            return {};
    }
}

void TPk::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TPk::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName, const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TPk::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
