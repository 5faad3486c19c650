#include "reports/ReportClass.hpp"

#include "base/registro.hpp"
#include "data/u_classe_dadosmunicipios.hpp"
#include "data/u_classe_relatorio.hpp"
#include "data/u_mensagens.hpp"

namespace ondaria {

TReportClass::TReportClass(std::string Caminho, Tdm& dm) : Path(std::move(Caminho)), m_dm(dm) {
    if (!Path.empty() && Path.back() != '/') Path += '/';
}

bool TReportClass::abre_layout(int variante, const std::string& parametro, const std::string& valor) {
    auto& get = m_dm.cdsGet_Data;
    get.close();
    get.command_text = TRelatorio::Get_SQL(variante);
    get.params.clear();
    get.params.set(parametro, valor);
    get.OpenSetDataTo(m_dm.cdsLayout);
    return m_dm.cdsLayout.active() && !m_dm.cdsLayout.is_empty();
}

bool TReportClass::Rel_CarregarLayoutPadrao(TppReport& RELATORIO, const std::string& ORIGEM) {
    const std::string pipeline = RELATORIO.DataPipeline;
    bool carregou = false;
    try {
        if (abre_layout(5, "ORIGEM", ORIGEM)) {
            const std::string nome = m_dm.cdsLayout.field_by_name("NOME").as_string();
            try {
                RELATORIO.load_template_text(m_dm.cdsLayout.field_by_name("LAYOUT").as_string());
                RELATORIO.DataPipeline = pipeline;
                carregou = true;
            } catch (const std::exception& e) {
                // The citizen gets the built-in design; the operator learns which stored layout
                // (one saved by the desktop designer in its own format, say) was passed over.
                registro::aviso("relatório: layout padrão \"" + nome + "\" da origem \"" + ORIGEM +
                                "\" não pôde ser lido (" + e.what() + "); usado o desenho embutido");
            }
        }
    } catch (const std::exception& e) {
        // A stored layout that cannot be read is no failure: the caller prints its built-in design.
        registro::aviso("layout padrão de " + ORIGEM +
                        " não pôde ser consultado, vale o desenho embutido: " + descreve(e));
        carregou = false;
    }
    m_dm.cdsLayout.close();
    return carregou;
}

void TReportClass::Rel_CarregarLayoutNome(TppReport& RELATORIO, const std::string& NOME) {
    if (abre_layout(2, "NOME", NOME)) RELATORIO.load_template_text(m_dm.cdsLayout.field_by_name("LAYOUT").as_string());
    m_dm.cdsLayout.close();
}

void TReportClass::Rel_GerarRelatorioImpressao(const std::string& ARQUIVONOME, TppReport& RELATORIO, const std::string&,
                                               const std::string&) {
    if (!m_dm.cdsCliente.active()) {
        auto& get = m_dm.cdsGet_Data;
        get.close();
        get.command_text = TDadosMunicipios::Get_SQL(1);
        get.params.clear();
        get.OpenSetDataTo(m_dm.cdsCliente);
    }
    try {
        const std::string nome = ARQUIVONOME + "-" + format_datetime(DateTime::now(), "hhmmss.zzz");
        const std::filesystem::path arquivo = Path + nome + "." + "pdf";
        // The engine formats with the process formats directly, so there are no separate
        // display-format settings to copy.
        RELATORIO.DefaultFileDeviceType = "PDF";
        RELATORIO.PDFSettings.Author = kAutorPDF;
        RELATORIO.PDFSettings.Title = "Impressão";
        RELATORIO.AllowPrintToFile = true;
        if (RELATORIO.PrinterSetup.PaperName == "Custom") RELATORIO.PrinterSetup.set_paper_name("A4");
        RELATORIO.NoDataBehavior = TppNoDataBehavior::BlankPage;
        RELATORIO.EmailSettingsEnabled = true;

        TppPDFDevice dispositivo;
        dispositivo.PDFSettings = RELATORIO.PDFSettings;
        dispositivo.FileName = arquivo;
        dispositivo.Publisher = &RELATORIO;
        dispositivo.print();
        m_ultimo_pdf = arquivo;
        if (EntregaDocumento) EntregaDocumento(arquivo, RELATORIO);
    } catch (const std::exception& e) {
        Mensagem(std::string("Não foi possível gerar a impressão do documento!") + "\r\r" + "Erro: " + e.what(), 1);
    }
}

bool CarregaLayoutPadrao(TReportClass& rel, TppReport& relatorio, const std::string& origem) {
    return rel.Rel_CarregarLayoutPadrao(relatorio, origem);
}

void GeraImpressao(TReportClass& rel, const std::string& arquivoNome, TppReport& relatorio) {
    try {
        rel.Rel_GerarRelatorioImpressao(arquivoNome, relatorio, "", "");
    } catch (const std::exception& e) {
        registro::erro(std::string("impressão falhou: ") + e.what());
        Mensagem("Erro, Não foi possível gerar a impressão do documento", 1);
    }
}

void CarregaLayoutPorNome(TReportClass& rel, TppReport& relatorio, const std::string& nome) {
    const std::filesystem::path cache = rel.Path + nome + ".lay";
    if (std::filesystem::exists(cache)) {
        relatorio.load_template_file(cache);
        return;
    }
    Tdm& dm = rel.dm();
    if (rel.abre_layout(2, "NOME", nome)) {
        relatorio.load_template_text(dm.cdsLayout.field_by_name("LAYOUT").as_string());
        relatorio.save_template_file(cache);
    }
    dm.cdsLayout.close();
}

}  // namespace ondaria
