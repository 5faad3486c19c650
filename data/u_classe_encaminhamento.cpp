/*
 * Builds the SQL text for referral guides (ENCAMINHAMENTO) and the field rules for the datasets
 * that load them. Get_SQL picks a query by variant number. Variants 1 to 5 filter kBase, the list
 * query, by guide, by citizen, or by guide plus birth date or health card. Variant 6 filters
 * kDocumento, a wider join used for the guide document. SetFieldsProperties walks the dataset's
 * fields through SetFieldProperty, which looks each one up in kRegras, and SetProviderFlags hands
 * the key column in kChaves and the joined or computed columns in kSemFlags to AplicaFlags.
 */
#include "data/u_classe_encaminhamento.hpp"

namespace ondaria {

namespace {

// List query: every guide column plus patient, unit, municipality, doctor, kind, status, vacancy,
// destination and CBO data, all through LEFT JOINs, so a guide with a missing reference still
// appears with nulls. FLG_FATURADO is 'S' when a SADT row with an NFICHA exists for the guide.
// TIPO is 'SADT' only when the kind's FLG_TIPO is 'S', so a guide with no kind gives 'GUIA'.
// GESTANTE is 'S' when CD_GESTACAO is set. AGENDA, AGENDATRANSP and SADT are joined by guide id,
// so a guide yields one row per matching row in them. The trailing space lets a WHERE be appended
// directly.
constexpr const char* kBase =
    "SELECT E.*, P.NOME, P.DATANASCIMENTO, P.PAI, P.MAE, P.RG, P.NCARTAO, P.FONE AS FONE1, "
    " P.FONE2, P.CELULAR, P.CPF, U.NOMEFANTASIA, M.NOME AS MEDICO, MU.MUNICIPIO, "
    "T.DESCRICAO, T.FLG_TIPO, T.LAYOUT, L.LUGAR, C.DE_CBO, ST.DE_ENCA_STATUS, "
    "ST.COR_GRID, ST.FLG_BLOQUEAR, V.DE_ENCA_TIPO_VAGA, A.CD_AGENDA, AGT.CD_AGENDATRANSP, "
    "F.DATA AS DT_FATURA, (SELECT COUNT(DA.ID_ANEXO) FROM DOCUMENTO_ANEXO DA "
    "WHERE DA.ID_GUIA_ENCA = E.ID_GUIA_ENCA) AS QTDE_ANEXOS, CAST(0 AS INTEGER) AS QTDE_ANEXOS, "
    "CASE WHEN F.NFICHA IS NULL THEN 'N' ELSE 'S' END AS FLG_FATURADO, CASE "
    "WHEN T.FLG_TIPO = 'S' THEN 'SADT' ELSE 'GUIA' END AS TIPO, CASE "
    "WHEN E.CD_GESTACAO IS NULL THEN 'N' ELSE 'S' END AS GESTANTE FROM ENCAMINHAMENTO E "
    "LEFT JOIN CADSOCIAL P ON P.NMATRICULA = E.NMATRICULA "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = E.CD_UNIDADE LEFT JOIN CADMUN MU ON MU.CD_MUNICIPIO = "
    "U.CD_MUNICIPIO LEFT JOIN CADMEDICO M ON M.CD_MEDICO = E.CD_MEDICO "
    "LEFT JOIN TIPOENCA T ON T.CD_ENCAM = E.CD_ENCAM LEFT JOIN ENCA_TIPO_VAGA V ON "
    "V.CD_ENCA_TIPO_VAGA = E.CD_ENCA_TIPO_VAGA LEFT JOIN ENCA_STATUS ST ON ST.ID_ENCA_STATUS = "
    "E.ID_ENCA_STATUS LEFT JOIN TELEFONES_UTEIS L ON L.CONT = E.CD_DESTINO "
    "LEFT JOIN TU_CBO C ON C.CD_CBO = E.CD_CBO LEFT JOIN AGENDA A ON A.ID_GUIA_ENCA = E.ID_GUIA_ENCA "
    "LEFT JOIN AGENDATRANSP AGT ON AGT.ID_GUIA_ENCA = E.ID_GUIA_ENCA "
    "LEFT JOIN SADT F ON F.ID_GUIA_ENCA = E.ID_GUIA_ENCA ";

// Document query: the guide plus the full patient record, unit, destination, doctor, CID and
// pregnancy data. CADSOCIAL_CADUNI is matched on patient and the guide's unit, and
// FICHAATENDIMENTO on the guide's unit and NFICHA. ESPECIALIDADES is joined twice: ES through the
// ficha's specialty, and EM through the doctor's CARGO, whose CD_CBO feeds CM. The pregnancy is
// the guide's own CD_GESTACAO, falling back to the ficha's. SPN_SEMANAS divides the days from last
// menstruation to the guide date by 7, so 70 days gives 10. PAISORIGEM takes N.PAIS and falls back
// to N.DESCRICAO.
constexpr const char* kDocumento =
    "SELECT E.*, P.NOME, P.DATANASCIMENTO, P.PAI, P.MAE, P.RG, P.NCARTAO, P.SEXO, "
    "P.ESTADO_CIVIL, P.PROFISSAO, COALESCE(N.PAIS, N.DESCRICAO) AS PAISORIGEM, "
    "P.CD_RACA, P.CD_CONVENIO, P.ENDERECO, P.NUMERO, P.COMPLEMENTO, P.CD_BAIRRO, P.CEP, "
    "P.CPF, P.DTEMRG, P.UFRG, P.RELIGIAO, P.CELULAR, P.FONE, P.FONE2, P.EMPRESA_FONE, "
    "P.ESUS_APELIDO AS NOME_SOCIAL, P.CONJUGE, P.USOMUN, P.MICROAREA, P.FAMILIA, "
    "P.NCERTIDAO, P.LIVRO, P.FOLHA, P.TERMO, R.RACA, ET.DE_ETNIA, B.DESCRICAO AS BAIRRO, "
    "TI.TIPO AS ORGAORG, US.NOME AS USUARIO, T.LAYOUT, T.DESCRICAO, "
    "T.FLAG_EXIGE_HIPOTESE, T.FLG_TIPO, MP.MUNICIPIO AS MUNICIPIO_P, TE.DE_TIPOESC, "
    "U.NOMEFANTASIA, U.CGC, U.GESTOR, U.DIR, U.CNES, U.CD_MUNICIPIO, "
    "U.TEL AS FONE_UNIDADE, U.LOGRADOURO AS ENDERECO_UNIDADE, U.NUMERO AS NUMERO_UNIDADE, "
    "U.BAIRRO AS BAIRRO_UNIDADE, MU.MUNICIPIO, MU.UF, M.NOME AS MEDICO, M.TIPCODIGO, "
    "M.CNS AS CNS_MEDICO, M.CPF AS CPF_MEDICO, M.NUMEROCR AS CR_MEDICO, "
    "ST.DE_ENCA_STATUS, ST.COR_GRID, V.DE_ENCA_TIPO_VAGA, CB.DE_CBO, L.LUGAR, "
    "L.CNES AS CNES_ENTIDADE, L.ENDERECO AS ENDERECO_ENTIDADE, "
    "ML.MUNICIPIO AS MUNICIPIO_ENTIDADE, L.BAIRRO AS BAIRRO_ENTIDADE, "
    "L.NUMERO AS NUMERO_ENTIDADE, TL.TIPO AS TIPO_LOGRADOURO, ES.ESPECIFICACAO, "
    "ES.ESPECIFICACAO AS DE_ESPECIALIDADE_FA, M.CARGO AS CD_ESPECIALIDADE_CONTRATO, "
    "EM.ESPECIFICACAO AS DE_ESPECIALIDADE_CONTRATO, EM.CD_CBO AS CD_CBO_CONTRATO, "
    "CM.DE_CBO AS DE_CBO_CONTRATO, C.DESCRICAO AS DE_CID, "
    "CC.USOMUN AS PRONTUARIO_FISICO, MN.MUNICIPIO AS NATURALIDADE, "
    "MP.MUNICIPIO AS MUNICIPIO_RESIDENCIA, G.DT_ULTIMA_MENSTRUACAO AS SPN_ULT_MENSTRUACAO, "
    "G.DT_PREV_PARTO AS SPN_PARTO, G.DT_INTERRUPCAO AS SPN_INTERRUPCAO, "
    "G.FLG_SITUACAO AS SPN_SITUACAO, (E.DT_GUIA_ENCA - G.DT_ULTIMA_MENSTRUACAO)/7 AS SPN_SEMANAS "
    "FROM ENCAMINHAMENTO E LEFT JOIN CADSOCIAL P ON P.NMATRICULA = E.NMATRICULA "
    "LEFT JOIN NACIONALIDADE N ON N.CD_NACIONALIDADE = P.CD_NACIONALIDADE "
    "LEFT JOIN CADSOCIAL_CADUNI CC ON CC.NMATRICULA = E.NMATRICULA "
    "AND CC.CD_UNIDADE = E.CD_UNIDADE LEFT JOIN CADMUN MP ON MP.CD_MUNICIPIO = P.CD_MUNICIPIO "
    "LEFT JOIN RACA R ON R.CD_RACA = P.CD_RACA LEFT JOIN ETNIAS_INDIGENAS ET ON ET.CD_ETNIA = "
    "P.CD_ETNIA LEFT JOIN RUAS LG ON LG.CD_LOGRADOURO = P.CD_LOGRADOURO "
    "LEFT JOIN TIPOLOGR TL ON TL.CD_TIPOLOGR = LG.CD_TIPOLOGR "
    "LEFT JOIN REGIAO B ON B.CD_BAIRRO = P.CD_BAIRRO LEFT JOIN TIPOIDENTIDADE TI ON TI.CD_TIPOIDENT "
    "= P.CD_TIPOIDENT LEFT JOIN TIPOESCOLARIDADE TE ON TE.CD_TIPOESC = P.ESCOLARIDADE "
    "LEFT JOIN CADUNI U ON U.CD_UNIDADE = E.CD_UNIDADE LEFT JOIN CADMUN MU ON MU.CD_MUNICIPIO = "
    "U.CD_MUNICIPIO LEFT JOIN CADMUN MN ON MN.CD_MUNICIPIO = P.MUNNASCTO "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = E.CD_MEDICO LEFT JOIN TIPOENCA T ON T.CD_ENCAM = "
    "E.CD_ENCAM LEFT JOIN ENCA_STATUS ST ON ST.ID_ENCA_STATUS = E.ID_ENCA_STATUS "
    "LEFT JOIN ENCA_TIPO_VAGA V ON V.CD_ENCA_TIPO_VAGA = E.CD_ENCA_TIPO_VAGA "
    "LEFT JOIN TU_CBO CB ON CB.CD_CBO = E.CD_CBO LEFT JOIN TELEFONES_UTEIS L ON L.CONT = "
    "E.CD_DESTINO LEFT JOIN CADMUN ML ON ML.CD_MUNICIPIO = L.CD_MUNICIPIO "
    "LEFT JOIN USUARIOS US ON US.CODIGO = E.CD_USUARIO LEFT JOIN FICHAATENDIMENTO F ON F.CD_UNIDADE "
    "= E.CD_UNIDADE AND F.NFICHA = E.NFICHA LEFT JOIN ESPECIALIDADES ES ON ES.CD_ESPEC = F.CD_ESPEC "
    "LEFT JOIN ESPECIALIDADES EM ON EM.CD_ESPEC = M.CARGO "
    "LEFT JOIN TU_CBO AS CM ON CM.CD_CBO = EM.CD_CBO LEFT JOIN CID C ON C.CD_CID = E.CD_CID "
    "LEFT JOIN SPN_GESTACAO G ON G.CD_GESTACAO = COALESCE(E.CD_GESTACAO, F.CD_GESTACAO) ";

// SetFieldProperty matches these rules by field name, so they cover table columns and joined names
// such as NOME, MEDICO and LUGAR alike. ID_GUIA_ENCA and NMATRICULA are the only ones marked
// required.
constexpr RegraCampo kRegras[] = {
    {.nome = "ID_GUIA_ENCA", .rotulo = "Guia", .obrigatorio = true},
    {.nome = "DT_GUIA_ENCA", .rotulo = "Data", .mascara = "!99/99/9999;1;_"},
    {.nome = "NMATRICULA", .rotulo = "Paciente", .obrigatorio = true},
    {.nome = "CD_UNIDADE", .rotulo = "Unidade Solicitante"},
    {.nome = "CD_MEDICO", .rotulo = "Médico Solicitante"},
    {.nome = "CD_ENCAM", .rotulo = "Tipo de Encaminhamento"},
    {.nome = "CD_DESTINO", .rotulo = "Destino"},
    {.nome = "ID_ENCA_STATUS", .rotulo = "Status"},
    {.nome = "CD_ENCA_TIPO_VAGA", .rotulo = "Vaga/Prioridade"},
    {.nome = "CD_CBO", .rotulo = "CBO"},
    {.nome = "CD_CID", .rotulo = "CID"},
    {.nome = "RESUMO", .rotulo = "Resumo da História Clínica"},
    {.nome = "HIPOTESE", .rotulo = "Hipótese Diagnóstica"},
    {.nome = "SOLICITACAO", .rotulo = "Solicitação"},
    {.nome = "PONTO_REFERENCIA", .rotulo = "Ponto de Referência"},
    {.nome = "ACOMPANHANTE", .rotulo = "Acompanhante"},
    {.nome = "NFICHA", .rotulo = "Ficha"},
    {.nome = "CD_GESTACAO", .rotulo = "Gestação"},
    {.nome = "CD_USUARIO", .rotulo = "Usuário"},
    {.nome = "NOME", .rotulo = "Paciente"},
    {.nome = "DATANASCIMENTO", .rotulo = "Data de Nascimento", .mascara = "!99/99/9999;1;_"},
    {.nome = "NCARTAO", .rotulo = "Cartão SUS"},
    {.nome = "NOMEFANTASIA", .rotulo = "Unidade Solicitante"},
    {.nome = "MEDICO", .rotulo = "Médico Solicitante"},
    {.nome = "MUNICIPIO", .rotulo = "Município"},
    {.nome = "DESCRICAO", .rotulo = "Tipo"},
    {.nome = "LUGAR", .rotulo = "Destino"},
    {.nome = "DE_CBO", .rotulo = "CBO"},
    {.nome = "DE_ENCA_STATUS", .rotulo = "Status"},
    {.nome = "DE_ENCA_TIPO_VAGA", .rotulo = "Vaga/Prioridade"},
    {.nome = "TIPO", .rotulo = "Tipo"},
};

// ID_GUIA_ENCA alone identifies a guide row.
constexpr const char* kChaves[] = {"ID_GUIA_ENCA"};
// These 29 names are exactly the columns kBase adds from joined tables or computes, none of them
// belonging to ENCAMINHAMENTO itself. They are passed to AplicaFlags apart from the key. When
// kBase gains or loses such a column, this list has to follow.
constexpr const char* kSemFlags[] = {
    "NOME",
    "DATANASCIMENTO",
    "PAI",
    "MAE",
    "RG",
    "NCARTAO",
    "FONE1",
    "FONE2",
    "CELULAR",
    "CPF",
    "NOMEFANTASIA",
    "MEDICO",
    "MUNICIPIO",
    "DESCRICAO",
    "FLG_TIPO",
    "LAYOUT",
    "LUGAR",
    "DE_CBO",
    "DE_ENCA_STATUS",
    "COR_GRID",
    "FLG_BLOQUEAR",
    "DE_ENCA_TIPO_VAGA",
    "CD_AGENDA",
    "CD_AGENDATRANSP",
    "DT_FATURA",
    "QTDE_ANEXOS",
    "FLG_FATURADO",
    "TIPO",
    "GESTANTE",
};

}  // namespace

// Variants 0 and 9 return kBase unchanged. Any unlisted number yields an empty string, which
// callers must treat as no such variant. Variant 1 filters on ID_GUIA_ENCA = -1, giving kBase's
// columns with no rows unless some guide has that id.
std::string TEncaminhamento::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE E.ID_GUIA_ENCA = -1";
        case 2:
            return std::string(kBase) + " WHERE E.ID_GUIA_ENCA = :ID_GUIA_ENCA";
        case 3:
            return std::string(kBase) + "WHERE E.NMATRICULA = :NMATRICULA";
        // Variants 4 and 5 need both the guide id and a patient fact to match. A wrong birth date
        // or card number therefore returns no rows, even for an existing guide.
        case 4:
            return std::string(kBase) +
                   " WHERE (E.ID_GUIA_ENCA = :ID_GUIA_ENCA) AND (P.DATANASCIMENTO = :DATANASCIMENTO) ";
        case 5:
            return std::string(kBase) + " WHERE (E.ID_GUIA_ENCA = :ID_GUIA_ENCA) AND (P.NCARTAO = :NCARTAO) ";
        case 6:
            return std::string(kDocumento) + " WHERE E.ID_GUIA_ENCA = :ID_GUIA_ENCA";
        default:
            return {};
    }
}

// Passes SetFieldProperty to PropriedadesDeCada as the per-field callback, so each field is looked
// up in kRegras.
void TEncaminhamento::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TEncaminhamento::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                       const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TEncaminhamento::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
