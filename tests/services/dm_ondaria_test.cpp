#include <gtest/gtest.h>

#include "services/u_dm_ondaria.hpp"
#include "tests/support/banco_teste.hpp"

namespace ondaria {
namespace {

TEST(TdmOndaria, ChavesSoLigamComSExato) {
    teste::SessaoTeste s;
    teste::executa(*s.bancos.abre_principal(),
                   "INSERT INTO DADOSMUNICIPIOS (CONT, FLG_ONDARIA_DASHBOARD, FLG_ONDARIA_ESTOQUE, "
                   "FLG_ONDARIA_AGENDA, FLG_ONDARIA_GUIA, FLG_ONDARIA_VACINA) VALUES (1, 'S', 's', NULL, 'N', 'S')");
    TdmOndaria dmo(*s.dm, s.globais);
    dmo.CarregaChaves();
    EXPECT_TRUE(dmo.vUsarDashboard);
    EXPECT_FALSE(dmo.vUsarEstoque);
    EXPECT_FALSE(dmo.vUsarAgenda);
    EXPECT_FALSE(dmo.vUsarGuia);
    EXPECT_TRUE(dmo.VUsarVacina);
    EXPECT_TRUE(dmo.Matricula.empty());
}

}  // namespace
}  // namespace ondaria
