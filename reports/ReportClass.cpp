/*
 * Loads stored report layouts from the data module's cdsLayout dataset into TppReport objects, and
 * renders reports as PDF files in the session folder Path. abre_layout is the single query step:
 * it reruns cdsGet_Data with a TRelatorio variant and one parameter and copies the result into
 * cdsLayout, which each caller reads and then closes. Rendering opens cdsCliente when needed,
 * writes a PDF under a unique name, records it and passes it to EntregaDocumento. The free
 * functions wrap these steps with error reporting and a per-session file cache of layouts by name.
 */
#include "reports/ReportClass.hpp"

#include "base/registro.hpp"
#include "data/u_classe_dadosmunicipios.hpp"
#include "data/u_classe_relatorio.hpp"
#include "data/u_mensagens.hpp"

namespace ondaria {

// The lambda captures dm by reference, so the data module must outlive this object.
TReportClass::TReportClass(std::string Caminho, Tdm& dm)
    : TReportClass(std::move(Caminho), [&dm]() -> Tdm& { return dm; }) {}

TReportClass::TReportClass(std::string Caminho, std::function<Tdm&()> dm)
    : Path(std::move(Caminho)), m_dm(std::move(dm)) {
    // Makes Path + name a path inside the folder: "/tmp/s1" becomes "/tmp/s1/", while an empty
    // Path stays empty.
    if (!Path.empty() && Path.back() != '/') Path += '/';
}

bool TReportClass::abre_layout(int variante, const std::string& parametro, const std::string& valor) {
    // cdsGet_Data is shared by every query here, so it is closed and its parameters are cleared
    // before the new text and its one parameter are set.
    auto& get = m_dm().cdsGet_Data;
    get.close();
    get.command_text = TRelatorio::Get_SQL(variante, get.command_text);
    get.params.clear();
    get.params.set(parametro, valor);
    get.OpenSetDataTo(m_dm().cdsLayout);
    // True only for an open dataset with at least one row; callers close cdsLayout either way.
    return m_dm().cdsLayout.active() && !m_dm().cdsLayout.is_empty();
}

bool TReportClass::Rel_CarregarLayoutPadrao(TppReport& RELATORIO, const std::string& ORIGEM) {
    // Loading a template can replace the report's DataPipeline, so the one set by the program is
    // kept here and put back after a successful load.
    const std::string pipeline = RELATORIO.DataPipeline;
    bool carregou = false;
    try {
        if (abre_layout(5, "ORIGEM", TRelatorio::OrigemGravada(ORIGEM))) {
            const std::string nome = m_dm().cdsLayout.field_by_name("NOME").as_string();
            try {
                RELATORIO.load_template_text(m_dm().cdsLayout.field_by_name("LAYOUT").as_string());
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
    // Runs whether or not a layout loaded, so the next abre_layout starts from a closed cdsLayout.
    m_dm().cdsLayout.close();
    return carregou;
}

void TReportClass::Rel_CarregarLayoutNome(TppReport& RELATORIO, const std::string& NOME) {
    if (abre_layout(2, "NOME", NOME))
        RELATORIO.load_template_text(m_dm().cdsLayout.field_by_name("LAYOUT").as_string());
    m_dm().cdsLayout.close();
}

void TReportClass::Rel_GerarRelatorioImpressao(const std::string& ARQUIVONOME, TppReport& RELATORIO, const std::string&,
                                               const std::string&) {
    // The municipality data is opened once and reused while cdsCliente stays active; this step is
    // outside the try, so its errors reach the caller, and GeraImpressao reports them.
    if (!m_dm().cdsCliente.active()) {
        auto& get = m_dm().cdsGet_Data;
        get.close();
        get.command_text = TDadosMunicipios::Get_SQL(1);
        get.params.clear();
        get.OpenSetDataTo(m_dm().cdsCliente);
    }
    try {
        // With ARQUIVONOME "Receita" at 14:03:05.120 this gives "Receita-140305.120"; if that PDF
        // exists, the loop tries names ending in "-2", "-3" and so on, each with a fresh time.
        std::string nome = ARQUIVONOME + "-" + format_datetime(DateTime::now(), "hhmmss.zzz");
        // Documents made within the same millisecond (several layouts of one click) keep apart.
        for (int n = 2; std::filesystem::exists(Path + nome + ".pdf"); ++n)
            nome = ARQUIVONOME + "-" + format_datetime(DateTime::now(), "hhmmss.zzz") + "-" + std::to_string(n);
        const std::filesystem::path arquivo = Path + nome + "." + "pdf";
        // The session's folder is created when something is first written there.
        std::filesystem::create_directories(Path);
        // The engine formats with the process formats directly, so there are no separate
        // display-format settings to copy.
        RELATORIO.DefaultFileDeviceType = "PDF";
        RELATORIO.PDFSettings.Author = kAutorPDF;
        RELATORIO.PDFSettings.Title = "Impressão";
        RELATORIO.AllowPrintToFile = true;
        // Only a custom paper size from the design is replaced by A4; any other paper name is
        // kept.
        if (RELATORIO.PrinterSetup.PaperName == "Custom") RELATORIO.PrinterSetup.set_paper_name("A4");
        RELATORIO.NoDataBehavior = TppNoDataBehavior::BlankPage;
        RELATORIO.EmailSettingsEnabled = true;

        TppPDFDevice dispositivo;
        dispositivo.PDFSettings = RELATORIO.PDFSettings;
        dispositivo.FileName = arquivo;
        dispositivo.Publisher = &RELATORIO;
        dispositivo.print();
        // Recorded before delivery, so ultimo_pdf names the written file even when
        // EntregaDocumento throws into the catch below.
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

std::filesystem::path ArquivoCacheLayout(const std::string& pasta, const std::string& nome) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string arquivo;
    // Each byte counts, so a multibyte UTF-8 letter becomes several escapes; "a b" gives
    // "a%20b.lay", because a space is 0x20: c >> 4 is 2 and c & 15 is 0.
    for (unsigned char c : nome) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            arquivo += static_cast<char>(c);
        } else {
            arquivo += '%';
            arquivo += kHex[c >> 4];
            arquivo += kHex[c & 15];
        }
    }
    return std::filesystem::path(pasta) / (arquivo + ".lay");
}

bool CarregaLayoutPorNome(TReportClass& rel, TppReport& relatorio, const std::string& nome) {
    const std::filesystem::path cache = ArquivoCacheLayout(rel.Path, nome);
    // A cached file wins over the database, so a layout changed in storage after its first load is
    // not seen again while this Path is used.
    if (std::filesystem::exists(cache)) {
        relatorio.load_template_file(cache);
        return true;
    }
    Tdm& dm = rel.dm();
    bool carregou = false;
    if (rel.abre_layout(2, "NOME", nome)) {
        relatorio.load_template_text(dm.cdsLayout.field_by_name("LAYOUT").as_string());
        std::filesystem::create_directories(rel.Path);
        // The cache is written from the loaded report, so later loads read the engine's own
        // template file instead of the stored text.
        relatorio.save_template_file(cache);
        carregou = true;
    }
    dm.cdsLayout.close();
    return carregou;
}

}  // namespace ondaria
