/*
 * Supplies the status history queries for referral guides, with the status caption joined from
 * ENCA_STATUS. It also gives the shared base helpers the field rules and the update key.
 */
#include "data/u_classe_enca_historico.hpp"

namespace ondaria {

namespace {

// The LEFT join keeps a history row whose ID_ENCA_STATUS is missing or unknown, with a null
// DE_ENCA_STATUS.
constexpr const char* kBase =
    "SELECT H.*, S.DE_ENCA_STATUS FROM ENCA_HISTORICO H LEFT JOIN ENCA_STATUS S ON S.ID_ENCA_STATUS "
    "= H.ID_ENCA_STATUS ";

constexpr RegraCampo kRegras[] = {
    {.nome = "ID_ENCA_HISTORICO", .rotulo = "Código", .obrigatorio = true},
    {.nome = "ID_GUIA_ENCA", .rotulo = "Guia", .obrigatorio = true},
    {.nome = "ID_ENCA_STATUS", .rotulo = "Status"},
    {.nome = "DATA", .rotulo = "Data"},
    {.nome = "OBS", .rotulo = "Observação"},
    {.nome = "CD_USUARIO", .rotulo = "Usuário"},
    {.nome = "DE_ENCA_STATUS", .rotulo = "Status"},
};

constexpr const char* kChaves[] = {"ID_ENCA_HISTORICO"};
// DE_ENCA_STATUS belongs to ENCA_STATUS, not to the history table.
constexpr const char* kSemFlags[] = {"DE_ENCA_STATUS"};

}  // namespace

std::string TEnca_historico::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE H.ID_ENCA_HISTORICO = -1";
        case 2:
            return std::string(kBase) + " WHERE H.ID_ENCA_HISTORICO = :ID_ENCA_HISTORICO";
        case 3:
            // Ordered by row id, not by DATA, so rows with the same DATA still come in a fixed
            // order.
            return std::string(kBase) + " WHERE H.ID_GUIA_ENCA = :ID_GUIA_ENCA ORDER BY H.ID_ENCA_HISTORICO";
        default:
            return {};
    }
}

void TEnca_historico::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TEnca_historico::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                       const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TEnca_historico::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
