/*
 * Supplies the SQL texts, field rules and provider flags of attendance sheets. Every variant of
 * Get_SQL extends one base query that left-joins the unit, its municipality, the patient register,
 * the patient's health plan, the professional and the speciality, so a sheet is still listed when
 * any of these is absent. SetFieldsProperties runs SetFieldProperty over the dataset's fields
 * through PropriedadesDeCada, and each call applies kRegras via AplicaRegra. SetProviderFlags
 * gives AplicaFlags the two-column key and the columns that do not belong to FICHAATENDIMENTO.
 */
#include "data/u_classe_fichaatendimento.hpp"

namespace ondaria {

namespace {

// Ends with a blank: the WHERE clauses are appended without one. Besides the unit, its
// municipality, the professional and the speciality, it carries every column that the register
// look-up of NMATRICULA fills (PACIENTE, NOME, DATANASCIMENTO, SEXO, FONE, NCARTAO, CD_MUNICIPIO),
// the patient's alert and health plan.
constexpr const char* kBase =
    "SELECT F.*, CAST(NULL AS INTEGER) AS AGENDA, CAST(NULL AS INTEGER) AS AGENDAEX, "
    "U.NOMEFANTASIA, MU.MUNICIPIO, MU.UF, P.NOME AS PACIENTE, P.NOME, P.DATANASCIMENTO, P.SEXO, P.FONE, "
    "P.NCARTAO, P.CD_MUNICIPIO, P.ALERTA, CO.NOME AS CONVENIO, M.NOME AS MEDICO, E.ESPECIFICACAO "
    "FROM FICHAATENDIMENTO F "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = F.CD_UNIDADE LEFT JOIN CADMUN MU ON MU.CD_MUNICIPIO = "
    "U.CD_MUNICIPIO LEFT JOIN CADSOCIAL P ON P.NMATRICULA = F.NMATRICULA "
    "LEFT JOIN CONVENIOS CO ON CO.CD_CONVENIO = P.CD_CONVENIO "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = F.CD_MEDICO LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = "
    "F.CD_ESPEC ";

// Holds one rule for each column the base query returns, the sheet's own and the joined or
// computed ones alike. CD_UNIDADE and NOMEFANTASIA share the label Unidade, as NMATRICULA and
// PACIENTE share Paciente: the first of each pair is the stored code, the second the name read
// through the join.
constexpr RegraCampo kRegras[] = {
    {.nome = "CD_UNIDADE", .rotulo = "Unidade", .obrigatorio = true},
    {.nome = "NFICHA", .rotulo = "Ficha", .obrigatorio = true},
    {.nome = "DATA", .rotulo = "Data", .mascara = "!99/99/9999;1;_", .obrigatorio = true},
    {.nome = "HORA", .rotulo = "Hora", .mascara = "!99:99;1;_"},
    {.nome = "NMATRICULA", .rotulo = "Paciente", .obrigatorio = true},
    {.nome = "CD_MEDICO", .rotulo = "Profissional", .tamanho = 7},
    {.nome = "CD_ESPEC", .rotulo = "Especialidade", .tamanho = 3},
    {.nome = "CD_TIPOFICHA", .rotulo = "Tipo de Ficha"},
    {.nome = "CD_TIPO_ATEND", .rotulo = "Tipo de Atendimento"},
    {.nome = "CD_CARATER_ATEND", .rotulo = "Caráter do Atendimento"},
    {.nome = "IDADE", .rotulo = "Idade"},
    {.nome = "IMPRESSA", .rotulo = "Impressa"},
    {.nome = "POSCONSULTA", .rotulo = "Pós-consulta"},
    {.nome = "FLG_TRIAGEM", .rotulo = "Triagem"},
    {.nome = "FLG_CONSULTORIO", .rotulo = "Consultório"},
    {.nome = "FLG_GESTANTE", .rotulo = "Gestante"},
    {.nome = "FLG_COMPARTILHADO", .rotulo = "Compartilhada"},
    {.nome = "FLG_ESUS", .rotulo = "e-SUS"},
    {.nome = "FLG_SPN", .rotulo = "SisPreNatal"},
    {.nome = "CD_MOTIVO_FALTA", .rotulo = "Motivo da Falta"},
    {.nome = "CD_GESTACAO", .rotulo = "Gestação"},
    {.nome = "AGENDA", .rotulo = "Agendamento"},
    {.nome = "AGENDAEX", .rotulo = "Agendamento Excluído"},
    {.nome = "NOMEFANTASIA", .rotulo = "Unidade"},
    {.nome = "MUNICIPIO", .rotulo = "Município"},
    {.nome = "UF", .rotulo = "UF"},
    {.nome = "PACIENTE", .rotulo = "Paciente"},
    {.nome = "NOME", .rotulo = "Nome"},
    {.nome = "DATANASCIMENTO", .rotulo = "Data de Nascimento", .mascara = "!99/99/9999;1;_"},
    {.nome = "SEXO", .rotulo = "Sexo"},
    {.nome = "FONE", .rotulo = "Telefone"},
    {.nome = "NCARTAO", .rotulo = "Cartão SUS"},
    {.nome = "CD_MUNICIPIO", .rotulo = "Município do Paciente"},
    {.nome = "ALERTA", .rotulo = "Alerta"},
    {.nome = "CONVENIO", .rotulo = "Convênio"},
    {.nome = "MEDICO", .rotulo = "Profissional"},
    {.nome = "ESPECIFICACAO", .rotulo = "Especialidade"},
};

// A sheet is identified by unit and sheet number together, the same pair that variant 2 filters
// on.
constexpr const char* kChaves[] = {"CD_UNIDADE", "NFICHA"};
// Every column here comes from a join or a CAST(NULL) in the base query, none from
// FICHAATENDIMENTO itself. AGENDA and AGENDAEX are therefore always null when read.
constexpr const char* kSemFlags[] = {
    "AGENDA", "AGENDAEX", "NOMEFANTASIA", "MUNICIPIO",    "UF",     "PACIENTE", "NOME",   "DATANASCIMENTO",
    "SEXO",   "FONE",     "NCARTAO",      "CD_MUNICIPIO", "ALERTA", "CONVENIO", "MEDICO", "ESPECIFICACAO",
};

}  // namespace

std::string TFichaatendimento::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // Filters on -1 in both key columns, so while no sheet is stored under those values
            // the set comes back empty with all its columns.
            return std::string(kBase) + "WHERE (F.CD_UNIDADE = -1) AND (F.NFICHA = -1)";
        case 2:
            // Both parameters must be bound, since the key has two parts and neither alone picks
            // one sheet.
            return std::string(kBase) + "WHERE (F.CD_UNIDADE = :CD_UNIDADE) AND (F.NFICHA = :NFICHA)";
        default:
            return {};
    }
}

void TFichaatendimento::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TFichaatendimento::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                         const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TFichaatendimento::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
