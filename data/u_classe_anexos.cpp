/*
 * Supplies the SQL texts, field rules and provider flags of the attachment table, whose base
 * select reads ANEXOS alone, with no joins.
 */
#include "data/u_classe_anexos.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM ANEXOS";

constexpr RegraCampo kRegras[] = {
    {.nome = "ID_ANEXO", .rotulo = "Anexo", .obrigatorio = true},
    {.nome = "ANEXO", .rotulo = "Arquivo"},
};

constexpr const char* kChaves[] = {"ID_ANEXO"};

}  // namespace

std::string TAnexos::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // Returns the columns with no rows, as long as no attachment has ID_ANEXO -1.
            return std::string(kBase) + " WHERE ID_ANEXO = -1";
        case 2:
            return std::string(kBase) + " WHERE ID_ANEXO = :ID_ANEXO";
        default:
            return {};
    }
}

void TAnexos::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TAnexos::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                               const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TAnexos::SetProviderFlags(TUniClientDataSet& sqlDS) {
    // The second list is empty because every column comes from ANEXOS itself, so no joined column
    // needs to be set apart.
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
