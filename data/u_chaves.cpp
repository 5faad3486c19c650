#include "data/u_chaves.hpp"

#include <utility>

namespace ondaria {

namespace {

ChavesCifra chaves_padrao() {
    ChavesCifra c;
    c.web = "WEBKEY";
    c.marvento = "MARVENTO";
    c.geral = "#$%&";
    c.relatorios = "VELTOREPORT";
    c.deslocamento_guia = 1000000;
    c.senha_arquivo_layout = "velto";
    return c;
}

// Written once at start and only read afterwards, like the process formats.
ChavesCifra& chaves() {
    static ChavesCifra c = chaves_padrao();
    return c;
}

}  // namespace

const ChavesCifra& chaves_cifra() {
    return chaves();
}

void define_chaves_cifra(ChavesCifra c) {
    chaves() = std::move(c);
}

}  // namespace ondaria
