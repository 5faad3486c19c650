// Identification: the hints of the confirmation datum.
#include <gtest/gtest.h>

#include <string>

#include "services/f_identificacao.hpp"

namespace ondaria {
namespace {

TEST(Identificacao, DicasDoDadoDeConfirmacao) {
    struct Caso {
        std::string guardado, dica;
    };
    for (const Caso& c :
         {Caso{"123.456.789-01", "12#.###.###-01"}, Caso{"12345678901", "12#.###.###-"}, Caso{"1", "1#.###.###-"}}) {
        EXPECT_EQ(TfrmServico_Identificacao::DicaCPF(c.guardado), c.dica) << c.guardado;
    }
    for (const Caso& c : {Caso{"(18)99123-4567", "(18)99###-###7"}, Caso{"18991234567", "189912###-###"}}) {
        EXPECT_EQ(TfrmServico_Identificacao::DicaCelular(c.guardado), c.dica) << c.guardado;
    }
}

}  // namespace
}  // namespace ondaria
