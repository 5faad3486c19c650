/*
 * Builds the procedure lines of referral guides. Each line is joined with its guide, its service,
 * its common-procedure description, its destination and its highest-numbered appointment. The
 * shared base helpers get the field rules and the update key. Every joined or computed column is
 * listed in kSemFlags, so only ENCA_PROCED's own columns stay outside that list.
 */
#include "data/u_classe_enca_proced.hpp"

namespace ondaria {

namespace {

// REDUZIDO takes the common-procedure text when one matches, or the service name otherwise. The
// common-procedure join compares COALESCE(...,0), so a line and a row that both lack ID_COMUM
// match as 0 = 0, which plain equality on nulls would not. DT_ULTIMA through ID_ANTERIOR are typed
// nulls. LUGAR is the appointment's unit name, or the TELEFONES_UTEIS place of the guide's
// destination when there is no appointment or it has no unit.
constexpr const char* kBase =
    "SELECT P.*, S.CD_PROCED, S.VALOR, S.DIAS_VIGENCIA, S.FLG_ATIVO, "
    "S.DE_SERVICO AS EXAME, S.CD_PROCED AS CD_PROCED_BPA, CASE "
    "WHEN EPC.REDUZIDO IS NOT NULL THEN EPC.REDUZIDO ELSE S.DE_SERVICO END AS REDUZIDO, "
    "CAST(NULL AS DATE) AS DT_ULTIMA, CAST(NULL AS DATE) AS DT_LIBERAR, "
    "CAST(NULL AS SMALLINT) AS DIAS, CAST(NULL AS VARCHAR(50)) AS STATUS_ANTERIOR, "
    "CAST(NULL AS VARCHAR(50)) AS LOCAL_ANTERIOR, CAST(NULL AS DATE) AS AGENDA_ANTERIOR, "
    "CAST(NULL AS INTEGER) AS ID_ANTERIOR, CASE WHEN A.CD_UNIDADE IS NULL THEN L.LUGAR "
    "ELSE U.NOMEFANTASIA END AS LUGAR, S.DE_SERVICO AS PROCEDIMENTO, S.CD_ENCAM_EXCLUSIVO "
    "FROM ENCA_PROCED P LEFT JOIN ENCAMINHAMENTO E ON E.ID_GUIA_ENCA = P.ID_GUIA_ENCA "
    "LEFT JOIN TELEFONES_UTEIS L ON L.CONT = E.CD_DESTINO "
    "LEFT JOIN ENCA_PROCED_COMUM EPC ON EPC.CD_SERVICO = P.CD_SERVICO "
    "AND COALESCE(EPC.ID_COMUM,0) = COALESCE(P.ID_COMUM,0) "
    // One appointment per guide (the last booked): a guide booked twice would list each
    // procedure twice.
    "LEFT JOIN AGENDA A ON A.CD_AGENDA = (SELECT MAX(A2.CD_AGENDA) FROM AGENDA A2 "
    "WHERE A2.ID_GUIA_ENCA = P.ID_GUIA_ENCA) "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = A.CD_UNIDADE LEFT JOIN CADSERVICO S ON S.CD_SERVICO = "
    "P.CD_SERVICO ";

constexpr RegraCampo kRegras[] = {
    {.nome = "ID_ITEM", .rotulo = "Item", .obrigatorio = true},
    {.nome = "ID_GUIA_ENCA", .rotulo = "Guia", .obrigatorio = true},
    {.nome = "CD_SERVICO", .rotulo = "Serviço", .obrigatorio = true},
    {.nome = "ID_COMUM", .rotulo = "Procedimento Comum"},
    {.nome = "QUANTIDADE", .rotulo = "Quantidade"},
    {.nome = "CD_PROCED", .rotulo = "Procedimento"},
    {.nome = "VALOR", .rotulo = "Valor"},
    {.nome = "DIAS_VIGENCIA", .rotulo = "Dias de Vigência"},
    {.nome = "EXAME", .rotulo = "Exame"},
    {.nome = "REDUZIDO", .rotulo = "Descrição Reduzida"},
    {.nome = "LUGAR", .rotulo = "Destino"},
    {.nome = "PROCEDIMENTO", .rotulo = "Procedimento"},
};

// A line is identified by its item and its guide together.
constexpr const char* kChaves[] = {"ID_ITEM", "ID_GUIA_ENCA"};
constexpr const char* kSemFlags[] = {
    "CD_PROCED",
    "VALOR",
    "DIAS_VIGENCIA",
    "FLG_ATIVO",
    "EXAME",
    "CD_PROCED_BPA",
    "REDUZIDO",
    "DT_ULTIMA",
    "DT_LIBERAR",
    "DIAS",
    "STATUS_ANTERIOR",
    "LOCAL_ANTERIOR",
    "AGENDA_ANTERIOR",
    "ID_ANTERIOR",
    "LUGAR",
    "PROCEDIMENTO",
    "CD_ENCAM_EXCLUSIVO",
};

}  // namespace

std::string TEnca_proced::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE P.ID_GUIA_ENCA = -1";
        case 2:
            // Lines are grouped by destination, then by service code.
            return std::string(kBase) + " WHERE P.ID_GUIA_ENCA = :ID_GUIA_ENCA " +
                   "ORDER BY E.CD_DESTINO, P.CD_SERVICO";
        default:
            return {};
    }
}

void TEnca_proced::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TEnca_proced::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                    const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TEnca_proced::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
