/*
 * Supplies the SQL texts, field rules and provider flags of the schedule-block table. Variants 3
 * to 6 narrow the free places step by step: speciality, then unit, then professional, then the
 * blocks. Each step adds one parameter to the same free-place test. Variants 7, 8, 10 and 11 read
 * the place counts of a block or of a day, and variant 10 locks the rows that variant 8 sums.
 */
#include "data/u_classe_agenda_vagas.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase =
    "SELECT A.*, U.NOMEFANTASIA, M.NOME AS MEDICO, E.ESPECIFICACAO, T.DE_TIPO_VAGA "
    "FROM AGENDA_VAGAS A LEFT JOIN CADUNI U ON U.CD_UNIDADE = A.CD_UNIDADE "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = A.CD_MEDICO LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = "
    "A.CD_ESPEC LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA ";

// Tests the six columns listed in kChaves, so variant 2 picks one block by its whole key.
constexpr const char* kChave =
    " WHERE (A.CD_UNIDADE = :CD_UNIDADE) AND (A.CD_MEDICO = :CD_MEDICO) "
    "AND (A.CD_ESPEC = :CD_ESPEC) AND (A.CD_TIPO_VAGA = :CD_TIPO_VAGA) AND (A.DATA = :DATA) "
    "AND (A.HR_INI = :HR_INI)";

// Carries the free-place test that variants 4 to 6 share. A null QTD_AGENDADA counts as zero, so a
// block with 5 places and nothing booked passes, while one with 5 of 5 booked does not. Because
// FLG_WEB is tested in WHERE, blocks with no TIPO_VAGA row drop out despite the LEFT JOIN.
constexpr const char* kEspecialidades =
    "SELECT DISTINCT A.CD_ESPEC, E.ESPECIFICACAO FROM AGENDA_VAGAS A "
    "LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = A.CD_ESPEC "
    "LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA WHERE (A.DATA > CURRENT_DATE) "
    "AND (T.FLG_WEB = 'S') AND (COALESCE(A.QTD_AGENDADA,0) < A.QTD_VAGAS) ORDER BY E.ESPECIFICACAO; ";

constexpr const char* kUnidades =
    "SELECT DISTINCT A.CD_UNIDADE, U.NOMEFANTASIA FROM AGENDA_VAGAS A "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = A.CD_UNIDADE LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = "
    "A.CD_TIPO_VAGA WHERE (A.DATA > CURRENT_DATE) AND (T.FLG_WEB = 'S') "
    "AND (COALESCE(A.QTD_AGENDADA,0) < A.QTD_VAGAS) AND (A.CD_ESPEC = :CD_ESPEC) ";

constexpr const char* kProfissionais =
    "SELECT DISTINCT A.CD_MEDICO, M.NOME FROM AGENDA_VAGAS A "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = A.CD_MEDICO LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = "
    "A.CD_TIPO_VAGA WHERE (A.DATA > CURRENT_DATE) AND (T.FLG_WEB = 'S') "
    "AND (COALESCE(A.QTD_AGENDADA,0) < A.QTD_VAGAS) AND (A.CD_ESPEC = :CD_ESPEC) "
    "AND (A.CD_UNIDADE = :CD_UNIDADE) ";

// DISTINCT over date, start time and type turns blocks that differ only in other columns into one
// offered slot.
constexpr const char* kVagas =
    "SELECT DISTINCT A.DATA, A.HR_INI, A.CD_TIPO_VAGA, T.DE_TIPO_VAGA FROM AGENDA_VAGAS A "
    "LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA WHERE (A.DATA > CURRENT_DATE) "
    "AND (T.FLG_WEB = 'S') AND (COALESCE(A.QTD_AGENDADA,0) < A.QTD_VAGAS) "
    "AND (A.CD_ESPEC = :CD_ESPEC) AND (A.CD_UNIDADE = :CD_UNIDADE) AND (A.CD_MEDICO = :CD_MEDICO) ";

// A block with a null HR_FIM never matches here, because a comparison with null is not true;
// variant 11 does match such blocks. With blocks 08:00–10:00 and 09:00 without an end, a time of
// 09:30 gives only the first block here and only the second in variant 11.
constexpr const char* kVagaLivre =
    "SELECT QTD_VAGAS, QTD_AGENDADA FROM AGENDA_VAGAS WHERE CD_UNIDADE = :CD_UNIDADE "
    "AND CD_MEDICO = :CD_MEDICO AND CD_ESPEC = :CD_ESPEC AND CD_TIPO_VAGA = :CD_TIPO_VAGA "
    "AND DATA = :DATA AND HR_INI <= :HORA AND HR_FIM >= :HORA ";

// Sums the day's places across every speciality for one unit, professional and type. GROUP BY 1
// groups by DATA, which the filter fixes, so the query returns one row or none. SUM skips nulls,
// so the booked sum is null only when every row's count is null.
constexpr const char* kVagasDoDia =
    "SELECT DATA AS DIA, CAST(SUM(QTD_VAGAS) AS INTEGER) AS QTD_VAGAS, "
    "CAST(SUM(QTD_AGENDADA) AS INTEGER) AS QTD_AGENDADA FROM AGENDA_VAGAS "
    "WHERE CD_UNIDADE = :CD_UNIDADE AND CD_MEDICO = :CD_MEDICO AND DATA = :DATA "
    "AND CD_TIPO_VAGA = :CD_TIPO_VAGA GROUP BY 1";

// The block that holds a booking's time, counted as the database counts booked places: the
// latest block whose span holds the time, a block without an end time holding every later time.
constexpr const char* kBlocoDoHorario =
    "SELECT FIRST 1 QTD_VAGAS, QTD_AGENDADA FROM AGENDA_VAGAS WHERE CD_UNIDADE = :CD_UNIDADE "
    "AND CD_MEDICO = :CD_MEDICO AND CD_ESPEC = :CD_ESPEC AND CD_TIPO_VAGA = :CD_TIPO_VAGA "
    "AND DATA = :DATA AND HR_INI <= :HORA AND (HR_FIM IS NULL OR HR_FIM >= :HORA) ORDER BY HR_INI DESC";

// Takes the write locks of the day's blocks that the sum above covers, so that the sum and the
// booking that follows it cannot interleave with another session's booking of the same day.
constexpr const char* kTravaDia =
    "SELECT HR_INI FROM AGENDA_VAGAS WHERE CD_UNIDADE = :CD_UNIDADE AND CD_MEDICO = :CD_MEDICO "
    "AND DATA = :DATA AND CD_TIPO_VAGA = :CD_TIPO_VAGA FOR UPDATE WITH LOCK";

constexpr RegraCampo kRegras[] = {
    {.nome = "CD_UNIDADE", .rotulo = "Unidade", .obrigatorio = true},
    {.nome = "CD_MEDICO", .rotulo = "Profissional", .obrigatorio = true, .tamanho = 7},
    {.nome = "CD_ESPEC", .rotulo = "Especialidade", .obrigatorio = true, .tamanho = 3},
    {.nome = "CD_TIPO_VAGA", .rotulo = "Tipo de Vaga", .obrigatorio = true},
    {.nome = "DATA", .rotulo = "Data", .mascara = "!99/99/9999;1;_", .obrigatorio = true},
    {.nome = "HR_INI", .rotulo = "Hora Inicial", .mascara = "!99:99;1;_", .obrigatorio = true},
    {.nome = "HR_FIM", .rotulo = "Hora Final", .mascara = "!99:99;1;_"},
    {.nome = "QTD_VAGAS", .rotulo = "Vagas"},
    {.nome = "QTD_AGENDADA", .rotulo = "Agendadas"},
    {.nome = "NOMEFANTASIA", .rotulo = "Unidade"},
    {.nome = "MEDICO", .rotulo = "Profissional"},
    {.nome = "ESPECIFICACAO", .rotulo = "Especialidade"},
    {.nome = "DE_TIPO_VAGA", .rotulo = "Tipo de Vaga"},
};

constexpr const char* kChaves[] = {"CD_UNIDADE", "CD_MEDICO", "CD_ESPEC", "CD_TIPO_VAGA", "DATA", "HR_INI"};
// Columns of the joined tables in kBase; A.* supplies the rest.
constexpr const char* kSemFlags[] = {"NOMEFANTASIA", "MEDICO", "ESPECIFICACAO", "DE_TIPO_VAGA"};

}  // namespace

std::string TAgenda_vagas::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // Returns the base's columns with no rows, as long as no block has unit -1.
            return std::string(kBase) + " WHERE A.CD_UNIDADE = -1";
        case 2:
            return std::string(kBase) + kChave;
        case 3:
            return kEspecialidades;
        case 4:
            return kUnidades;
        case 5:
            return kProfissionais;
        case 6:
            return kVagas;
        case 7:
            return kVagaLivre;
        case 8:
            return kVagasDoDia;
        case 10:
            // The locks last only for the transaction that takes them. Variant 8's sum and the
            // booking must therefore run in that same transaction, after this query.
            return kTravaDia;
        case 11:
            return kBlocoDoHorario;
        default:
            return {};
    }
}

void TAgenda_vagas::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TAgenda_vagas::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                     const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TAgenda_vagas::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
