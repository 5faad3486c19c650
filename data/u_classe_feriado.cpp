/*
 * Supplies the SQL texts, field rules and key of the FERIADO table. Get_SQL picks a text by
 * variant number from one base query. SetFieldsProperties hands SetFieldProperty to
 * PropriedadesDeCada, so each field is matched against kRegras through AplicaRegra.
 * SetProviderFlags names DT_FERIADO as the only key.
 */
#include "data/u_classe_feriado.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM FERIADO ";

constexpr RegraCampo kRegras[] = {
    {.nome = "DT_FERIADO", .rotulo = "Data", .mascara = "!99/99/9999;1;_", .obrigatorio = true},
    {.nome = "DE_FERIADO", .rotulo = "Descrição"},
};

constexpr const char* kChaves[] = {"DT_FERIADO"};

}  // namespace

std::string TFeriado::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // DT_FERIADO is the key and is required, so IS NULL matches no row and the query
            // returns just the columns.
            return std::string(kBase) + " WHERE DT_FERIADO IS NULL";
        case 2:
            return std::string(kBase) + " WHERE DT_FERIADO = :DT_FERIADO ";
        default:
            return {};
    }
}

void TFeriado::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TFeriado::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TFeriado::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
