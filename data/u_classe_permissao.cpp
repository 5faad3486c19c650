/*
 * Supplies the SQL texts, field rules and two-column key (profile and option) of PERMISSAO. The
 * base query has no trailing blank, so each clause Get_SQL appends starts with one.
 */
#include "data/u_classe_permissao.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM PERMISSAO";

constexpr RegraCampo kRegras[] = {
    {.nome = "CODIGO", .rotulo = "Perfil", .obrigatorio = true},
    {.nome = "OPCAO", .rotulo = "Opção", .obrigatorio = true},
    {.nome = "INC", .rotulo = "Incluir"},
    {.nome = "ALT", .rotulo = "Alterar"},
    {.nome = "EXC", .rotulo = "Excluir"},
};

constexpr const char* kChaves[] = {"CODIGO", "OPCAO"};

}  // namespace

std::string TPermissao::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // CODIGO is a required key column, so this matches nothing and returns only the
            // columns.
            return std::string(kBase) + " WHERE CODIGO IS NULL";
        case 2:
            return std::string(kBase) + " WHERE CODIGO = :CODIGO AND OPCAO = :OPCAO";
        case 3:
            // Upper-cases the stored option before comparing, so :OPCAO must already be in upper
            // case. A row stored as "Cadastro" matches "CADASTRO" but never "Cadastro". Only the
            // three switches that PermissaoOpcao carries are returned.
            return "SELECT INC, ALT, EXC FROM PERMISSAO WHERE CODIGO = :CODIGO AND UPPER(OPCAO) = :OPCAO";
        default:
            return {};
    }
}

void TPermissao::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TPermissao::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                  const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TPermissao::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
