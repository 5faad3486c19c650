/*
 * Holds the SQL texts and field rules for the VACINA register. Get_SQL picks a query text by
 * variant number: variants 1 to 3 add a WHERE clause to the base query, and the other variants
 * return a query whole. SetFieldsProperties hands SetFieldProperty to PropriedadesDeCada, and
 * SetFieldProperty looks each field up in kRegras through AplicaRegra. SetProviderFlags passes the
 * key column and the joined columns to AplicaFlags. All the tables sit in an unnamed namespace, so
 * only these four methods can reach them.
 */
#include "data/u_classe_vacina.hpp"

namespace ondaria {

namespace {

// Every join is LEFT, so a vaccination comes back even when its patient, vaccine, dose, specialty,
// procedure, professional or campaign row is missing. The dose row must match on both vaccine and
// dose number. The text ends in a blank so that Get_SQL can append a WHERE clause straight after
// it.
constexpr const char* kBase =
    "SELECT V.*, PA.NOME AS PACIENTE, PA.DATANASCIMENTO, PA.SEXO, E.ESPECIFICACAO, E.CD_CBO, "
    "P.NOME AS PROCED, VA.DE_VACINA, VA.QTD_DOSES, VA.FLG_EXIGE_GRUPO, D.INTERVALO, "
    "M.NOME AS MEDICO, PA.ALERTA, D.ROTULO, C.DE_CAMPANHA FROM VACINA V "
    "LEFT JOIN CADSOCIAL PA ON PA.NMATRICULA = V.NMATRICULA "
    "LEFT JOIN CADVACINA VA ON VA.CD_VACINA = V.CD_VACINA "
    "LEFT JOIN CADVACINA_DOSES D ON D.CD_VACINA = V.CD_VACINA AND D.DOSE = V.DOSE "
    "LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = V.CD_ESPEC "
    "LEFT JOIN CADPROCED P ON P.CD_PROCED = V.CD_PROCED LEFT JOIN CADMEDICO M ON M.CD_MEDICO = "
    "V.CD_MEDICO LEFT JOIN VACINA_CAMPANHA C ON C.CD_CAMPANHA = V.CD_CAMPANHA ";

// The inner joins to PNI_VACINA and PNI_VACINA_DOSE drop any valid vaccination whose vaccine or
// dose has no national code, or whose code has no row there. Rows come in date order, and CONTROLE
// breaks ties.
constexpr const char* kCodigosNacionais =
    "SELECT A.CD_UNIDADE, A.CONTROLE, A.DATA, A.FLG_OK, B.CD_PNI_VACINA, D.CD_PNI_DOSE "
    "FROM VACINA A LEFT JOIN CADVACINA B ON B.CD_VACINA = A.CD_VACINA "
    "INNER JOIN PNI_VACINA C ON C.CD_VACINA = B.CD_PNI_VACINA "
    "LEFT JOIN CADVACINA_DOSES D ON D.CD_VACINA = A.CD_VACINA AND D.DOSE = A.DOSE "
    "INNER JOIN PNI_VACINA_DOSE E ON E.CD_VACINA = C.CD_VACINA AND E.CD_DOSE = D.CD_PNI_DOSE "
    "WHERE (A.FLG_OK = 'S') AND A.NMATRICULA = :NMATRICULA ORDER BY A.DATA, A.CONTROLE";

// Two branches joined by UNION, which also drops duplicate rows. 'V' rows are valid register
// entries with no sheet (NFICHA null) whose vaccine or dose lacks a national code, or whose code
// pair is not in PNI_CARTEIRA. 'E' rows are sheet vaccines whose pair is not in PNI_CARTEIRA,
// dated by the sheet when DT_VACINA is null. Column names come from the first branch, so a sheet's
// lot arrives as LOTE. An entry with FLG_FORA 'S' shows the fixed text in place of its unit's
// name.
constexpr const char* kOutras =
    "SELECT CAST('V' AS CHAR(1)) AS FLG_ORIGEM, V.CD_UNIDADE, V.CONTROLE AS NFICHA, "
    "V.CD_VACINA, VA.DE_VACINA, V.DATA, V.LOTE, V.DOSE, D.ROTULO, CASE "
    "WHEN V.FLG_FORA = 'S' THEN 'OUTRA UNIDADE / MUNICIPIO' "
    "ELSE U.NOMEFANTASIA END AS NOMEFANTASIA FROM VACINA V "
    "LEFT JOIN CADSOCIAL P ON P.NMATRICULA = V.NMATRICULA "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = V.CD_UNIDADE LEFT JOIN CADVACINA VA ON VA.CD_VACINA = "
    "V.CD_VACINA LEFT JOIN CADVACINA_DOSES D ON D.CD_VACINA = V.CD_VACINA AND D.DOSE = V.DOSE "
    "WHERE (V.NMATRICULA = :NMATRICULA) AND (V.NFICHA IS NULL) AND (V.FLG_OK = 'S') "
    "AND ((VA.CD_PNI_VACINA IS NULL OR D.CD_PNI_DOSE IS NULL) OR (NOT EXISTS (SELECT *  "
    "FROM PNI_CARTEIRA WHERE CD_VACINA = VA.CD_PNI_VACINA AND CD_DOSE = D.CD_PNI_DOSE))) "
    "UNION SELECT CAST('E' AS CHAR(1)) AS FLG_ORIGEM, FV.CD_UNIDADE, FV.NFICHA, "
    "FV.CD_VACINA, VA.DE_VACINA, COALESCE(FV.DT_VACINA, F.DATA) AS DATA, FV.DE_LOTE, "
    "FV.CD_DOSE, D.DE_DOSE, U.NOMEFANTASIA FROM FICHAATENDIMENTO_VACINA FV "
    "LEFT JOIN FICHAATENDIMENTO F ON F.CD_UNIDADE = FV.CD_UNIDADE AND F.NFICHA = FV.NFICHA "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = FV.CD_UNIDADE LEFT JOIN PNI_VACINA VA ON VA.CD_VACINA = "
    "FV.CD_VACINA LEFT JOIN PNI_DOSE D ON D.CD_DOSE = FV.CD_DOSE "
    "WHERE (F.NMATRICULA = :NMATRICULA) AND ((NOT EXISTS (SELECT *  FROM PNI_CARTEIRA "
    "WHERE CD_VACINA = FV.CD_VACINA AND CD_DOSE = FV.CD_DOSE)))";

// ORDER BY 3 sorts on the COALESCE date column. The sheet join is LEFT, but the WHERE on
// B.NMATRICULA drops a sheet vaccine whose sheet row is missing, because NMATRICULA is then null.
constexpr const char* kFichas =
    "SELECT A.CD_UNIDADE, A.NFICHA, COALESCE(A.DT_VACINA, B.DATA) AS DATA, A.CD_VACINA, "
    "A.CD_DOSE, A.DE_LOTE FROM FICHAATENDIMENTO_VACINA A LEFT JOIN FICHAATENDIMENTO B ON "
    "B.CD_UNIDADE = A.CD_UNIDADE AND B.NFICHA = A.NFICHA WHERE B.NMATRICULA = :NMATRICULA "
    "ORDER BY 3, A.CD_UNIDADE, A.NFICHA";

constexpr RegraCampo kRegras[] = {
    {.nome = "CONTROLE", .rotulo = "Controle", .obrigatorio = true},
    {.nome = "CD_UNIDADE", .rotulo = "Unidade", .obrigatorio = true},
    {.nome = "NMATRICULA", .rotulo = "Paciente", .obrigatorio = true},
    {.nome = "CD_VACINA", .rotulo = "Vacina", .obrigatorio = true},
    {.nome = "DOSE", .rotulo = "Dose"},
    {.nome = "DATA", .rotulo = "Data", .mascara = "!99/99/9999;1;_", .obrigatorio = true},
    {.nome = "LOTE", .rotulo = "Lote"},
    {.nome = "FLG_OK", .rotulo = "Válida"},
    {.nome = "FLG_FORA", .rotulo = "Aplicada Fora"},
    {.nome = "NFICHA", .rotulo = "Ficha"},
    {.nome = "CD_ESPEC", .rotulo = "Especialidade"},
    {.nome = "CD_PROCED", .rotulo = "Procedimento"},
    {.nome = "CD_MEDICO", .rotulo = "Profissional"},
    {.nome = "CD_CAMPANHA", .rotulo = "Campanha"},
    {.nome = "PACIENTE", .rotulo = "Paciente"},
    {.nome = "DATANASCIMENTO", .rotulo = "Data de Nascimento", .mascara = "!99/99/9999;1;_"},
    {.nome = "SEXO", .rotulo = "Sexo"},
    {.nome = "ESPECIFICACAO", .rotulo = "Especialidade"},
    {.nome = "PROCED", .rotulo = "Procedimento"},
    {.nome = "DE_VACINA", .rotulo = "Vacina"},
    {.nome = "QTD_DOSES", .rotulo = "Doses"},
    {.nome = "MEDICO", .rotulo = "Profissional"},
    {.nome = "ROTULO", .rotulo = "Dose"},
    {.nome = "DE_CAMPANHA", .rotulo = "Campanha"},
};

constexpr const char* kChaves[] = {"CONTROLE"};
// These are exactly the fourteen columns that kBase takes from joined tables rather than from V.*,
// so this list has to change whenever kBase's select list changes.
constexpr const char* kSemFlags[] = {
    "PACIENTE",  "DATANASCIMENTO",  "SEXO",      "ESPECIFICACAO", "CD_CBO", "PROCED", "DE_VACINA",
    "QTD_DOSES", "FLG_EXIGE_GRUPO", "INTERVALO", "MEDICO",        "ALERTA", "ROTULO", "DE_CAMPANHA",
};

}  // namespace

std::string TVacina::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        // Appending relies on kBase's trailing blank. Variant 1 filters on CONTROLE -1, and
        // variant 2 gives '... V.CD_CAMPANHA  WHERE V.CONTROLE = :CONTROLE'.
        case 1:
            return std::string(kBase) + " WHERE V.CONTROLE = -1";
        case 2:
            return std::string(kBase) + " WHERE V.CONTROLE = :CONTROLE";
        case 3:
            return std::string(kBase) + " WHERE V.FLG_OK = 'S' " + "AND V.NMATRICULA = :NMATRICULA " +
                   "ORDER BY V.DATA DESC";
        case 4:
            return kCodigosNacionais;
        case 5:
            return kOutras;
        case 6:
            return kFichas;
        // Any other number, such as a negative one, 7, 8 or 10, returns an empty string rather
        // than throwing.
        default:
            return {};
    }
}

void TVacina::SetFieldsProperties(TUniClientDataSet& CDS) {
    // Passes SetFieldProperty as the per-field callback, so every field's rule goes through the
    // same kRegras lookup.
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TVacina::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                               const std::string& strLookupField) {
    // CD_CBO, ALERTA, INTERVALO and FLG_EXIGE_GRUPO come from kBase but have no entry in kRegras.
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TVacina::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
