/*
 * Gives the shared base helpers the product register's queries, field captions and masks, and
 * CADPRO as the update key. Get_SQL chooses the SQL by variant number, and the other methods
 * delegate to PropriedadesDeCada, AplicaRegra and AplicaFlags with the tables below.
 */
#include "data/u_classe_cadest.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT C.* FROM CADEST C ";

// A product must have FLG_ATIVO set to 'T' and a FLG_ONDARIA that is 'S' or null. It also needs at
// least one ESTOQUE row with QUAN3 above zero. The column the subquery selects plays no part in
// EXISTS.
constexpr const char* kComSaldo =
    "SELECT C.ID, C.CADPRO, C.DISC1, C.UNID1, C.FLG_ATIVO, C.TIPOPRO FROM CADEST C "
    "WHERE (C.FLG_ATIVO = 'T') AND (COALESCE(C.FLG_ONDARIA, 'S') = 'S') "
    "AND (EXISTS(SELECT QUAN2 FROM ESTOQUE WHERE CADPRO = C.CADPRO AND QUAN3 > 0))";

constexpr RegraCampo kRegras[] = {
    {.nome = "CADPRO", .rotulo = "Código", .mascara = "999.999.999;1;_", .obrigatorio = true, .tamanho = 11},
    {.nome = "ID", .rotulo = "ID"},
    {.nome = "DISC1", .rotulo = "Descrição"},
    {.nome = "UNID1", .rotulo = "Unidade"},
    {.nome = "DISCR1", .rotulo = "Observação"},
    {.nome = "FLG_ATIVO", .rotulo = "Ativo"},
    {.nome = "TIPOPRO", .rotulo = "Tipo"},
    {.nome = "FLG_ONDARIA", .rotulo = "Exibir no Ondaria"},
};

constexpr const char* kChaves[] = {"CADPRO"};

}  // namespace

std::string TCadest::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // Filters on a missing CADPRO, not on -1, to get the empty insert set.
            return std::string(kBase) + " WHERE C.CADPRO IS NULL";
        case 2:
            return std::string(kBase) + " WHERE C.CADPRO = :CADPRO";
        case 21:
            // Variant 21 reads only six product columns, not C.*.
            return kComSaldo;
        default:
            return {};
    }
}

void TCadest::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TCadest::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                               const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TCadest::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
