// The cost of one page event inside the process, without HTTP: the identification "Confirmar"
// (two register look-ups, the hint, the message box, the answer with what changed) and, as its
// anchor, an event that changes nothing (only the framework's own work: copying the posted
// values and telling what changed).
//
//   build/bench/bench_web
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "app/Main.hpp"
#include "bench/demo_bench.hpp"
#include "data/u_dm.hpp"
#include "db/criacao.hpp"
#include "http/sessoes.hpp"
#include "services/f_carteira_nacional.hpp"
#include "services/f_identificacao.hpp"
#include "services/f_impressao.hpp"
#include "services/u_agenda_regras.hpp"
#include "services/u_dm_comprovante_agendamento.hpp"
#include "services/u_dm_ondaria.hpp"
#include "sessao/MainModule.hpp"
#include "ui/ServerModule.hpp"
#include "ui/pagina.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

struct Ambiente {
    fs::path pasta = fs::temp_directory_path() / ("ondaria-bench-web-" + std::to_string(::getpid()));
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), (pasta / "temp").string()}};
    std::shared_ptr<Sessao> s;
    ui::Pagina* pg = nullptr;

    Ambiente() {
        UniServerModule().UniGUIServerModuleCreate(DateTime::now());
        bench::cria_bancos_demo(pasta);
        s = sessoes.cria();
        pg = &s->instancia<ui::Pagina>();
        bench::liga_sessao(*s, pasta);
        pg->executa([this] {
            auto& f = s->instancia<TMainForm>();
            f.ShowPagina();
            s->instancia<TfrmServico_Identificacao>().ShowModal();
        });
        pg->documento();
        modulo_principal(*s).dm().fim_requisicao();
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

Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

void BM_Evento_Confirmar(benchmark::State& st) {
    Ambiente& a = ambiente();
    for (auto _ : st)
        a.evento(
            "_f=frmServico_Identificacao&_c=btnConfirmar&_e=click&edCNS=898001012345671"
            "&edNascimento=12%2F04%2F1985&edConferir=");
}
BENCHMARK(BM_Evento_Confirmar)->Unit(benchmark::kMicrosecond);

void BM_Evento_SemEfeito(benchmark::State& st) {
    Ambiente& a = ambiente();
    for (auto _ : st)
        a.evento(
            "_f=frmServico_Identificacao&_c=naoexiste&_e=click&edCNS=898001012345671"
            "&edNascimento=12%2F04%2F1985&edConferir=");
}
BENCHMARK(BM_Evento_SemEfeito)->Unit(benchmark::kMicrosecond);

// The receipt of a booked appointment of the demo, rendered and handed to the preview, with the
// answer that shows the preview (the whole request but HTTP).
void BM_Evento_Comprovante(benchmark::State& st) {
    Ambiente& a = ambiente();
    TuMM& mm = modulo_principal(*a.s);
    const DataPacket ag = mm.dm().AbreSQLDados("SELECT FIRST 1 CD_AGENDA, CD_UNIDADE FROM AGENDA ORDER BY CD_AGENDA");
    const std::string cd_agenda = ag.linhas.at(0).atual[0].as_string();
    const int64_t cd_unidade = ag.linhas.at(0).atual[1].as_int();
    mm.dm().fim_requisicao();
    for (auto _ : st) {
        a.pg->executa([&] {
            auto& c = a.s->instancia<TdmiComprovante>();
            CarregaUnidadeComprovante(mm.dm(), mm.dm().cdsUA, cd_unidade);
            c.CD_AGENDA = cd_agenda;
            c.ImprimirConsulta();
        });
        a.evento("_f=frmImpressao&_c=naoexiste&_e=click");
    }
}
BENCHMARK(BM_Evento_Comprovante)->Unit(benchmark::kMillisecond);

void BM_Pagina_Inteira(benchmark::State& st) {
    Ambiente& a = ambiente();
    for (auto _ : st) benchmark::DoNotOptimize(a.pg->documento());
}
BENCHMARK(BM_Pagina_Inteira)->Unit(benchmark::kMicrosecond);

// The vaccination card of the demo's child with the most records (register, sheet, late doses),
// opened from the top menu: the whole card built and the tab's answer written, as one page event.
// Reported as the median and the 99th percentile of the events.
void BM_Evento_Carteira(benchmark::State& st) {
    Ambiente& a = ambiente();
    a.pg->executa([&] {
        // The windows earlier benchmarks left open would take the menu's events.
        if (auto* id = a.s->procura<TfrmServico_Identificacao>()) id->Close();
        if (auto* p = a.s->procura<TfrmImpressao>()) p->Close();
        a.s->instancia<TdmOndaria>().Matricula = "2";
        // The main form here was shown without reading the installation's switches: its entry
        // is shown as the demo installation shows it.
        for (auto& g : a.s->instancia<TMainForm>().pmnTopo.Items) {
            g.Visible = true;
            for (auto& i : g.Items)
                if (i.Acao == "ondariaVacina") i.Visible = true;
        }
    });
    modulo_principal(*a.s).dm().fim_requisicao();
    std::vector<double> ms;
    for (auto _ : st) {
        const auto ini = std::chrono::steady_clock::now();
        a.evento("_f=MainForm&_c=pmnTopo&_e=acao&_a=ondariaVacina");
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - ini).count();
        st.SetIterationTime(s);
        ms.push_back(s * 1000);
        // Closing the tab (not measured) makes the next event build the card again.
        a.evento("_f=frmCarteira_Nacional&_c=btnCancelar&_e=click");
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    st.counters["mediana_ms"] = ms[ms.size() / 2];
    st.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    auto& f = a.s->instancia<TfrmCarteira_Nacional>();
    st.counters["celulas"] = f.cdsDoses.active() ? f.cdsDoses.record_count() : 0;
}
BENCHMARK(BM_Evento_Carteira)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
