/*
 * Supplies the SQL texts, field rules and three-column key (certificate id, type, user) of
 * USUARIO_CERTIFICADO. The whole-row variants select every column, the certificate file included,
 * while variant 3 reads identifiers only.
 */
#include "data/u_classe_usuario_certificado.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM USUARIO_CERTIFICADO";

constexpr RegraCampo kRegras[] = {
    {.nome = "CD_USUARIO", .rotulo = "CD_USUARIO", .obrigatorio = true},
    {.nome = "CR_TIPO", .rotulo = "CR_TIPO", .obrigatorio = true, .tamanho = 10},
    {.nome = "CR_ID", .rotulo = "CR_ID", .obrigatorio = true, .tamanho = 50},
    {.nome = "CR_VENCIMENTO", .rotulo = "CR_VENCIMENTO", .tamanho = 50},
    {.nome = "CR_CERTIFICADORA", .rotulo = "CR_CERTIFICADORA", .tamanho = 256},
    {.nome = "CR_SERIAL", .rotulo = "CR_SERIAL", .tamanho = 50},
    {.nome = "CR_NOME_RAZAO", .rotulo = "CR_NOME_RAZAO", .tamanho = 256},
    {.nome = "CR_CPF_CNPJ", .rotulo = "CR_CPF_CNPJ", .tamanho = 50},
    {.nome = "CR_ARQUIVO", .rotulo = "CR_ARQUIVO"},
};

// A user may hold several certificates, and the same CR_ID may appear under another type or user.
// Only the three columns together identify a row.
constexpr const char* kChaves[] = {"CR_ID", "CR_TIPO", "CD_USUARIO"};

}  // namespace

std::string TUsuario_certificado::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // CD_USUARIO is required, so IS NULL yields only the columns.
            return std::string(kBase) + " WHERE CD_USUARIO IS NULL";
        case 2:
            return std::string(kBase) + " WHERE CD_USUARIO = :CD_USUARIO";
        case 3:
            // Selects CR_ID alone, so neither the file in CR_ARQUIVO nor the rest of the
            // certificate data is read.
            return "SELECT CR_ID FROM USUARIO_CERTIFICADO WHERE CD_USUARIO = :CD_USUARIO ";
        default:
            return {};
    }
}

void TUsuario_certificado::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TUsuario_certificado::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                            const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TUsuario_certificado::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
