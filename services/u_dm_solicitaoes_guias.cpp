/*
 * Prints a referral guide once for each layout that its kind of referral lists. Imprimir drives
 * the flow: CarregaGuia fills cdsEnc and cdsProEnc through the shared cdsGet_Data; the after_open
 * hook runs CalculaCampos; CarregaLayout chooses each design; GeraImpressao renders it;
 * EsperaPrevia holds the next document while a modal preview is open. The directorate header texts
 * live in one static shared by every instance. Both datasets are closed when printing ends,
 * whether it succeeds or finds nothing.
 */
#include "services/u_dm_solicitaoes_guias.hpp"

#include <mutex>

#include "base/texto.hpp"
#include "data/u_chaves.hpp"
#include "data/u_classe_enca_proced.hpp"
#include "data/u_classe_encaminhamento.hpp"
#include "data/u_classe_tipoenca_layout.hpp"
#include "data/u_criptografa.hpp"
#include "data/u_funcoes.hpp"
#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"
#include "reports/modelos_embutidos.hpp"
#include "reports/qrcode.hpp"
#include "services/f_impressao.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/lancamento.hpp"

namespace ondaria {

namespace {

// A function-local static is built on first use. Every module in the process reads and replaces
// this same object.
TextosGuia& textos() {
    static TextosGuia t;
    return t;
}

// Gives an empty string when the dataset has no such column, so layouts or queries without an
// address part still print.
std::string texto(const TUniClientDataSet& ds, const char* campo) {
    Field* f = ds.find_field(campo);
    return f ? f->as_string() : std::string();
}

}  // namespace

// Read-only access to the shared header texts. A module only takes them in its constructor, so
// later changes reach only modules built afterwards.
const TextosGuia& textos_guia() {
    return textos();
}
void define_textos_guia(TextosGuia t) {
    textos() = std::move(t);
}

TdmiSolicitacoesGuias::TdmiSolicitacoesGuias(Tdm& dm, TReportClass& rel, Sessao* sessao)
    : ppGuia{"ppGuia", "Guia", &cdsEnc},
      ppSADT{"ppSADT", "SADT", &cdsEnc},
      ppProc{"ppProc", "Procedimentos", &cdsProEnc},
      ppHist{"ppHist", "Historico", &cdsEncHis},
      ppFA{"ppFA", "FA", &cdsFicAte},
      ppCab{"ppCab", "Cab", &dm.cdsUA},
      m_dm(dm),
      m_rel(rel),
      m_sessao(sessao) {
    // Calculated fields live in the dataset and survive each new guide's rows.
    cdsEnc.add_field({.name = "IDADE", .type = FieldType::String, .size = 20}, FieldKind::Calculated);
    cdsEnc.add_field({.name = "ENDERECOCOMPLETO", .type = FieldType::String, .size = 80}, FieldKind::Calculated);
    cdsEnc.add_field({.name = "CHAVE_WEB", .type = FieldType::String, .size = 40}, FieldKind::Calculated);
    cdsEnc.add_field({.name = "VIGENCIA", .type = FieldType::Integer}, FieldKind::Calculated);
    cdsEnc.add_field({.name = "ULTIMA_GUIA", .type = FieldType::Integer}, FieldKind::Calculated);
    cdsEnc.add_field({.name = "ULTIMA_DATA", .type = FieldType::DateTime}, FieldKind::Calculated);
    cdsEnc.add_field({.name = "ULTIMA_STATUS", .type = FieldType::String, .size = 40}, FieldKind::Calculated);
    cdsEnc.add_field({.name = "PROXIMA_DATA", .type = FieldType::DateTime}, FieldKind::Calculated);
    cdsEnc.after_open = [this](TUniClientDataSet&) { CalculaCampos(); };

    repGuia.load_template_text(std::string(modelo_embutido("guia_encaminhamento")));
    // The directorate lines belong to the installation.
    if (TppComponent* c = repGuia.find_component("lblDiretoria")) c->Caption = textos_guia().diretoria;
    if (TppComponent* c = repGuia.find_component("lblEnderecoDiretoria")) c->Caption = textos_guia().diretoria_endereco;
    repGuia.DeviceType = "Screen";
    repGuia.DefaultFileDeviceType = "PDF";
    repGuia.PDFSettings.EncryptSettings = false;
    repGuia.PDFSettings.ImageCompressionLevel = 25;
    // Every pipeline is registered on repGuia, including history and attendance, so stored layouts
    // can bind to any of them by name.
    for (auto* p : {&ppGuia, &ppSADT, &ppProc, &ppHist, &ppFA, &ppCab}) repGuia.add_pipeline(*p);
    GUIA_PADRAO = repGuia.template_text();
}

TdmiSolicitacoesGuias::TdmiSolicitacoesGuias(Sessao& sessao)
    : TdmiSolicitacoesGuias(modulo_principal(sessao).dm(), *modulo_principal(sessao)._REL, &sessao) {}

void TdmiSolicitacoesGuias::CalculaCampos() {
    // An empty result leaves nothing to compute, and the cursor is left alone.
    if (cdsEnc.is_empty()) return;
    TEvCriptografa crip = criptoWeb();
    const int64_t deslocamento = chaves_cifra().deslocamento_guia;
    for (cdsEnc.first(); !cdsEnc.eof(); cdsEnc.next()) {
        const Field& nasc = cdsEnc["DATANASCIMENTO"];
        const Field& data = cdsEnc["DT_GUIA_ENCA"];
        cdsEnc["IDADE"].set_value(nasc.is_null() || data.is_null()
                                      ? std::string()
                                      : IdadeExtenso(format_date(nasc.as_date()), format_date(data.as_date())));
        // Street, number, complement and district; a part the register lacks leaves no stray
        // comma or blanks behind.
        const std::string rua = texto(cdsEnc, "ENDERECO"), numero = texto(cdsEnc, "NUMERO");
        std::string endereco = numero.empty() ? rua : rua + "," + numero;
        for (const char* parte : {"COMPLEMENTO", "BAIRRO"}) {
            const std::string p = texto(cdsEnc, parte);
            if (p.empty()) continue;
            if (!endereco.empty()) endereco += "  ";
            endereco += p;
        }
        cdsEnc["ENDERECOCOMPLETO"].set_value(apara(endereco));
        // Each row gets its web key from the guide number, enciphered with the installation's
        // offset. The QR code later reads this key.
        cdsEnc["CHAVE_WEB"].set_value(GeraChaveWebGuia(crip, cdsEnc["ID_GUIA_ENCA"].as_int(), deslocamento));
    }
    // The cursor is rewound so that the report and later reads start at the guide's first row.
    cdsEnc.first();
}

bool TdmiSolicitacoesGuias::CarregaGuia() {
    // The shared query dataset is closed before each command change, because its text and
    // parameters are replaced.
    auto& get = m_dm.cdsGet_Data;
    get.close();
    get.command_text = TEncaminhamento::Get_SQL(6);
    get.params.clear();
    get.params.set("ID_GUIA_ENCA", Guia);
    get.OpenSetDataTo(cdsEnc);
    get.close();
    get.command_text = TEnca_proced::Get_SQL(2);
    get.params.clear();
    get.params.set("ID_GUIA_ENCA", Guia);
    get.OpenSetDataTo(cdsProEnc);
    // Success depends only on the guide row. A guide without procedures still prints.
    return !cdsEnc.is_empty();
}

bool TdmiSolicitacoesGuias::CarregaLayout(const std::string& layout, const std::string& padrao) {
    const std::string nome = apara(layout);
    if (nome.empty()) {
        // A blank layout name always succeeds. It uses the installation's default layout for
        // kOrigem, or the caller's built-in text when there is none.
        if (!CarregaLayoutPadrao(m_rel, repGuia, kOrigem)) repGuia.load_template_text(padrao);
        return true;
    }
    // A missing layout must not print the guide in whatever design the report holds.
    if (CarregaLayoutPorNome(m_rel, repGuia, nome)) return true;
    Mensagem(std::string("Erro, Não foi possível gerar a impressão do documento") + "\r\r" +
                 "Modelo de impressão não encontrado: " + nome,
             mtErro);
    return false;
}

ui::Tarefa TdmiSolicitacoesGuias::EsperaPrevia() {
    // Without a session there is no preview to wait for, so documents follow one another at once.
    if (!m_sessao) co_return;
    if (auto* previa = m_sessao->procura<TfrmImpressao>(); previa && previa->exibicao() == ui::Exibicao::Modal)
        co_await ui::EsperaFechar{*previa};
}

// padrao is taken by value because the coroutine suspends between documents. A reference to the
// caller's string could outlive it.
ui::Tarefa TdmiSolicitacoesGuias::Imprimir(std::string padrao) {
    if (!CarregaGuia()) {
        cdsEnc.close();
        cdsProEnc.close();
        Mensagem("Não há nada para imprimir!", mtAlerta);
        co_return;
    }
    // The list is read whole before the first document: the citizen may take a while in each.
    std::vector<std::string> layouts;
    {
        auto& get = m_dm.cdsGet_Data;
        get.close();
        get.command_text = TTipoenca_layout::Get_SQL(2);
        get.params.clear();
        get.params.set("CD_ENCAM", cdsEnc["CD_ENCAM"].value());
        get.open();
        for (get.first(); !get.eof(); get.next()) layouts.push_back(get["LAYOUT"].as_string());
        get.close();
    }
    // With no layouts listed, this notice is the only output. The loop below does nothing and the
    // datasets are still closed.
    if (layouts.empty()) {
        Mensagem(std::string("Não foi configurado um modelo de impressão para o tipo de encaminhamento: ") +
                     texto(cdsEnc, "DESCRICAO") + "\r\r" +
                     "Configure em Guias de Encaminhamento e Solicitações>Tipos de Encaminhamento" + "\r\r" +
                     "Essa guia não será impressa!",
                 mtInfo);
    }
    for (const std::string& layout : layouts) {
        bool carregou = false;
        try {
            carregou = CarregaLayout(layout, padrao);
        } catch (const std::exception&) {
            // An unreadable stored layout fails its own document; the next one is still tried.
            Mensagem("Erro, Não foi possível gerar a impressão do documento", mtErro);
        }
        // A layout that failed to load, or threw while loading, is skipped. The remaining layouts
        // are still printed.
        if (!carregou) continue;
        repGuia.DeviceType = "Screen";
        // Both cursors are rewound so that each document starts from the guide's first row.
        cdsEnc.first();
        cdsProEnc.first();
        // The QR code opens the guide screen with this guide's key filled in (the citizen still
        // confirms with the card number or birth date); a layout without the image, or an
        // installation without a public address, goes without.
        if (TppComponent* qr = repGuia.find_component("imgQRCode")) {
            const std::string link = link_tela("GUIA", texto(cdsEnc, "CHAVE_WEB"));
            qr->Visible = !link.empty();
            // The picture is cleared when there is no link, so a QR code from an earlier document
            // cannot remain in this one.
            qr->Picture = link.empty() ? std::string() : qrcode_png(link);
        }
        GeraImpressao(m_rel, kDocumento, repGuia);
        co_await EsperaPrevia();
    }
    cdsEnc.close();
    cdsProEnc.close();
}

}  // namespace ondaria
