/*
 * Holds the patient register's SQL variants, field captions and masks, and its update key for the
 * shared base helpers. Get_SQL returns either the full register joined with CADMUN or a narrow
 * lookup by card, birth date or register number. SetFieldProperty applies kRegras.
 * SetProviderFlags passes the key and the joined municipality columns.
 */
#include "data/u_classe_cadsocial.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase =
    "SELECT P.*, M.MUNICIPIO, M.UF FROM CADSOCIAL P LEFT JOIN CADMUN M ON M.CD_MUNICIPIO = "
    "P.CD_MUNICIPIO ";

// Ends in its WHERE clause so that variant 4 can append a further AND condition.
constexpr const char* kIdentificacao =
    "SELECT NMATRICULA, NOME, CPF, CELULAR, MAE, RG FROM CADSOCIAL WHERE NCARTAO = :NCARTAO";

// The phone masks differ: FONE and FONE2 take a three-digit area code and eight digits, while
// CELULAR takes two and nine. The CEP and CPF masks include their punctuation.
constexpr RegraCampo kRegras[] = {
    {.nome = "NMATRICULA", .rotulo = "Prontuário", .obrigatorio = true},
    {.nome = "NOME", .rotulo = "Nome", .obrigatorio = true},
    {.nome = "DATANASCIMENTO", .rotulo = "Data de Nascimento", .mascara = "!99/99/9999;1;_"},
    {.nome = "SEXO", .rotulo = "Sexo"},
    {.nome = "NCARTAO", .rotulo = "Cartão SUS", .tamanho = 15},
    {.nome = "CPF", .rotulo = "CPF", .mascara = "!999.999.999-99;1;_"},
    {.nome = "RG", .rotulo = "RG"},
    {.nome = "MAE", .rotulo = "Mãe"},
    {.nome = "PAI", .rotulo = "Pai"},
    {.nome = "ENDERECO", .rotulo = "Endereço"},
    {.nome = "NUMERO", .rotulo = "Número"},
    {.nome = "COMPLEMENTO", .rotulo = "Complemento"},
    {.nome = "CD_BAIRRO", .rotulo = "Bairro"},
    {.nome = "CEP", .rotulo = "CEP", .mascara = "99999\\-999;1;_"},
    {.nome = "CD_MUNICIPIO", .rotulo = "Município"},
    {.nome = "FONE", .rotulo = "Telefone", .mascara = "!\\(999\\)9999-9999;1;_"},
    {.nome = "FONE2", .rotulo = "Telefone Comercial", .mascara = "!\\(999\\)9999-9999;1;_"},
    {.nome = "CELULAR", .rotulo = "Celular", .mascara = "!\\(99\\)99999-9999;1;_"},
    {.nome = "EMAIL", .rotulo = "E-mail"},
    {.nome = "ATIVO", .rotulo = "Ativo"},
    {.nome = "OBITO", .rotulo = "Óbito"},
    {.nome = "FLG_FLUTUANTE", .rotulo = "Flutuante"},
    {.nome = "ALERTA", .rotulo = "Alerta"},
    {.nome = "MUNICIPIO", .rotulo = "Município"},
    {.nome = "UF", .rotulo = "UF"},
};

constexpr const char* kChaves[] = {"NMATRICULA"};
// MUNICIPIO and UF come from CADMUN through kBase, not from CADSOCIAL.
constexpr const char* kSemFlags[] = {"MUNICIPIO", "UF"};

}  // namespace

std::string TCadsocial::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE P.NMATRICULA = -1";
        case 2:
            return std::string(kBase) + " WHERE P.NMATRICULA = :NMATRICULA";
        case 3:
            return kIdentificacao;
        case 4:
            // The same identification, narrowed to a card holder whose stored birth date equals
            // :DATANASCIMENTO. With a different date, no row comes back.
            return std::string(kIdentificacao) + " AND DATANASCIMENTO = :DATANASCIMENTO";
        case 5:
            return "SELECT DATANASCIMENTO FROM CADSOCIAL WHERE NMATRICULA = :NMATRICULA";
        // While one transaction holds this lock, another transaction running this variant for the
        // same :NMATRICULA cannot take it until the first commits or rolls back.
        case 6:
            // A lock, not a change: no trigger of the register runs and no column is written.
            return "SELECT NMATRICULA FROM CADSOCIAL WHERE NMATRICULA = :NMATRICULA FOR UPDATE WITH LOCK";
        default:
            return {};
    }
}

void TCadsocial::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TCadsocial::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                  const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TCadsocial::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
