#pragma once
// The session data module of the citizen module: the citizen identified in this session, the
// installation's module switches, and the write paths of appointments and attendance sheets.

#include <string>

#include "data/u_dm.hpp"
#include "data/u_globais.hpp"

namespace ondaria {

class Sessao;

class TdmOndaria {
public:
    TdmOndaria(Tdm& dm, TGlobaisSessao& globais);
    /// The session's instance, over the session's principal data module.
    explicit TdmOndaria(Sessao& sessao);
    TdmOndaria(const TdmOndaria&) = delete;
    TdmOndaria& operator=(const TdmOndaria&) = delete;

    Tdm& dm;
    TGlobaisSessao& globais;

    /// Register number of the citizen identified in this session; empty: nobody.
    std::string Matricula;

    /// The installation's module switches (DADOSMUNICIPIOS, only an exact "S" is on).
    bool vUsarDashboard = false;
    bool vUsarEstoque = false;
    bool VUsarAutenticaAss = false;
    bool vDetalharEstoque = false;
    bool vUsarAgenda = false;
    bool vUsarLaudo = false;
    bool vUsarGuia = false;
    bool VUsarVacina = false;

    /// Reads the eight switches from the installation row (the data module's cdsGet_Values).
    void CarregaChaves();
};

}  // namespace ondaria
