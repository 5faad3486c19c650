/*
 * Supplies the SQL texts, field rules and provider flags of the appointment table as constant
 * tables read by the base-class helpers. Get_SQL maps a variant number to one of the query
 * strings, and for variants 1 and 2 it appends a WHERE clause to the base select.
 * SetFieldsProperties and SetFieldProperty run kRegras over a dataset's fields. SetProviderFlags
 * passes kChaves and kSemFlags to AplicaFlags. Nothing here holds state.
 */
#include "data/u_classe_agenda.hpp"

namespace ondaria {

namespace {

// Ends in a space and has no WHERE clause, so Get_SQL can append a WHERE directly and that
// condition is the only filter. Every join is LEFT, so an appointment with no matching patient,
// professional, speciality, vacancy type, covenant or unit-professional row still comes back, with
// those columns null.
constexpr const char* kBase =
    "SELECT A.*, C.NOME AS PACIENTE, C.DATANASCIMENTO, C.NCARTAO, C.CD_MUNICIPIO, "
    "M.NOME AS MEDICO, E.ESPECIFICACAO, E.DESCEXCLI, E.MSG_AGENDA, E.CD_TIPOFICHA, "
    "MUN.MUNICIPIO, MUN.UF, T.DE_TIPO_VAGA, T.CD_UNIDADE AS CD_UNIDADE_EXCLUSIVA, "
    "T.OBSERVACAO, T.CD_TIPO_ATEND, MS.NOME AS MEDICO_SOLICITANTE, "
    "U.NOMEFANTASIA AS DE_UNIDADE_EXCLUSIVA, CO.NOME AS CONVENIO, "
    "PF.USOMUN AS PRONTUARIO_FISICO, UPE.CD_CONSULTORIO FROM AGENDA A "
    "LEFT JOIN CADSOCIAL C ON C.NMATRICULA = A.NMATRICULA "
    "LEFT JOIN CADSOCIAL_CADUNI PF ON PF.NMATRICULA = A.NMATRICULA "
    "AND PF.CD_UNIDADE = A.CD_UNIDADE LEFT JOIN CADMUN MUN ON MUN.CD_MUNICIPIO = C.CD_MUNICIPIO "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = A.CD_MEDICO LEFT JOIN CADMEDICO MS ON MS.CD_MEDICO = "
    "A.CD_MEDICO_SOLICITANTE LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = A.CD_ESPEC "
    "LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA "
    "LEFT JOIN CONVENIOS CO ON CO.CD_CONVENIO = A.CD_CONVENIO "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = T.CD_UNIDADE LEFT JOIN UNIDADE_PROF_ESPEC UPE ON "
    "UPE.CD_UNIDADE = A.CD_UNIDADE AND UPE.CD_MEDICO = A.CD_MEDICO AND UPE.CD_ESPEC = A.CD_ESPEC ";

// IDADE is the patient's age on the appointment date, not today: the days between DATARETORNO and
// the birth date, divided by 365 and cast to integer, so 3650 days gives 10. Besides the base
// columns it adds the patient's address and phones, the appointment unit's address through UA and
// MA, and the including user through US.
constexpr const char* kComprovante =
    "SELECT A.*, C.NOME AS PACIENTE, CAST((A.DATARETORNO - CAST(C.DATANASCIMENTO AS DATE))/365 AS "
    "INTEGER) AS IDADE, C.COMPLEMENTO, C.DATANASCIMENTO, C.NCARTAO, C.CPF, C.SEXO, C.PAI, "
    "C.MAE, C.CD_MUNICIPIO, C.SEGMENTO, C.AREA, C.MICROAREA, C.FAMILIA, C.CELULAR, "
    "C.ENDERECO AS PAC_ENDERECO, C.NUMERO AS PAC_NUMERO, C.CEP AS PAC_CEP, "
    "C.CELULAR AS PAC_CELULAR, C.FONE AS PAC_FONE_RESIDENCIAL, "
    "C.FONE2 AS PAC_FONE_COMERCIAL, B.DESCRICAO AS PAC_BAIRRO, M.NOME AS MEDICO, "
    "E.ESPECIFICACAO, E.DESCEXCLI, E.MSG_AGENDA, E.CD_TIPOFICHA, UA.NOMEFANTASIA, "
    "UA.LOGRADOURO, UA.NUMERO, UA.BAIRRO, MA.MUNICIPIO, UA.TEL, MUN.MUNICIPIO, MUN.UF, "
    "US.NOME AS USUARIO, T.DE_TIPO_VAGA, T.CD_UNIDADE AS CD_UNIDADE_EXCLUSIVA, T.OBSERVACAO, "
    "MS.NOME AS MEDICO_SOLICITANTE, U.NOMEFANTASIA AS DE_UNIDADE_EXCLUSIVA, "
    "CO.NOME AS CONVENIO, PF.USOMUN AS PRONTUARIO_FISICO, UPE.CD_CONSULTORIO FROM AGENDA A "
    "LEFT JOIN CADSOCIAL C ON C.NMATRICULA = A.NMATRICULA "
    "LEFT JOIN CADSOCIAL_CADUNI PF ON PF.NMATRICULA = A.NMATRICULA "
    "AND PF.CD_UNIDADE = A.CD_UNIDADE LEFT JOIN CADMUN MUN ON MUN.CD_MUNICIPIO = C.CD_MUNICIPIO "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = A.CD_MEDICO LEFT JOIN CADMEDICO MS ON MS.CD_MEDICO = "
    "A.CD_MEDICO_SOLICITANTE LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = A.CD_ESPEC "
    "LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA "
    "LEFT JOIN CONVENIOS CO ON CO.CD_CONVENIO = A.CD_CONVENIO "
    "LEFT JOIN CADUNI UA ON UA.CD_UNIDADE = A.CD_UNIDADE LEFT JOIN CADMUN MA ON MA.CD_MUNICIPIO = "
    "UA.CD_MUNICIPIO LEFT JOIN CADUNI U ON U.CD_UNIDADE = T.CD_UNIDADE "
    "LEFT JOIN USUARIOS US ON US.CODIGO = A.CD_USUARIO_INC "
    "LEFT JOIN UNIDADE_PROF_ESPEC UPE ON UPE.CD_UNIDADE = A.CD_UNIDADE "
    "AND UPE.CD_MEDICO = A.CD_MEDICO AND UPE.CD_ESPEC = A.CD_ESPEC "
    "LEFT JOIN REGIAO B ON B.CD_BAIRRO = C.CD_BAIRRO WHERE A.CD_AGENDA = :CD_AGENDA";

// A null FLG_REALIZOU is read as 'S', so an appointment not yet marked counts as taken on that
// day. Only appointments marked 'N' are left out; one marked attended by variant 8 still counts.
constexpr const char* kMesmoDia =
    "SELECT A.DATARETORNO, A.HORA, A.CD_MEDICO, A.FLG_REALIZOU, E.VIGENCIA, "
    "M.NOME AS MEDICO, T.DE_TIPO_VAGA, U.NOMEFANTASIA FROM AGENDA A "
    "LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = A.CD_MEDICO LEFT JOIN CADUNI U ON U.CD_UNIDADE = "
    "A.CD_UNIDADE LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = A.CD_ESPEC "
    "WHERE (A.CD_UNIDADE = :CD_UNIDADE) AND (A.DATARETORNO = :DATARETORNO)  "
    "AND (A.NMATRICULA = :NMATRICULA) AND (A.CD_ESPEC = :CD_ESPEC) "
    "AND (COALESCE(A.FLG_REALIZOU,'S') <> 'N') ";

// The date must be strictly after CURRENT_DATE, so an appointment today does not count. No unit
// filter applies, so a later appointment at any unit in the speciality matches.
constexpr const char* kConsultaFutura =
    "SELECT A.DATARETORNO, A.HORA, A.CD_MEDICO, A.FLG_REALIZOU, M.NOME AS MEDICO, "
    "E.VIGENCIA, T.DE_TIPO_VAGA, U.NOMEFANTASIA FROM AGENDA A "
    "LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = A.CD_MEDICO LEFT JOIN CADUNI U ON U.CD_UNIDADE = "
    "A.CD_UNIDADE LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = A.CD_ESPEC "
    "WHERE (A.DATARETORNO > CURRENT_DATE)  AND (A.NMATRICULA = :NMATRICULA) "
    "AND (A.CD_ESPEC = :CD_ESPEC) ";

// The window starts VIGENCIA days before :DATARETORNO and has no upper end. With VIGENCIA 30,
// every 'N' appointment from 30 days before the given date onward matches. A null VIGENCIA narrows
// the window to the given date and later.
constexpr const char* kFalta =
    "SELECT A.DATARETORNO, A.HORA, A.CD_MEDICO, A.FLG_REALIZOU, M.NOME AS MEDICO, "
    "E.VIGENCIA, T.DE_TIPO_VAGA, U.NOMEFANTASIA FROM AGENDA A "
    "LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = A.CD_MEDICO LEFT JOIN CADUNI U ON U.CD_UNIDADE = "
    "A.CD_UNIDADE LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = A.CD_ESPEC "
    "WHERE (A.DATARETORNO >= :DATARETORNO - COALESCE(E.VIGENCIA,0))  "
    "AND (A.NMATRICULA = :NMATRICULA) AND (A.CD_ESPEC = :CD_ESPEC) AND (A.FLG_REALIZOU='N') ";

// FLG_REALIZOU is selected twice, under its own name and as OK, and EXCLUIR is a constant
// one-character 'N', so each row carries columns the table does not back. Rows come ordered by
// date.
constexpr const char* kHistorico =
    "SELECT A.DATARETORNO AS DATA, A.HORA, A.FLG_REALIZOU, A.FLG_REALIZOU AS OK, A.CD_AGENDA, "
    "A.OBS, U.NOMEFANTASIA AS UNIDADE, M.NOME AS MEDICO, E.ESPECIFICACAO, "
    "CAST('N' AS CHAR(1)) AS EXCLUIR FROM AGENDA A LEFT JOIN CADUNI U ON U.CD_UNIDADE = A.CD_UNIDADE "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = A.CD_MEDICO LEFT JOIN ESPECIALIDADES E ON E.CD_ESPEC = "
    "A.CD_ESPEC WHERE (NMATRICULA = :NMATRICULA)  AND (DATARETORNO >= :DATARETORNO) "
    "ORDER BY DATARETORNO ";

// Looked up by field name through AplicaRegra. The entries cover AGENDA's own columns and the
// joined display columns of the base select; some also carry a mask, a required mark or a size.
constexpr RegraCampo kRegras[] = {
    {.nome = "CD_AGENDA", .rotulo = "Código", .obrigatorio = true},
    {.nome = "CD_UNIDADE", .rotulo = "Unidade", .obrigatorio = true},
    {.nome = "DATARETORNO", .rotulo = "Data", .mascara = "!99/99/9999;1;_", .obrigatorio = true},
    {.nome = "HORA", .rotulo = "Horário", .mascara = "!99:99;1;_"},
    {.nome = "CD_MEDICO", .rotulo = "Profissional", .obrigatorio = true, .tamanho = 7},
    {.nome = "CD_ESPEC", .rotulo = "Especialidade", .tamanho = 3},
    {.nome = "CD_TIPO_VAGA", .rotulo = "Tipo de Vaga"},
    {.nome = "NMATRICULA", .rotulo = "Paciente", .obrigatorio = true},
    {.nome = "FONE", .rotulo = "Telefone"},
    {.nome = "FLG_REALIZOU", .rotulo = "Realizou"},
    {.nome = "NFICHA", .rotulo = "Ficha"},
    {.nome = "OBS", .rotulo = "Observação"},
    {.nome = "CD_MEDICO_SOLICITANTE", .rotulo = "Profissional Solicitante"},
    {.nome = "CD_CONVENIO", .rotulo = "Convênio"},
    {.nome = "CD_USUARIO_INC", .rotulo = "Usuário"},
    {.nome = "ID_GUIA_ENCA", .rotulo = "Guia"},
    {.nome = "PACIENTE", .rotulo = "Paciente"},
    {.nome = "DATANASCIMENTO", .rotulo = "Data de Nascimento", .mascara = "!99/99/9999;1;_"},
    {.nome = "NCARTAO", .rotulo = "Cartão SUS"},
    {.nome = "CD_MUNICIPIO", .rotulo = "Município"},
    {.nome = "MEDICO", .rotulo = "Profissional"},
    {.nome = "ESPECIFICACAO", .rotulo = "Especialidade"},
    {.nome = "MUNICIPIO", .rotulo = "Município"},
    {.nome = "UF", .rotulo = "UF"},
    {.nome = "DE_TIPO_VAGA", .rotulo = "Tipo de Vaga"},
    {.nome = "MEDICO_SOLICITANTE", .rotulo = "Profissional Solicitante"},
    {.nome = "DE_UNIDADE_EXCLUSIVA", .rotulo = "Unidade Exclusiva"},
    {.nome = "CONVENIO", .rotulo = "Convênio"},
    {.nome = "PRONTUARIO_FISICO", .rotulo = "Prontuário Físico"},
    {.nome = "CD_CONSULTORIO", .rotulo = "Consultório"},
};

// The single key column of AGENDA, which is also the parameter of variants 2, 3 and 8.
constexpr const char* kChaves[] = {"CD_AGENDA"};
// Each name here is a column that the base select takes from a joined table (C, PF, MUN, M, MS, E,
// T, U, CO or UPE), not from AGENDA. AGENDA's own columns arrive through A.* and are absent from
// this list.
constexpr const char* kSemFlags[] = {
    "PACIENTE",
    "DATANASCIMENTO",
    "MEDICO",
    "ESPECIFICACAO",
    "MUNICIPIO",
    "UF",
    "DE_TIPO_VAGA",
    "MEDICO_SOLICITANTE",
    "NCARTAO",
    "CD_UNIDADE_EXCLUSIVA",
    "DE_UNIDADE_EXCLUSIVA",
    "CD_TIPOFICHA",
    "CD_TIPO_ATEND",
    "CONVENIO",
    "OBSERVACAO",
    "DESCEXCLI",
    "MSG_AGENDA",
    "PRONTUARIO_FISICO",
    "CD_CONSULTORIO",
    "CD_MUNICIPIO",
};

}  // namespace

std::string TAgenda::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // Returns the base's columns with no rows, as long as no appointment has a null
            // CD_AGENDA.
            return std::string(kBase) + " WHERE A.CD_AGENDA IS NULL";
        case 2:
            return std::string(kBase) + " WHERE A.CD_AGENDA = :CD_AGENDA";
        case 3:
            return kComprovante;
        case 4:
            return kMesmoDia;
        case 5:
            return kConsultaFutura;
        case 6:
            return kFalta;
        case 7:
            return kHistorico;
        case 8:
            // Sets FLG_REALIZOU to 'S', the value that variants 4 and 6 test, and stores the sheet
            // number.
            return "UPDATE AGENDA SET FLG_REALIZOU = 'S', NFICHA = :NFICHA WHERE CD_AGENDA = :CD_AGENDA";
        default:
            // Any other number, negative ones included, gives an empty string instead of an error.
            return {};
    }
}

void TAgenda::SetFieldsProperties(TUniClientDataSet& CDS) {
    // Hands SetFieldProperty to PropriedadesDeCada, so the rules reach the fields through kRegras.
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TAgenda::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                               const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TAgenda::SetProviderFlags(TUniClientDataSet& sqlDS) {
    // The same lists apply whatever variant filled the dataset, including a narrower select such
    // as variant 4.
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
