/*
 * SQL and field rules for EX_REQ_EXAMES, keyed by unit, request, item and exam. Get_SQL returns
 * the bare table query and its empty and keyed filters. It can also return the results query,
 * kResultados closed by kResultadosOrdem, where variant 8 puts a release filter between the two.
 * Only the four key columns have rules, and since kBase joins nothing, no column is left out of
 * the provider flags.
 */
#include "data/u_classe_ex_req_exames.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT EX.* FROM EX_REQ_EXAMES EX ";

// The results query up to its ordering; variant 8 adds the release condition before it.
constexpr const char* kResultados =
    "SELECT EX.*, E.CD_GRUPOEXA, E.CD_SUBGRUPOEXA, E.FLAG_ORDIMP, E.EXAME, "
    "E.FLAG_EXIBETIT AS EXIBE_EXAME, E.FLAG_IMPMETODO, E.FLAG_IMPRESULANT, "
    "E.FLAG_IMPMATERIAL, E.RESERVADO, E.VALOR, E.CD_BANCADA, E.MAPA_TXT, "
    "G.NM_GRUPOEXA, G.FLAG_EXIBETIT AS EXIBE_GRUPO, G.GR_RESERVADO, "
    "G.FLAG_NOVAPAGINA, S.NM_SUBGRUPOEXA, S.FLAG_EXIBETIT AS EXIBE_SUBGRU, "
    "S.SG_RESERVADO, ER.DE_RESULTADO, ER.DE_RESULTADO2, ER.FLAG_DESTACAR, "
    "ER.FLAG_NEGRITO, ER.FLAG_SUBLINHADO, U.DE_ABREVIACAO, M.DE_MATERIAL, "
    "MT.DE_METODO, IT.CD_PROF_LIBEROU, IT.DT_COLETA, P.DE_ASSINATURA, "
    "CAST(null AS INTEGER) AS DIAS2, CAST(null AS VARCHAR(200)) AS VALORES_NORMAIS, "
    "CAST(null AS VARCHAR(300)) AS RESULTADOS_ANTERIORES, CASE "
    "WHEN IT.CD_PROF_LIBEROU IS NULL THEN CAST(NULL AS VARCHAR(100)) "
    "ELSE CAST('LIBERADO ELETRONICAMENTE POR '||' '||P.NM_PROF AS VARCHAR(100)) END AS PROF_LIBEROU "
    "FROM EX_REQ_EXAMES EX LEFT JOIN EXAMES E ON E.CD_EXAME = EX.CD_EXAME "
    "LEFT JOIN EX_GRUPO G ON G.CD_GRUPOEXA = E.CD_GRUPOEXA "
    "LEFT JOIN EX_SUBGRUPO S ON S.CD_SUBGRUPOEXA = E.CD_SUBGRUPOEXA "
    "LEFT JOIN EX_REQ_ITENS IT ON IT.CD_UNIDADE = EX.CD_UNIDADE "
    "AND                              IT.NR_REQUI = EX.NR_REQUI "
    "AND                              IT.CD_ITEM = EX.CD_ITEM "
    "LEFT JOIN EX_REQ_RESUL ER ON ER.CD_UNIDADE = EX.CD_UNIDADE "
    "AND                              ER.NR_REQUI = EX.NR_REQUI "
    "AND                              ER.CD_ITEM = EX.CD_ITEM "
    "AND                              ER.CD_EXAME = EX.CD_EXAME "
    "LEFT JOIN EX_UNIDADE U ON U.CD_EX_UNID = E.CD_EX_UNID "
    "LEFT JOIN EX_MATERIAIS M ON M.CD_MATERIAL = E.CD_MATERIAL "
    "LEFT JOIN EX_METODO MT ON MT.CD_METODO = E.CD_METODO "
    "LEFT JOIN EX_PROFISSIONAIS P ON P.CD_PROF=IT.CD_PROF_LIBEROU "
    "WHERE (EX.CD_UNIDADE = :CD_UNIDADE) AND (EX.NR_REQUI = :NR_REQUI) "
    "AND                ((IT.FLAG_SITUACAO = 'P' OR IT.FLAG_SITUACAO = 'I') OR :TODOS = 'S') "
    "AND                (E.CD_GRUPOEXA = :GRUPO OR :TODOS_GRUPOS = 'S')";

// Groups come out in descending CD_GRUPOEXA, then ascending subgroup, print order (FLAG_ORDIMP)
// and item.
constexpr const char* kResultadosOrdem = " ORDER BY E.CD_GRUPOEXA DESC, E.CD_SUBGRUPOEXA, E.FLAG_ORDIMP, EX.CD_ITEM ";

constexpr RegraCampo kRegras[] = {
    {.nome = "CD_UNIDADE", .rotulo = "Unidade", .obrigatorio = true},
    {.nome = "NR_REQUI", .rotulo = "Requisição", .obrigatorio = true},
    {.nome = "CD_ITEM", .rotulo = "Item", .obrigatorio = true},
    {.nome = "CD_EXAME", .rotulo = "Exame", .obrigatorio = true},
};

constexpr const char* kChaves[] = {"CD_UNIDADE", "NR_REQUI", "CD_ITEM", "CD_EXAME"};

}  // namespace

std::string TEx_req_exames::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE EX.NR_REQUI IS NULL";
        case 2:
            return std::string(kBase) +
                   " WHERE EX.CD_UNIDADE = :CD_UNIDADE AND EX.NR_REQUI = :NR_REQUI AND EX.CD_ITEM = :CD_ITEM "
                   "AND EX.CD_EXAME = :CD_EXAME";
        case 5:
            return std::string(kResultados) + kResultadosOrdem;
        case 8:
            // FLG_LIBERADO must be exactly 'S'. An exam with no matching item row has a null flag
            // and is dropped.
            return std::string(kResultados) + " AND (IT.FLG_LIBERADO='S')" + kResultadosOrdem;
        default:
            return {};
    }
}

void TEx_req_exames::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TEx_req_exames::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                      const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TEx_req_exames::SetProviderFlags(TUniClientDataSet& sqlDS) {
    // kBase joins nothing, so the list of columns without flags is empty.
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
