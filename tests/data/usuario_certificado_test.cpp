// The certificate register's entity class: its variants run on the schema, its keys and rules.
#include <gtest/gtest.h>

#include "data/u_classe_usuario_certificado.hpp"
#include "data/u_dm.hpp"
#include "tests/support/banco_teste.hpp"

namespace ondaria {
namespace {

TEST(TUsuario_certificado, VariantesChavesERegras) {
    // Variant 9 gives the same SQL as variant 0, while variant 4 gives an empty string.
    EXPECT_EQ(TUsuario_certificado::Get_SQL(0), "SELECT * FROM USUARIO_CERTIFICADO");
    EXPECT_EQ(TUsuario_certificado::Get_SQL(9), TUsuario_certificado::Get_SQL(0));
    EXPECT_EQ(TUsuario_certificado::Get_SQL(4), "");
    teste::BancosTeste b;
    auto att = b.abre_principal();
    // Preparing each variant against the test schema fails if its SQL names a table or column the
    // schema lacks.
    for (int v : {0, 1, 2, 3}) EXPECT_NO_THROW(att->prepare(TUsuario_certificado::Get_SQL(v))) << v;

    TUniClientDataSet ds;
    ds.create_dataset({{"CR_ID", FieldType::String, 50},
                       {"CR_TIPO", FieldType::String, 10},
                       {"CD_USUARIO", FieldType::Integer},
                       {"CR_NOME_RAZAO", FieldType::String, 100},
                       {"CR_ARQUIVO", FieldType::Blob}});
    // After both calls, the three key fields are required and carry pfInKey.
    TUsuario_certificado::SetFieldsProperties(ds);
    TUsuario_certificado::SetProviderFlags(ds);
    for (const char* chave : {"CR_ID", "CR_TIPO", "CD_USUARIO"}) {
        EXPECT_TRUE(ds.field_by_name(chave).required) << chave;
        EXPECT_TRUE(ds.field_by_name(chave).provider_flags & pfInKey) << chave;
    }
    EXPECT_FALSE(ds.field_by_name("CR_ARQUIVO").required);
    // The field is created with size 100 and reads 256 afterwards, so the size comes from the
    // entity class and not from the dataset definition.
    EXPECT_EQ(ds.field_by_name("CR_NOME_RAZAO").size(), 256);
    // The blob gets pfInUpdate alone, with no key flag.
    EXPECT_EQ(ds.field_by_name("CR_ARQUIVO").provider_flags, unsigned{pfInUpdate});
}

}  // namespace
}  // namespace ondaria
