/*
 * Supplies the health units' queries, field rules and update key to the shared base helpers.
 * Get_SQL returns the base join with CADMUN or that join filtered by unit code. The field and flag
 * methods delegate to AplicaRegra and AplicaFlags with the tables below.
 */
#include "data/u_classe_caduni.hpp"

namespace ondaria {

namespace {

// The LEFT join keeps a unit whose CD_MUNICIPIO is null or unknown, with null MUNICIPIO and UF.
constexpr const char* kBase =
    "SELECT U.*, M.MUNICIPIO, M.UF FROM CADUNI U LEFT JOIN CADMUN M ON M.CD_MUNICIPIO = "
    "U.CD_MUNICIPIO ";

constexpr RegraCampo kRegras[] = {
    {.nome = "CD_UNIDADE", .rotulo = "Código", .obrigatorio = true},
    {.nome = "NOMEFANTASIA", .rotulo = "Nome Fantasia", .obrigatorio = true},
    {.nome = "RAZAOSOCIAL", .rotulo = "Razão Social"},
    {.nome = "CGC", .rotulo = "CNPJ", .mascara = "!99.999.999/9999-99;1;_"},
    {.nome = "CNES", .rotulo = "CNES"},
    {.nome = "LOGRADOURO", .rotulo = "Logradouro"},
    {.nome = "NUMERO", .rotulo = "Número"},
    {.nome = "BAIRRO", .rotulo = "Bairro"},
    {.nome = "CEP", .rotulo = "CEP", .mascara = "99999\\-999;1;_"},
    {.nome = "CD_MUNICIPIO", .rotulo = "Município"},
    {.nome = "TEL", .rotulo = "Telefone", .mascara = "!\\(999\\)9999-9999;1;_"},
    {.nome = "GESTOR", .rotulo = "Gestor"},
    {.nome = "DIR", .rotulo = "Diretor"},
    {.nome = "FLG_ESTOQUE_ONDARIA", .rotulo = "Estoque no Ondaria"},
    {.nome = "MUNICIPIO", .rotulo = "Município"},
    {.nome = "UF", .rotulo = "UF"},
};

constexpr const char* kChaves[] = {"CD_UNIDADE"};
// Exempts the two CADMUN columns of kBase, which CADUNI does not own.
constexpr const char* kSemFlags[] = {"MUNICIPIO", "UF"};

}  // namespace

std::string TCaduni::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // Returns the column layout without rows only while no unit has code -1.
            return std::string(kBase) + " WHERE U.CD_UNIDADE = -1";
        case 2:
            // Variant 2 keeps the municipality join, so one unit comes with its municipality name
            // and state.
            return std::string(kBase) + " WHERE U.CD_UNIDADE = :CD_UNIDADE";
        default:
            return {};
    }
}

void TCaduni::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TCaduni::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                               const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TCaduni::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
