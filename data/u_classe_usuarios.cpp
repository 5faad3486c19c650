/*
 * Supplies the SQL texts, field rules and CODIGO key of USUARIOS. Every variant filters the one
 * base query, which selects every column, SENHA and CODIGO_CRIP included.
 */
#include "data/u_classe_usuarios.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM USUARIOS";

// CODIGO and NOME are the only required fields; the links to profile and professionals may stay
// empty.
constexpr RegraCampo kRegras[] = {
    {.nome = "CODIGO", .rotulo = "Código", .obrigatorio = true},
    {.nome = "NOME", .rotulo = "Nome", .obrigatorio = true},
    {.nome = "NOMECOMPLETO", .rotulo = "Nome Completo"},
    {.nome = "LOGIN", .rotulo = "Login"},
    {.nome = "SENHA", .rotulo = "Senha"},
    {.nome = "CD_PERFIL", .rotulo = "Perfil"},
    {.nome = "CD_MEDICO", .rotulo = "Profissional"},
    {.nome = "CD_PROF", .rotulo = "Profissional do Laboratório"},
    {.nome = "DE_CARGO", .rotulo = "Cargo"},
    {.nome = "PERMITE_PUBLICAR_REL", .rotulo = "Publica Relatórios"},
    {.nome = "SECAOPAI", .rotulo = "Seção"},
    {.nome = "CODIGO_CRIP", .rotulo = "Código Cifrado"},
};

constexpr const char* kChaves[] = {"CODIGO"};

}  // namespace

std::string TUsuarios::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // Filters on code -1, so while no user is stored under that code only the columns come
            // back, ready for a new row.
            return std::string(kBase) + " WHERE CODIGO = -1";
        case 2:
            return std::string(kBase) + " WHERE CODIGO = :CODIGO";
        case 3:
            // Uses a fixed filter on CODIGO = 1 with no parameter, returning that single user's
            // row.
            return std::string(kBase) + " WHERE CODIGO = 1";
        default:
            return {};
    }
}

void TUsuarios::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TUsuarios::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TUsuarios::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
