/*
 * Collects SQL texts that read the one-row RDB$DATABASE table and the primary-key metadata of the
 * system tables. None of them writes, so SetFieldProperty applies an empty rule table and
 * SetProviderFlags gives AplicaFlags neither keys nor excluded columns.
 */
#include "data/u_classe_rdbdatabase.hpp"

namespace ondaria {

namespace {

// Reading from the one-row system table gives exactly one row of the server's clock values.
constexpr const char* kAgora = "SELECT CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP FROM RDB$DATABASE ";

// Joins the primary-key constraint of :TABELA to its index segments, one segment per key column. A
// table keyed on CD_UNIDADE and NFICHA gives TOTAL 2; a table with no primary key gives 0.
constexpr const char* kColunasChave =
    "SELECT COUNT(*) AS TOTAL FROM RDB$INDEX_SEGMENTS I INNER JOIN RDB$RELATION_CONSTRAINTS C ON "
    "C.RDB$INDEX_NAME = I.RDB$INDEX_NAME AND C.RDB$RELATION_NAME = :TABELA "
    "AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'";

// Uses the same join as kColunasChave, but lists each segment's column name instead of counting
// them.
constexpr const char* kNomesChave =
    "SELECT I.RDB$FIELD_NAME AS CAMPO FROM RDB$INDEX_SEGMENTS I "
    "INNER JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
    "AND C.RDB$RELATION_NAME = :TABELA AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'";

// Every column is a typed NULL, so the single row gives a dataset the names and types of a
// vaccination-card cell without reading any table.
constexpr const char* kCelulasCarteira =
    "SELECT CAST(NULL AS VARCHAR(50)) AS DE_VACINA,CAST(NULL AS VARCHAR(50)) AS SG_VACINA,CAST(NULL "
    "AS INTEGER) AS CD_VACINA,CAST(NULL AS INTEGER) AS CD_ORDEM_VACINA,CAST(NULL AS INTEGER) AS "
    "CD_ORDEM_DOSE,CAST(NULL AS INTEGER) AS CD_DOSE,CAST(NULL AS VARCHAR(50)) AS DE_DOSE,CAST(NULL "
    "AS VARCHAR(20)) AS DATA,CAST(NULL AS VARCHAR(20)) AS FLG_ORIGEM,CAST(NULL AS VARCHAR(20)) AS "
    "FLG_OK,CAST(NULL AS VARCHAR(20)) AS LOTE,CAST(NULL AS INTEGER) AS CD_UNIDADE, "
    "CAST(NULL AS INTEGER) AS NFICHA, CAST(NULL AS VARCHAR(50)) AS DE_OBSER, "
    "CAST(NULL AS VARCHAR(5)) AS POSICAO FROM RDB$DATABASE ";

}  // namespace

std::string TRdbdatabase::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return "SELECT * FROM RDB$DATABASE";
        case 10:
            return kAgora;
        case 11:
            return kColunasChave;
        case 12:
            return kNomesChave;
        case 13:
            return kCelulasCarteira;
        default:
            return {};
    }
}

void TRdbdatabase::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TRdbdatabase::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                    const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, std::span<const RegraCampo>{});
}

void TRdbdatabase::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, std::span<const char* const>{}, std::span<const char* const>{});
}

}  // namespace ondaria
