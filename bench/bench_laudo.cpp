// The laboratory report: the demo's largest request (20000006300, 17 results over four pages)
// rendered in-process, and the whole "Resultado" page event of the results form (key and
// birth-date checks, the queries of results, reference values and previous results, the
// signature, the render and the preview), with its median and 99th percentile. The anchor (a
// warm headless Chromium printing the same report as HTML) runs beside it in bench/laudo.sh.
//
//   build/bench/bench_laudo
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "bench/demo_bench.hpp"
#include "data/u_dm.hpp"
#include "db/criacao.hpp"
#include "http/sessoes.hpp"
#include "services/f_impressao.hpp"
#include "services/f_servico_resultado_laboratorio.hpp"
#include "services/u_dm_planilha.hpp"
#include "services/u_laudo_regras.hpp"
#include "sessao/MainModule.hpp"
#include "ui/ServerModule.hpp"
#include "ui/pagina.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

struct Ambiente {
    fs::path pasta = fs::temp_directory_path() / ("ondaria-bench-laudo-" + std::to_string(::getpid()));
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), (pasta / "temp").string()}};
    std::shared_ptr<Sessao> s;
    ui::Pagina* pg = nullptr;

    Ambiente() {
        UniServerModule().UniGUIServerModuleCreate(DateTime::now());
        bench::cria_bancos_demo(pasta);
        s = sessoes.cria();
        pg = &s->instancia<ui::Pagina>();
        TuMM& mm = bench::liga_sessao(*s, pasta);
        pg->executa([this] { s->instancia<TfrmServico_Laudo_Laboratorio>().ShowPagina(); });
        pg->documento();
        mm.dm().fim_requisicao();
    }
    ~Ambiente() {
        s.reset();
        std::error_code ec;
        fs::remove_all(pasta, ec);
    }
    void evento(const char* corpo) {
        Requisicao r;
        r.metodo = "POST";
        r.htmx = true;
        r.form = Parametros::de_urlencoded(corpo);
        r.sessao_ptr = s.get();
        benchmark::DoNotOptimize(pg->trata_evento(r));
        modulo_principal(*s).dm().fim_requisicao();
    }
};

// Made by the first benchmark that needs it and ended by main before the program exits: the
// session's pages end while the thread's request context still exists (a static would end
// after it).
std::unique_ptr<Ambiente> g_ambiente;

Ambiente& ambiente() {
    if (!g_ambiente) g_ambiente = std::make_unique<Ambiente>();
    return *g_ambiente;
}

// The report alone: data gathered once, laid out and written as PDF each time.
void BM_Laudo_20000006300(benchmark::State& st) {
    Ambiente& a = ambiente();
    TuMM& mm = modulo_principal(*a.s);
    TdmPlanilha& p = a.s->instancia<TdmPlanilha>();
    DadosLaudo d = ColetaLaudo(mm.dm(), 5, "20000006300", true);
    p.CarregaDados(std::move(d.itens), std::move(d.cabecalho), CarregaAssinaturas(mm.dm(), Value(1)));
    p.PreparaImpressaoCidadao();
    mm.dm().cdsCliente.set_data(mm.dm().AbreSQLDados("SELECT * FROM DADOSMUNICIPIOS WHERE CONT = 1"));
    mm.dm().fim_requisicao();
    // Each print writes a new file, as a session does; they are removed with the folder at the
    // end (removing each at once would wait for the disk to take it, which a session never does).
    int64_t seq = 0, paginas = 0;
    for (auto _ : st) {
        const fs::path f = a.pasta / ("laudo-" + std::to_string(++seq) + ".pdf");
        paginas = print_to_pdf(p.ppRequisicao, f);
    }
    st.counters["paginas"] = static_cast<double>(paginas);
}
BENCHMARK(BM_Laudo_20000006300)->Unit(benchmark::kMillisecond);

// The "Resultado" press of a citizen with the key and the birth date, and leaving the preview.
void BM_Evento_Resultado(benchmark::State& st) {
    Ambiente& a = ambiente();
    std::vector<double> ms;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        a.evento(
            "_f=frmServico_Laudo_Laboratorio&_c=btnImprimir&_e=click&edChave=76747D7F6E6D7C7A64"
            "&edParametro=12%2F04%2F1985");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        st.PauseTiming();
        a.evento("_f=frmImpressao&_c=btnSair&_e=click");
        st.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        st.counters["mediana_ms"] = ms[ms.size() / 2];
        st.counters["p99_ms"] = ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.99))];
    }
}
BENCHMARK(BM_Evento_Resultado)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_ambiente.reset();
    return 0;
}
