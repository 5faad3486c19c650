/*
 * Describes the installation's settings row. It offers a wide query that turns its unit, status
 * and professional codes into names, two narrow reads of identity and site flags, and the field
 * rules and update key for the shared base helpers. Every variant except the base one is fixed to
 * CONT = 1. The column aliases in kBase must match the names in kRegras and kSemFlags, or those
 * tables no longer name them.
 */
#include "data/u_classe_dadosmunicipios.hpp"

namespace ondaria {

namespace {

// ENCA_STATUS is joined five times and CADUNI twice, each under its own alias, so every status and
// unit code gets its own description column. The alias names do not all mirror their code columns:
// for example, ID_ENCA_STATUS_INICIAL yields DE_STATUS_INICIAL_GUIA, and ID_STATUS_GUIA_AGEND_EXC
// yields DE_STATUS_AGENDA_EXCLUIDA.
constexpr const char* kBase =
    "SELECT D.*, U.NOMEFANTASIA AS ESTOQUE, U2.NOMEFANTASIA AS INTERNA, "
    "S.DE_ENCA_STATUS, S1.DE_ENCA_STATUS AS DE_ENCA_STATUS_RESULTADO, "
    "S2.DE_ENCA_STATUS AS DE_STATUS_GUIA_AGENDADA, S3.DE_ENCA_STATUS AS DE_STATUS_INICIAL_GUIA, "
    "S4.DE_ENCA_STATUS AS DE_STATUS_AGENDA_EXCLUIDA, M.NOME AS MEDICO_FAT_SADT "
    "FROM DADOSMUNICIPIOS D LEFT JOIN CADUNI U ON U.CD_UNIDADE = D.CD_UNIDADE_ESTOQUE "
    "LEFT JOIN CADUNI U2 ON U2.CD_UNIDADE = D.CD_UNIDADE_INTERNA "
    "LEFT JOIN ENCA_STATUS S ON S.ID_ENCA_STATUS = D.ID_ENCA_STATUS "
    "LEFT JOIN ENCA_STATUS S1 ON S1.ID_ENCA_STATUS = D.ID_ENCA_STATUS_RESULTADO "
    "LEFT JOIN ENCA_STATUS S2 ON S2.ID_ENCA_STATUS = D.ID_STATUS_GUIA_AGENDADA "
    "LEFT JOIN ENCA_STATUS S3 ON S3.ID_ENCA_STATUS = D.ID_ENCA_STATUS_INICIAL "
    "LEFT JOIN ENCA_STATUS S4 ON S4.ID_ENCA_STATUS = D.ID_STATUS_GUIA_AGEND_EXC "
    "LEFT JOIN CADMEDICO M ON M.CD_MEDICO = D.CD_MEDICO_FAT_SADT ";

// Reads the identity straight from the table, with no joins, fixed to the CONT = 1 row.
constexpr const char* kIdentidade =
    "SELECT CLIENTE, CHAVE, CGC, ESTADO, BRASAO, SITE FROM DADOSMUNICIPIOS WHERE CONT = 1";

// Returns the eight FLG_MOSTRAR_SITE flags and FLG_SITE_PADRAO together with SITE in one row,
// again only for CONT = 1.
constexpr const char* kSites =
    "SELECT SITE, FLG_MOSTRAR_SITE1, FLG_MOSTRAR_SITE2, FLG_MOSTRAR_SITE3, "
    "FLG_MOSTRAR_SITE4, FLG_MOSTRAR_SITE5, FLG_MOSTRAR_SITE6, FLG_MOSTRAR_SITE7, "
    "FLG_MOSTRAR_SITE8, FLG_SITE_PADRAO FROM DADOSMUNICIPIOS WHERE CONT = 1";

// CONT and CLIENTE each carry a VALUE IS NOT NULL check with its own message. CONT also defaults
// to "1", so a new settings row takes the key that every narrow variant filters by. ESTADO is
// limited to two characters.
constexpr RegraCampo kRegras[] = {
    {.nome = "CONT",
     .rotulo = "Código",
     .restricao = "VALUE IS NOT NULL",
     .msg_restricao = "Informe o código!",
     .obrigatorio = true,
     .padrao = "1"},
    {.nome = "CLIENTE", .rotulo = "Cliente", .restricao = "VALUE IS NOT NULL", .msg_restricao = "Informe o cliente!"},
    {.nome = "CHAVE", .rotulo = "Chave"},
    {.nome = "CGC", .rotulo = "CNPJ", .mascara = "!99.999.999/9999-99;1;_"},
    {.nome = "ENDERECO", .rotulo = "Endereço"},
    {.nome = "NUMERO", .rotulo = "Número"},
    {.nome = "BAIRRO", .rotulo = "Bairro"},
    {.nome = "CEP", .rotulo = "CEP", .mascara = "99999\\-999;1;_"},
    {.nome = "CD_MUNICIPIO", .rotulo = "Código do Município"},
    {.nome = "MUNICIPIO", .rotulo = "Município"},
    {.nome = "ESTADO", .rotulo = "Estado", .tamanho = 2},
    {.nome = "FONE", .rotulo = "Telefone", .mascara = "!\\(999\\)9999-9999;1;_"},
    {.nome = "BRASAO", .rotulo = "Brasão"},
    {.nome = "SITE", .rotulo = "Site"},
    {.nome = "FLG_MOSTRAR_SITE1", .rotulo = "Mostrar Site 1"},
    {.nome = "FLG_MOSTRAR_SITE2", .rotulo = "Mostrar Site 2"},
    {.nome = "FLG_MOSTRAR_SITE3", .rotulo = "Mostrar Site 3"},
    {.nome = "FLG_MOSTRAR_SITE4", .rotulo = "Mostrar Site 4"},
    {.nome = "FLG_MOSTRAR_SITE5", .rotulo = "Mostrar Site 5"},
    {.nome = "FLG_MOSTRAR_SITE6", .rotulo = "Mostrar Site 6"},
    {.nome = "FLG_MOSTRAR_SITE7", .rotulo = "Mostrar Site 7"},
    {.nome = "FLG_MOSTRAR_SITE8", .rotulo = "Mostrar Site 8"},
    {.nome = "FLG_SITE_PADRAO", .rotulo = "Site Padrão"},
    {.nome = "CD_UNIDADE_ESTOQUE", .rotulo = "Unidade de Estoque"},
    {.nome = "CD_UNIDADE_INTERNA", .rotulo = "Unidade Interna"},
    {.nome = "ID_ENCA_STATUS", .rotulo = "Status da Guia"},
    {.nome = "ID_ENCA_STATUS_RESULTADO", .rotulo = "Status do Resultado da Guia"},
    {.nome = "ID_STATUS_GUIA_AGENDADA", .rotulo = "Status da Guia Agendada"},
    {.nome = "ID_ENCA_STATUS_INICIAL", .rotulo = "Status Inicial da Guia"},
    {.nome = "ID_STATUS_GUIA_AGEND_EXC", .rotulo = "Status da Guia com Agenda Excluída"},
    {.nome = "CD_MEDICO_FAT_SADT", .rotulo = "Médico de Faturamento SADT"},
    {.nome = "FLAG_AGENDA_FA", .rotulo = "Agendamento Abre Ficha"},
    {.nome = "FLG_SOMENTE_CONFERIDO", .rotulo = "Somente Exames Conferidos"},
    {.nome = "FLG_ONDARIA_DASHBOARD", .rotulo = "Ondaria: Dashboard"},
    {.nome = "FLG_ONDARIA_ESTOQUE", .rotulo = "Ondaria: Estoque"},
    {.nome = "FLG_ONDARIA_AUTENTICA_ASS", .rotulo = "Ondaria: Autentica Assinatura"},
    {.nome = "FLG_ONDARIA_ESTOQUE_DETALHADO", .rotulo = "Ondaria: Estoque Detalhado"},
    {.nome = "FLG_ONDARIA_AGENDA", .rotulo = "Ondaria: Agenda"},
    {.nome = "FLG_ONDARIA_LAUDO_EX", .rotulo = "Ondaria: Laudo de Exames"},
    {.nome = "FLG_ONDARIA_GUIA", .rotulo = "Ondaria: Guias"},
    {.nome = "FLG_ONDARIA_VACINA", .rotulo = "Ondaria: Vacinas"},
    {.nome = "ESTOQUE", .rotulo = "Unidade de Estoque"},
    {.nome = "INTERNA", .rotulo = "Unidade Interna"},
    {.nome = "DE_ENCA_STATUS", .rotulo = "Status da Guia"},
    {.nome = "DE_ENCA_STATUS_RESULTADO", .rotulo = "Status do Resultado da Guia"},
    {.nome = "DE_STATUS_GUIA_AGENDADA", .rotulo = "Status da Guia Agendada"},
    {.nome = "DE_STATUS_INICIAL_GUIA", .rotulo = "Status Inicial da Guia"},
    {.nome = "DE_STATUS_AGENDA_EXCLUIDA", .rotulo = "Status da Guia com Agenda Excluída"},
    {.nome = "MEDICO_FAT_SADT", .rotulo = "Médico de Faturamento SADT"},
};

// CONT alone is the update key.
constexpr const char* kChaves[] = {"CONT"};
// Exactly the eight names kBase takes from joined tables: two unit names, five status descriptions
// and the billing professional's name.
constexpr const char* kSemFlags[] = {
    "ESTOQUE",
    "INTERNA",
    "DE_ENCA_STATUS",
    "DE_ENCA_STATUS_RESULTADO",
    "DE_STATUS_GUIA_AGENDADA",
    "DE_STATUS_INICIAL_GUIA",
    "DE_STATUS_AGENDA_EXCLUIDA",
    "MEDICO_FAT_SADT",
};

}  // namespace

std::string TDadosMunicipios::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        // Unlike the other register classes, variant 1 is not an empty set. It returns the CONT =
        // 1 row, the same as variant 2.
        case 1:
        case 2:
            return std::string(kBase) + " WHERE D.CONT = 1";
        case 3:
            return kIdentidade;
        case 4:
            return kSites;
        default:
            return {};
    }
}

void TDadosMunicipios::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TDadosMunicipios::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                        const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TDadosMunicipios::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
