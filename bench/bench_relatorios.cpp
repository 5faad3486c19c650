// Report rendering benchmarks: the appointment receipt, the referral guide (Letter), a 3-page table of 150 rows and a
// 50-page list, laid out and written as PDF in-process. The anchor (warm headless Chromium
// printing the same table as HTML) runs beside it in bench/relatorios.sh, which prints the ratio.
//
//   build/bench/bench_relatorios [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "reports/ReportClass.hpp"
#include "reports/qrcode.hpp"
#include "reports/relatorio.hpp"
#include "services/u_dm_comprovante_agendamento.hpp"
#include "services/u_dm_solicitaoes_guias.hpp"
#include "sessao/lancamento.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

fs::path saida(const std::string& nome) {
    // Made once and removed at exit (registered after the path exists, so it runs first).
    static const fs::path* d = [] {
        auto* p = new fs::path(fs::temp_directory_path() / ("ondaria-bench-rel-" + std::to_string(::getpid())));
        fs::create_directories(*p);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*d, ec);
        });
        return p;
    }();
    return *d / nome;
}

// Each print writes a new file, as the session does (names carry the time of day), and the
// previous one is removed: rewriting one file in place would make the file system flush it.
int imprime(TppReport& rel, const std::string& base) {
    static int64_t seq = 0;
    fs::path p = saida(base + "-" + std::to_string(++seq) + ".pdf");
    int paginas = print_to_pdf(rel, p);
    fs::remove(p);
    return paginas;
}

long pico_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A list of items: header with title and print date, footer with page n of m, one row per item.
struct Tabela {
    TUniClientDataSet ds{"cdsItens"};
    TppDBPipeline pipe{"ppItens", "Itens", &ds};
    TppReport rel{"ppTabela"};

    explicit Tabela(int linhas) {
        ds.create_dataset({{"CODIGO", FieldType::Integer},
                           {"NOME", FieldType::String, 60},
                           {"UNIDADE", FieldType::String, 60},
                           {"DATA", FieldType::Date},
                           {"VALOR", FieldType::Float}});
        for (int i = 1; i <= linhas; ++i) {
            ds.append();
            ds["CODIGO"].set_value(i);
            ds["NOME"].set_value("PACIENTE DE DEMONSTRACAO " + std::to_string(i));
            ds["UNIDADE"].set_value(i % 2 ? "UBS CENTRO" : "UBS VILA NOVA");
            ds["DATA"].set_value(Date{2027, 3, 1 + i % 28});
            ds["VALOR"].set_value(1000.0 + i * 1.25);
            ds.post();
        }
        rel.add_pipeline(pipe);
        rel.DataPipeline = "Itens";
        auto texto = [](TppBand& b, const char* cls, const std::string& nome, double x, double w) -> TppComponent& {
            auto& c = b.add(cls, nome);
            c.Left = x, c.Top = 0.5, c.Width = w, c.Height = 4.2;
            c.Font.Name = "Arial", c.Font.Size = 9;
            return c;
        };
        auto& cab = rel.ensure_band(TppBandType::Header, "ppHeaderBand1", 14);
        auto& t = texto(cab, "TppLabel", "lblTitulo", 0, 120);
        t.Caption = "Relação de atendimentos", t.Font.Size = 14, t.Font.Bold = true;
        auto& dt = texto(cab, "TppSystemVariable", "sysData", 150, 47);
        dt.VarType = TppVarType::PrintDate, dt.TextAlignment = TppAlign::Right;
        const char* titulos[] = {"Código", "Nome", "Unidade", "Data", "Valor"};
        const double xs[] = {0, 20, 95, 140, 165}, ws[] = {18, 73, 43, 23, 30};
        for (int i = 0; i < 5; ++i) {
            auto& l = texto(cab, "TppLabel", "lblCol" + std::to_string(i), xs[i], ws[i]);
            l.Top = 8, l.Caption = titulos[i], l.Font.Bold = true;
        }
        auto& linha = cab.add("TppLine", "linCab");
        linha.Top = 13, linha.Width = 197;
        auto& det = rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 5);
        const char* campos[] = {"CODIGO", "NOME", "UNIDADE", "DATA", "VALOR"};
        for (int i = 0; i < 5; ++i) {
            auto& c = texto(det, "TppDBText", std::string("txt") + campos[i], xs[i], ws[i]);
            c.DataField = campos[i];
            if (i == 4) c.DisplayFormat = "#,##0.00", c.TextAlignment = TppAlign::Right;
        }
        auto& rod = rel.ensure_band(TppBandType::Footer, "ppFooterBand1", 8);
        auto& pg = texto(rod, "TppSystemVariable", "sysPagina", 150, 47);
        pg.VarType = TppVarType::PageSetDesc, pg.TextAlignment = TppAlign::Right;
    }
};

// The receipt; com_qr: its QR code made and bound at every print, as the program does.
void comprovante(benchmark::State& state, bool com_qr) {
    TGlobaisSessao g;  // no database is opened: the appointment row is filled in memory
    Tdm dm(g);
    TReportClass rel(saida("").string(), dm);
    TdmiComprovante dmi(dm, rel);
    dmi.cdsAgeCon.create_dataset({{"NOMEFANTASIA", FieldType::String, 80},
                                  {"NMATRICULA", FieldType::Integer},
                                  {"PACIENTE", FieldType::String, 70},
                                  {"CD_MEDICO", FieldType::String, 7},
                                  {"MEDICO", FieldType::String, 60},
                                  {"DATARETORNO", FieldType::Date},
                                  {"HORA", FieldType::Time}});
    auto& c = dmi.cdsAgeCon;
    c.append();
    c["NOMEFANTASIA"].set_value("UBS CENTRO");
    c["NMATRICULA"].set_value(1234);
    c["PACIENTE"].set_value("MARIA DAS DORES SILVA");
    c["CD_MEDICO"].set_value("0001");
    c["MEDICO"].set_value("JOAO CARLOS PEREIRA");
    c["DATARETORNO"].set_value(Date{2027, 3, 5});
    c["HORA"].set_value(Time{14, 30});
    c.post();
    dmi.ppReport2.find_component("lblunidade2")->Caption = "UBS CENTRO";
    dmi.ppReport2.find_component("lblendereco2")->Caption = "RUA DAS FLORES,100";
    dmi.ppReport2.PrinterSetup.set_paper_name("A4");
    TppComponent* qr = dmi.ppReport2.find_component("imgQRCode");
    for (auto _ : state) {
        if (com_qr) qr->Picture = qrcode_png(link_tela("AGENDA"));
        imprime(dmi.ppReport2, "comprovante");
    }
    state.counters["maxrss_kb"] = static_cast<double>(pico_kb());
}
void BM_Comprovante(benchmark::State& state) {
    comprovante(state, false);
}
BENCHMARK(BM_Comprovante)->Unit(benchmark::kMillisecond);
void BM_ComprovanteComQRCode(benchmark::State& state) {
    comprovante(state, true);
}
BENCHMARK(BM_ComprovanteComQRCode)->Unit(benchmark::kMillisecond);

// The QR code of a guide's link alone, a new link each time (as each guide has): encoding and
// the PNG.
void BM_QRCodePNG(benchmark::State& state) {
    const std::string link = "https://saude.ondaria.gov.br/?tela=GUIA&protocolo=7774777";
    size_t bytes = 0;
    int64_t n = 0;
    for (auto _ : state) bytes = qrcode_png(link + std::to_string(1000000 + n++)).size();
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_QRCodePNG)->Unit(benchmark::kMicrosecond);

void BM_GuiaEncaminhamento(benchmark::State& state) {
    TGlobaisSessao g;  // no database is opened: the guide and its procedure are filled in memory
    Tdm dm(g);
    TReportClass rel(saida("").string(), dm);
    TdmiSolicitacoesGuias dmi(dm, rel);
    auto& e = dmi.cdsEnc;
    DataPacket pk;
    pk.nulo = false;
    for (const char* campo : {"NOMEFANTASIA", "NOME", "NCARTAO", "SEXO", "RACA", "PROFISSAO", "PAISORIGEM",
                              "PONTO_REFERENCIA", "ACOMPANHANTE", "RESUMO", "HIPOTESE", "SOLICITACAO"})
        pk.campos.push_back({campo, FieldType::String, 200});
    pk.campos.push_back({"NMATRICULA", FieldType::Integer});
    pk.campos.push_back({"ID_GUIA_ENCA", FieldType::Integer});
    pk.campos.push_back({"DATANASCIMENTO", FieldType::Date});
    pk.campos.push_back({"DT_GUIA_ENCA", FieldType::Date});
    pk.campos.push_back({"ENDERECO", FieldType::String, 50});
    pk.campos.push_back({"NUMERO", FieldType::String, 7});
    pk.linhas.push_back(
        {{Value("UBS CENTRO"), Value("MARIA DA CONCEICAO SILVA SANTOS"), Value("898001012345671"), Value("F"),
          Value("PARDA"), Value("PROFESSORA"), Value("BRASIL"), Value("PROXIMO A ESCOLA ESTADUAL"),
          Value("JOSE CARLOS SANTOS"), Value("PACIENTE COM DOR PRECORDIAL AOS ESFORCOS HA 3 MESES, PIORA PROGRESSIVA."),
          Value("ANGINA ESTAVEL?"), Value("AVALIACAO CARDIOLOGICA."), Value(1), Value(101), Value(Date{1985, 4, 12}),
          Value(Date{2027, 3, 5}), Value("RUA DAS PALMEIRAS"), Value("145")},
         {},
         RowState::Unmodified});
    e.set_data(std::move(pk));
    dmi.cdsProEnc.create_dataset({{"LUGAR", FieldType::String, 60}});
    dmi.cdsProEnc.append();
    dmi.cdsProEnc["LUGAR"].set_value("CENTRO DE ESPECIALIDADES MEDICAS DE ONDARIA");
    dmi.cdsProEnc.post();
    for (auto _ : state) imprime(dmi.repGuia, "guia");
    state.counters["maxrss_kb"] = static_cast<double>(pico_kb());
}
BENCHMARK(BM_GuiaEncaminhamento)->Unit(benchmark::kMillisecond);

void BM_Tabela150Linhas(benchmark::State& state) {
    Tabela t(150);
    int paginas = 0;
    for (auto _ : state) paginas = imprime(t.rel, "tabela150");
    state.counters["paginas"] = paginas;
    state.counters["maxrss_kb"] = static_cast<double>(pico_kb());
}
BENCHMARK(BM_Tabela150Linhas)->Unit(benchmark::kMillisecond);

void BM_Relatorio50Paginas(benchmark::State& state) {
    Tabela t(50 * 52);  // 52 rows fill an A4 page of this design
    int paginas = 0;
    for (auto _ : state) paginas = imprime(t.rel, "lista50");
    state.counters["paginas"] = paginas;
    state.counters["paginas_por_s"] =
        benchmark::Counter(static_cast<double>(paginas) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["maxrss_kb"] = static_cast<double>(pico_kb());
}
BENCHMARK(BM_Relatorio50Paginas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
