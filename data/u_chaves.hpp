#pragma once
// The installation's cipher keys and the guide-key offset. They must equal those of the main
// system that prints web keys and builds launch addresses, and of the external report programs,
// so they are settings.

#include <cstdint>
#include <string>

namespace ondaria {

/// The keys' defaults are the main system's stock ones; an installation sets its own in the
/// settings (Ajustes, u_configuracao.hpp).
struct ChavesCifra {
    std::string web = "WEBKEY";                  ///< web keys of laboratory requests and referral guides
    std::string marvento = "MARVENTO";           ///< the launch parameter "user"
    std::string geral = "#$%&";                  ///< the default key of every cipher component
    std::string relatorios = "VELTOREPORT";      ///< parameters of the report server program
    std::string conversao = "VELTOCONVERSOR";    ///< parameters of the report conversion program
    int64_t deslocamento_guia = 1000000;         ///< added to a guide number before it is enciphered
    std::string senha_arquivo_layout = "velto";  ///< password of the layout archives
};

}  // namespace ondaria
