/*
 * SQL and field rules for EX_VAL_NORMAIS, which holds the normal-value text of an exam by sex and
 * age range, keyed by ID_VAL_NORMAL. Besides the usual list, empty and keyed queries, variant 5
 * (kVigentes) merges current ranges with rows of EX_VAL_NORMAIS_HIST dated after :DATA. Since
 * kBase joins nothing, no column is left out of the provider flags.
 */
#include "data/u_classe_ex_val_normais.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT V.* FROM EX_VAL_NORMAIS V ";

// A current range is returned, with a null DATA, only if no history row for the same exam, sex and
// age limits is dated after :DATA. Every history row of the exam dated after :DATA is returned
// with its date. So when one later history row exists for a range, that range appears once, taken
// from the history. UNION also drops identical rows.
constexpr const char* kVigentes =
    "SELECT CAST(NULL AS DATE) AS DATA, V.DE_VAL_NORMAL, V.SEXO, V.IDADE_INI, "
    "V.IDADE_FIM, V.TIPO_IDADE FROM EX_VAL_NORMAIS V WHERE V.CD_EXAME = :CD_EXAME "
    "AND NOT EXISTS (SELECT ID_VAL_NORMAL_HIST FROM EX_VAL_NORMAIS_HIST H   "
    "WHERE H.H_CD_EXAME = V.CD_EXAME AND H.H_SEXO = V.SEXO AND H.H_IDADE_INI = V.IDADE_INI   "
    "AND H.H_IDADE_FIM = V.IDADE_FIM AND H.DATA > :DATA) UNION SELECT H2.DATA, "
    "H2.H_DE_VAL_NORMAL, H2.H_SEXO, H2.H_IDADE_INI, H2.H_IDADE_FIM, H2.H_TIPO_IDADE "
    "FROM EX_VAL_NORMAIS_HIST H2 WHERE H2.H_CD_EXAME = :CD_EXAME AND H2.DATA > :DATA ";

constexpr RegraCampo kRegras[] = {
    {.nome = "ID_VAL_NORMAL", .rotulo = "Código", .obrigatorio = true},
    {.nome = "CD_EXAME", .rotulo = "Exame", .obrigatorio = true},
    {.nome = "DE_VAL_NORMAL", .rotulo = "Valores Normais"},
    {.nome = "SEXO", .rotulo = "Sexo"},
    {.nome = "IDADE_INI", .rotulo = "Idade Inicial"},
    {.nome = "IDADE_FIM", .rotulo = "Idade Final"},
    {.nome = "TIPO_IDADE", .rotulo = "Tipo de Idade"},
};

constexpr const char* kChaves[] = {"ID_VAL_NORMAL"};

}  // namespace

// Variants 0 and 9 return kBase unchanged, and variant 1 asks for ID_VAL_NORMAL = -1. Any unlisted
// number yields an empty string.
std::string TEx_val_normais::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE V.ID_VAL_NORMAL = -1";
        case 2:
            return std::string(kBase) + " WHERE V.ID_VAL_NORMAL = :ID_VAL_NORMAL";
        case 5:
            return kVigentes;
        default:
            return {};
    }
}

void TEx_val_normais::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TEx_val_normais::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                       const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TEx_val_normais::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
