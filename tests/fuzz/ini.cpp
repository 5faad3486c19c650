// Settings files: the program's own ondaria.ini (with comments after values) read into the
// installation's settings, and the installation's Config.ini (without) read for the database
// folder. A file either gives settings or InternalError naming the key.
#include "base/erros.hpp"
#include "data/u_configuracao.hpp"
#include "sessao/u_dm_conexao.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace ondaria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    const std::string texto = fuzz::texto(dados, n);
    const ArquivoIni ini = ArquivoIni::de_texto(texto, ComentarioNaLinha::Sim);
    // Values come trimmed.
    for (const char* chave : {"usuario", "senha", "chave_web", "endereco", "porta", "nivel"})
        for (const char* secao : {"banco", "cifra", "servidor", "operacao", "log"})
            if (const auto v = ini.le(secao, chave); v && !v->empty())
                fuzz::exige(v->front() != ' ' && v->back() != ' ', "valor com brancos nas pontas");
    try {
        const Ajustes a = Ajustes::de(Configuracao(ini));
        fuzz::exige(!a.cifra.relatorios.empty() && !a.cifra.conversao.empty(), "chaves de relatório vazias aceitas");
        fuzz::exige(a.servidor.porta >= 0 && a.servidor.porta <= 65535, "porta fora do intervalo aceita");
        (void)a.bancos_permitidos();
    } catch (const InternalError&) {
    }
    const std::string pasta = CaminhoSistemaDe(texto, "B");
    fuzz::exige(pasta.find(':') != std::string::npos, "pasta do sistema sem servidor");
    return 0;
}
