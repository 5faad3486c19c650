/*
 * Supplies the SQL texts, field rules and key of TIPOENCA_LAYOUT. The key pairs a kind of referral
 * with a layout name, so one kind of referral can list several layouts.
 */
#include "data/u_classe_tipoenca_layout.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM TIPOENCA_LAYOUT";

constexpr RegraCampo kRegras[] = {
    {.nome = "CD_ENCAM", .rotulo = "Tipo de Encaminhamento", .obrigatorio = true},
    {.nome = "LAYOUT", .rotulo = "Layout", .tamanho = 20},
};

// The key needs both columns; CD_ENCAM alone can repeat.
constexpr const char* kChaves[] = {"LAYOUT", "CD_ENCAM"};

}  // namespace

std::string TTipoenca_layout::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // CD_ENCAM is required, so IS NULL returns only the columns, no row.
            return std::string(kBase) + " WHERE CD_ENCAM IS NULL";
        case 2:
            return std::string(kBase) + " WHERE CD_ENCAM = :CD_ENCAM";
        case 3:
            // Binds both key parts to pick one row, whereas variant 2 with only :CD_ENCAM can
            // return several.
            return std::string(kBase) + " WHERE CD_ENCAM = :CD_ENCAM AND LAYOUT = :LAYOUT";
        default:
            return {};
    }
}

void TTipoenca_layout::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TTipoenca_layout::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                        const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TTipoenca_layout::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
