// The listing that 7zz writes of a layout archive ("l -slt"): read before anything of the
// archive touches the disk, so a listing that lies or is cut short must give members or Erro7z.
#include "reports/arquivo_7z.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace ondaria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    const std::string saida = fuzz::texto(dados, n);
    try {
        for (const Membro7z& m : LeLista7z(saida)) {
            // Every member's name is a whole line's value: never a line break inside it.
            fuzz::exige(m.nome.find('\n') == std::string::npos, "nome de membro com quebra de linha");
        }
    } catch (const Erro7z&) {
    }
    return 0;
}
