/*
 * SQL and field rules for ESTOQUE, one balance row per unit (CD_UNIDADE) and product (CADPRO),
 * which together form the key. Get_SQL serves the joined list and its empty and keyed filters. It
 * also serves two lookups by product: the units holding it, and its batches.
 */
#include "data/u_classe_estoque.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase =
    "SELECT E.*, U.NOMEFANTASIA, P.DISC1, P.UNID1 FROM ESTOQUE E "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = E.CD_UNIDADE LEFT JOIN CADEST P ON P.CADPRO = E.CADPRO ";

// Only units with a positive balance of :CADPRO appear. A unit is left out only when
// FLG_ESTOQUE_ONDARIA is exactly 'N'; a null flag counts as '' and passes. A null VATO3 comes back
// as 0.
constexpr const char* kUnidades =
    "SELECT E.CD_UNIDADE, U.NOMEFANTASIA, E.CADPRO, P.DISC1, P.UNID1, P.DISCR1, "
    "E.QUAN3, COALESCE(E.VATO3, 0) AS VATO3 FROM ESTOQUE E "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = E.CD_UNIDADE LEFT JOIN CADEST P ON P.CADPRO = E.CADPRO "
    "WHERE (E.CADPRO = :CADPRO) AND (E.QUAN3 > 0) AND (COALESCE(U.FLG_ESTOQUE_ONDARIA, '') <> 'N')";

// Batches are taken from every unit; only the product and a positive ESTOQUE are checked.
constexpr const char* kLotes = "SELECT L.* FROM LOTE_UNIDADE L WHERE L.CADPRO = :CADPRO AND L.ESTOQUE > 0";

// CADPRO's tamanho of 11 is the length of its mask's nine digits plus two dots. CD_UNIDADE and
// CADPRO, the two key columns, are the ones marked required.
constexpr RegraCampo kRegras[] = {
    {.nome = "CD_UNIDADE", .rotulo = "Unidade", .obrigatorio = true},
    {.nome = "CADPRO", .rotulo = "Produto", .mascara = "999.999.999;1;_", .obrigatorio = true, .tamanho = 11},
    {.nome = "QUAN2", .rotulo = "Saídas"},
    {.nome = "QUAN3", .rotulo = "Saldo"},
    {.nome = "VATO3", .rotulo = "Valor do Saldo"},
    {.nome = "NOMEFANTASIA", .rotulo = "Local/Unidade de Saúde"},
    {.nome = "DISC1", .rotulo = "Produto"},
    {.nome = "UNID1", .rotulo = "Unidade de Medida"},
    {.nome = "DISCR1", .rotulo = "Observação"},
};

constexpr const char* kChaves[] = {"CD_UNIDADE", "CADPRO"};
// The three names kBase takes from CADUNI and CADEST.
constexpr const char* kSemFlags[] = {"NOMEFANTASIA", "DISC1", "UNID1"};

}  // namespace

std::string TEstoque::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE E.CADPRO IS NULL";
        case 2:
            return std::string(kBase) + " WHERE E.CD_UNIDADE = :CD_UNIDADE AND E.CADPRO = :CADPRO";
        case 10:
            return kUnidades;
        case 11:
            return kLotes;
        default:
            return {};
    }
}

void TEstoque::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TEstoque::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TEstoque::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
