#include "services/u_dm_ondaria.hpp"

#include "data/u_classes.hpp"
#include "server/sessoes.hpp"

namespace ondaria {

TdmOndaria::TdmOndaria(Tdm& dm_, TGlobaisSessao& globais_) : dm(dm_), globais(globais_) {}

TdmOndaria::TdmOndaria(Sessao& sessao) : TdmOndaria(sessao.mm().dm, sessao.mm()) {}

void TdmOndaria::CarregaChaves() {
    auto& cds = dm.cdsGet_Values;
    cds.close();
    cds.command_text = TDadosMunicipios::Get_SQL(1);
    cds.params.clear();
    cds.open();
    auto liga = [&](const char* campo) { return !cds.eof() && cds.field_by_name(campo).as_string() == "S"; };
    vUsarDashboard = liga("FLG_ONDARIA_DASHBOARD");
    vUsarEstoque = liga("FLG_ONDARIA_ESTOQUE");
    VUsarAutenticaAss = liga("FLG_ONDARIA_AUTENTICA_ASS");
    vDetalharEstoque = liga("FLG_ONDARIA_ESTOQUE_DETALHADO");
    vUsarAgenda = liga("FLG_ONDARIA_AGENDA");
    vUsarLaudo = liga("FLG_ONDARIA_LAUDO_EX");
    vUsarGuia = liga("FLG_ONDARIA_GUIA");
    VUsarVacina = liga("FLG_ONDARIA_VACINA");
    cds.close();
}

}  // namespace ondaria
