/*
 * Provides the document attachment queries, field rules and ID_ANEXO key to the shared base
 * helpers. Get_SQL selects all attachments, one by id, those of a guide, or the rows that belong
 * to a professional.
 */
#include "data/u_classe_documento_anexo.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT DA.* FROM DOCUMENTO_ANEXO DA ";

// The cast gives the dataset a binary BLOB field named ASSINATURA, which is null in every row of
// this query. Only rows that have a CD_PROF are returned.
constexpr const char* kAssinaturas =
    "SELECT DA.*, CAST(NULL AS BLOB SUB_TYPE 0 SEGMENT SIZE 1024) AS ASSINATURA "
    "FROM DOCUMENTO_ANEXO DA WHERE DA.CD_PROF IS NOT NULL";

constexpr RegraCampo kRegras[] = {
    {.nome = "ID_ANEXO", .rotulo = "Anexo", .obrigatorio = true},
    {.nome = "ID_TIPO_ANEXO", .rotulo = "Tipo de Anexo"},
    {.nome = "ID_GUIA_ENCA", .rotulo = "Guia"},
    {.nome = "NMATRICULA", .rotulo = "Paciente"},
    {.nome = "CD_PROF", .rotulo = "Profissional do Laboratório"},
    {.nome = "DESCRICAO", .rotulo = "Descrição"},
    {.nome = "DATA", .rotulo = "Data"},
    {.nome = "CD_USUARIO", .rotulo = "Usuário"},
    {.nome = "ASSINATURA", .rotulo = "Assinatura"},
};

constexpr const char* kChaves[] = {"ID_ANEXO"};

}  // namespace

std::string TDocumento_anexo::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE DA.ID_ANEXO = -1";
        case 2:
            return std::string(kBase) + " WHERE DA.ID_ANEXO = :ID_ANEXO";
        case 3:
            // The rows of a guide come in no set order, since there is no ORDER BY.
            return std::string(kBase) + " WHERE DA.ID_GUIA_ENCA = :ID_GUIA_ENCA";
        case 8:
            return kAssinaturas;
        default:
            return {};
    }
}

void TDocumento_anexo::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TDocumento_anexo::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                        const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TDocumento_anexo::SetProviderFlags(TUniClientDataSet& sqlDS) {
    // The empty span exempts no column.
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
