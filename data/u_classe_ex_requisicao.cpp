/*
 * SQL and field rules for EX_REQUISICAO, one row per unit and request number. Get_SQL returns the
 * joined list and its empty and keyed filters. It also returns a report header (kCabecalho) and a
 * citizen's exam history (kHistorico). Two more variants check that a request number belongs to a
 * patient with a given birth date or health card. The rule and flag methods work like the other
 * table classes, with CD_UNIDADE and NR_REQUI as the key.
 */
#include "data/u_classe_ex_requisicao.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase =
    "SELECT R.*, P.NOME, U.NOMEFANTASIA AS UNIDADE, M.NOME AS MEDICO FROM EX_REQUISICAO R "
    "LEFT JOIN CADSOCIAL P ON P.NMATRICULA = R.NMATRICULA "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = R.CD_UNIDADE LEFT JOIN CADMEDICO M ON M.CD_MEDICO = "
    "R.CD_MEDICO ";

// For a newborn request (FLG_RN = 'S'), the patient name is prefixed with 'RN DE ' and the request
// date stands in for the birth date. CADUNI is joined twice: U is the unit holding the request,
// and UR is the requesting unit from CD_UNIDADE_REQUER. The physical record number comes from
// CADSOCIAL_CADUNI, matched on patient and unit.
constexpr const char* kCabecalho =
    "SELECT R.*, U.NOMEFANTASIA AS UNIDADE, U.CGC, UR.NOMEFANTASIA, M.NOME AS MEDICO, "
    "PR.NM_PROF, C.NOME AS CONVENIO, PR.DE_ASSINATURA, CASE "
    "WHEN R.FLG_RN = 'S' THEN 'RN DE '||P.NOME ELSE P.NOME END AS NOME, CASE "
    "WHEN R.FLG_RN = 'S' THEN CAST(R.DT_REQUER AS TIMESTAMP) "
    "ELSE P.DATANASCIMENTO END AS DATANASCIMENTO, P.SEXO, P.CONV_CARTEIRA, P.NCARTAO, P.PAI, "
    "P.MAE, P.ENDERECO, P.NUMERO, P.FONE, P.FONE2, P.RG, P.EMAIL, P.CPF, P.SEGMENTO, "
    "P.AREA, P.MICROAREA, P.FAMILIA, B.DESCRICAO AS BAIRRO, I.CD_INTERNACAO, "
    "PF.USOMUN AS PRONTUARIO_FISICO  FROM EX_REQUISICAO R "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = R.CD_UNIDADE LEFT JOIN CADUNI UR ON UR.CD_UNIDADE = "
    "R.CD_UNIDADE_REQUER LEFT JOIN CADSOCIAL P ON P.NMATRICULA = R.NMATRICULA "
    "LEFT JOIN CADSOCIAL_CADUNI PF ON PF.NMATRICULA = R.NMATRICULA "
    "AND PF.CD_UNIDADE = R.CD_UNIDADE LEFT JOIN REGIAO B ON B.CD_BAIRRO = P.CD_BAIRRO "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = R.CD_MEDICO LEFT JOIN EX_PROFISSIONAIS PR ON PR.CD_PROF "
    "= R.CD_PROF LEFT JOIN CONVENIOS C ON C.CD_CONVENIO = R.CD_CONVENIO "
    "LEFT JOIN INTERNACAO I ON I.ID_INTERNACAO = R.ID_INTERNACAO "
    "WHERE R.CD_UNIDADE = :CD_UNIDADE AND R.NR_REQUI = :NR_REQUI ";

// One row per distinct request and exam. IDADE is whole years from birth to request: 3652 days
// divided by 365.25 is about 9.998, and TRUNC gives 9. Exams whose FLAG_RESTRITO is other than 'N'
// are excluded. A request with no items still appears, because its null FLAG_RESTRITO coalesces to
// 'N'.
constexpr const char* kHistorico =
    "SELECT DISTINCT R.CD_UNIDADE, R.NR_REQUI, I.CD_EXAME, R.DT_REQUER, R.DT_ENTREGA, "
    "R.DT_COLETA, E.EXAME, E.CD_GRUPOEXA, U.NOMEFANTASIA AS UNIDADE, M.NOME AS MEDICO, "
    "P.SEXO, TRUNC(((R.DT_REQUER - CAST(P.DATANASCIMENTO AS DATE))/365.25), 0) AS IDADE "
    "FROM EX_REQUISICAO R LEFT JOIN EX_REQ_ITENS I ON I.CD_UNIDADE = R.CD_UNIDADE "
    "AND I.NR_REQUI = R.NR_REQUI LEFT JOIN EXAMES E ON E.CD_EXAME = I.CD_EXAME "
    "LEFT JOIN CADSOCIAL P ON P.NMATRICULA = R.NMATRICULA "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = R.CD_UNIDADE LEFT JOIN CADMEDICO M ON M.CD_MEDICO = "
    "R.CD_MEDICO WHERE (R.NMATRICULA = :NMATRICULA) AND (COALESCE(E.FLAG_RESTRITO,'N')='N') "
    "ORDER BY R.DT_REQUER DESC ";

// Returns the request's unit and number only when :VALOR equals the patient's birth date; no row
// means the pair does not match. The request is found by NR_REQUI alone, so the same number in
// several units can return several rows.
constexpr const char* kConfereNascimento =
    "SELECT R.CD_UNIDADE, R.NR_REQUI FROM EX_REQUISICAO R "
    "LEFT JOIN CADSOCIAL P ON P.NMATRICULA = R.NMATRICULA WHERE R.NR_REQUI = :NR_REQUI "
    "AND (P.DATANASCIMENTO = :VALOR)";

// Same check as above, with the health card number NCARTAO compared to :VALOR.
constexpr const char* kConfereCartao =
    "SELECT R.CD_UNIDADE, R.NR_REQUI FROM EX_REQUISICAO R "
    "LEFT JOIN CADSOCIAL P ON P.NMATRICULA = R.NMATRICULA WHERE R.NR_REQUI = :NR_REQUI "
    "AND (P.NCARTAO = :VALOR)";

// Only CD_UNIDADE, NR_REQUI and NMATRICULA are marked required. The last three entries label the
// names kBase takes from joined tables.
constexpr RegraCampo kRegras[] = {
    {.nome = "CD_UNIDADE", .rotulo = "Unidade", .obrigatorio = true},
    {.nome = "NR_REQUI", .rotulo = "Requisição", .obrigatorio = true},
    {.nome = "NMATRICULA", .rotulo = "Paciente", .obrigatorio = true},
    {.nome = "DT_REQUER", .rotulo = "Data da Requisição", .mascara = "!99/99/9999;1;_"},
    {.nome = "HORA_REQUER", .rotulo = "Hora da Requisição", .mascara = "!99:99;1;_"},
    {.nome = "DT_ENTREGA", .rotulo = "Data de Entrega", .mascara = "!99/99/9999;1;_"},
    {.nome = "DT_COLETA", .rotulo = "Data da Coleta", .mascara = "!99/99/9999;1;_"},
    {.nome = "CD_UNIDADE_REQUER", .rotulo = "Unidade Requisitante"},
    {.nome = "CD_MEDICO", .rotulo = "Médico"},
    {.nome = "NFICHA", .rotulo = "Ficha"},
    {.nome = "CD_PROF", .rotulo = "Profissional Responsável"},
    {.nome = "CD_CONVENIO", .rotulo = "Convênio"},
    {.nome = "FLAG_SITUACAO", .rotulo = "Situação"},
    {.nome = "VLR_TOTAL", .rotulo = "Valor Total"},
    {.nome = "VLR_PAGO", .rotulo = "Valor Pago"},
    {.nome = "FLG_RN", .rotulo = "Recém-nascido"},
    {.nome = "ID_INTERNACAO", .rotulo = "Internação"},
    {.nome = "CD_AMOSTRA", .rotulo = "Amostra"},
    {.nome = "SUSPEITA_CLINICA", .rotulo = "Suspeita Clínica"},
    {.nome = "NOME", .rotulo = "Paciente"},
    {.nome = "UNIDADE", .rotulo = "Unidade"},
    {.nome = "MEDICO", .rotulo = "Médico"},
};

constexpr const char* kChaves[] = {"CD_UNIDADE", "NR_REQUI"};
// The joined names of kBase, the same three that close kRegras.
constexpr const char* kSemFlags[] = {"NOME", "UNIDADE", "MEDICO"};

}  // namespace

std::string TEx_requisicao::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE R.NR_REQUI IS NULL";
        case 2:
            return std::string(kBase) + " WHERE R.CD_UNIDADE = :CD_UNIDADE AND R.NR_REQUI = :NR_REQUI";
        case 4:
            return kCabecalho;
        case 5:
            return kHistorico;
        case 22:
            return kConfereNascimento;
        case 23:
            return kConfereCartao;
        default:
            return {};
    }
}

void TEx_requisicao::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TEx_requisicao::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                      const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TEx_requisicao::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
