/*
 * Supplies the queries, field rules and update key for professionals' absences through the shared
 * base helpers. Get_SQL maps a variant number to SQL text, and SetFieldProperty looks up a column
 * in kRegras. SetProviderFlags names ID_AUSENCIA as the key and exempts the two joined name
 * columns.
 */
#include "data/u_classe_ausencia_prof.hpp"

namespace ondaria {

namespace {

// LEFT joins keep an absence listed, with null names, when its professional or unit row is
// missing.
constexpr const char* kBase =
    "SELECT A.*, M.NOME AS MEDICO, U.NOMEFANTASIA FROM AUSENCIA_PROF A "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = A.CD_MEDICO LEFT JOIN CADUNI U ON U.CD_UNIDADE = "
    "A.CD_UNIDADE ";

// Both ranges are inclusive and are checked separately. An absence over days 10 to 12, from 08:00
// to 12:00, matches day 11 at 09:00 but not day 11 at 14:00. A row with a null HR_INICIAL or
// HR_FINAL never matches, because BETWEEN on a null is not true. Only the id is read, so this
// serves as an existence check.
constexpr const char* kAusente =
    "SELECT ID_AUSENCIA FROM AUSENCIA_PROF WHERE (CD_UNIDADE = :CD_UNIDADE) "
    "AND (CD_MEDICO = :CD_MEDICO) AND (:DATA BETWEEN DT_INICIAL AND DT_FINAL) "
    "AND (:HORA BETWEEN HR_INICIAL AND HR_FINAL) ";

constexpr RegraCampo kRegras[] = {
    {.nome = "ID_AUSENCIA", .rotulo = "Código", .obrigatorio = true},
    {.nome = "CD_UNIDADE", .rotulo = "Unidade", .obrigatorio = true},
    {.nome = "CD_MEDICO", .rotulo = "Profissional", .obrigatorio = true, .tamanho = 7},
    {.nome = "DT_INICIAL", .rotulo = "Data Inicial", .mascara = "!99/99/9999;1;_", .obrigatorio = true},
    {.nome = "DT_FINAL", .rotulo = "Data Final", .mascara = "!99/99/9999;1;_", .obrigatorio = true},
    {.nome = "HR_INICIAL", .rotulo = "Hora Inicial", .mascara = "!99:99;1;_"},
    {.nome = "HR_FINAL", .rotulo = "Hora Final", .mascara = "!99:99;1;_"},
    {.nome = "MOTIVO", .rotulo = "Motivo"},
    {.nome = "MEDICO", .rotulo = "Profissional"},
    {.nome = "NOMEFANTASIA", .rotulo = "Unidade"},
};

constexpr const char* kChaves[] = {"ID_AUSENCIA"};
// The columns kBase takes from CADMEDICO and CADUNI, not from AUSENCIA_PROF.
constexpr const char* kSemFlags[] = {"MEDICO", "NOMEFANTASIA"};

}  // namespace

std::string TAusencia_prof::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE A.ID_AUSENCIA = -1";
        case 2:
            return std::string(kBase) + " WHERE A.ID_AUSENCIA = :ID_AUSENCIA";
        case 3:
            return kAusente;
        default:
            return {};
    }
}

void TAusencia_prof::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TAusencia_prof::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                      const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TAusencia_prof::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
