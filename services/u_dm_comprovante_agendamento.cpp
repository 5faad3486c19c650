#include "services/u_dm_comprovante_agendamento.hpp"

#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/u_classe_agenda.hpp"
#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"
#include "reports/modelos_embutidos.hpp"
#include "reports/qrcode.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/lancamento.hpp"

namespace ondaria {

namespace {

// The detail query names two columns MUNICIPIO (the unit's, then the citizen's); the second
// one is kept as MUNICIPIO_1 so that both can be printed.
void renomeia_repetidos(TUniClientDataSet& ds) {
    DataPacket pk = ds.data();
    bool mudou = false;
    for (size_t i = 0; i < pk.campos.size(); ++i) {
        int n = 0;
        for (size_t j = 0; j < i; ++j)
            if (iguais_sem_caixa(pk.campos[j].name, pk.campos[i].name)) ++n;
        if (n > 0) {
            pk.campos[i].name += "_" + std::to_string(n);
            mudou = true;
        }
    }
    if (mudou) ds.set_data(std::move(pk));
}

std::string texto_de(const TUniClientDataSet& ds, const char* campo) {
    Field* f = ds.active() && !ds.eof() ? ds.find_field(campo) : nullptr;
    return f ? f->as_string() : std::string();
}

}  // namespace

TdmiComprovante::TdmiComprovante(Tdm& dm, TReportClass& rel)
    : cdsAgeCon("cdsAgeCon"),
      ppDBPipeline2{"ppDBPipeline2", "Comprovante", &cdsAgeCon},
      ppCab{"ppCab", "Cab", &dm.cdsUA},
      ppCabUni{"ppCabUni", "CabUni", &dm.cdsUA},
      ppReport2("ppReport2"),
      m_dm(dm),
      m_rel(rel) {
    ppReport2.load_template_text(std::string(modelo_embutido("comprovante_agendamento")));
    ppReport2.DeviceType = "Screen";
    ppReport2.DefaultFileDeviceType = "PDF";
    ppReport2.PDFSettings.EncryptSettings = false;
    ppReport2.PDFSettings.ImageCompressionLevel = 25;
    for (auto* p : {&ppDBPipeline2, &ppCab, &ppCabUni}) ppReport2.add_pipeline(*p);
    DataModuleCreate();
}

TdmiComprovante::TdmiComprovante(Sessao& sessao)
    : TdmiComprovante(modulo_principal(sessao).dm(), *modulo_principal(sessao)._REL) {}

void TdmiComprovante::DataModuleCreate() {
    CONSULTA_PADRAO = ppReport2.template_text();
}

void TdmiComprovante::ImprimirConsulta() {
    try {
        auto& get = m_dm.cdsGet_Data;
        get.close();
        get.command_text = TAgenda::Get_SQL(3);
        get.params.clear();
        get.params.set("CD_AGENDA", CD_AGENDA);
        get.OpenSetDataTo(cdsAgeCon);
        renomeia_repetidos(cdsAgeCon);
    } catch (const std::exception& e) {
        registro::erro(std::string("comprovante: ") + e.what());
        Mensagem("Impossível imprimir comprovante!", 1);
        return;
    }
    if (!CarregaLayoutPadrao(m_rel, ppReport2, kOrigem)) ppReport2.load_template_text(CONSULTA_PADRAO);

    // A stored layout without one of the unit's footer labels simply goes without it.
    auto rotulo = [&](const char* nome, const std::string& texto) {
        if (TppComponent* c = ppReport2.find_component(nome)) c->Caption = texto;
    };
    const auto& ua = m_dm.cdsUA;
    rotulo("lblunidade2", texto_de(ua, "NOMEFANTASIA"));
    rotulo("lblendereco2", texto_de(ua, "LOGRADOURO") + "," + texto_de(ua, "NUMERO"));
    rotulo("lblcidade2", texto_de(ua, "BAIRRO") + " - " + texto_de(ua, "MUNICIPIO") + " - Fone " + texto_de(ua, "TEL"));
    // A phone's camera on the QR code opens the appointments screen; a layout without the
    // image, or an installation without a public address, goes without it.
    if (TppComponent* qr = ppReport2.find_component("imgQRCode")) {
        const std::string link = link_tela("AGENDA");
        qr->Visible = !link.empty();
        qr->Picture = link.empty() ? std::string() : qrcode_png(link);
    }

    GeraImpressao(m_rel, "Comprovante_agenda_consulta", ppReport2);
    cdsAgeCon.close();
}

}  // namespace ondaria
