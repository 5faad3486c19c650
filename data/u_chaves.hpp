#pragma once
// The installation's cipher keys and the guide-key offset. They must equal those of the main
// system that prints web keys and builds launch addresses, and of the external report programs,
// so they are settings: the settings loader replaces the defaults once, at start.

#include <cstdint>
#include <string>

namespace ondaria {

struct ChavesCifra {
    std::string web;                   ///< web keys of laboratory requests and referral guides
    std::string marvento;              ///< the launch parameter "user"
    std::string geral;                 ///< the default key of every cipher component
    std::string relatorios;            ///< parameters of the external report programs
    int64_t deslocamento_guia = 0;     ///< added to a guide number before it is enciphered
    std::string senha_arquivo_layout;  ///< password of the layout archives
};

/// The process-wide keys (the defaults until define_chaves_cifra is called).
const ChavesCifra& chaves_cifra();
/// Replaces the process-wide keys; call at start, before any session runs.
void define_chaves_cifra(ChavesCifra chaves);

}  // namespace ondaria
