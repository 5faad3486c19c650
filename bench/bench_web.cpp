// The cost of one page event inside the process, without HTTP: the identification "Confirmar"
// (two register look-ups, the hint, the message box, the answer with what changed) and, as its
// anchor, an event that changes nothing (only the framework's own work: copying the posted
// values and telling what changed).
//
//   build/bench/bench_web
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "data/u_dm.hpp"
#include "db/criacao.hpp"
#include "server/Main.hpp"
#include "server/MainModule.hpp"
#include "server/ServerModule.hpp"
#include "server/sessoes.hpp"
#include "server/ui/pagina.hpp"
#include "services/f_identificacao.hpp"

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
        fs::create_directories(pasta);
        const std::pair<const char*, QualBanco> bancos[] = {
            {"ORVO.FDB", QualBanco::Principal}, {"SYSTEM.DAT", QualBanco::Log}, {"ORVO_FOTOS.FDB", QualBanco::Fotos}};
        for (const auto& [nome, qual] : bancos) {
            const std::string caminho = (pasta / nome).string();
            cria_banco(caminho, qual, credenciais_banco());
            fb::Attachment att(caminho, credenciais_banco());
            carrega_demo(att, qual);
        }
        s = sessoes.cria();
        pg = &s->instancia<ui::Pagina>();
        TuMM& mm = s->mm();
        mm.CAM_BANCO = (pasta / "ORVO.FDB").string();
        mm.CAM_LOG = (pasta / "SYSTEM.DAT").string();
        mm.CAM_FOTOS = (pasta / "ORVO_FOTOS.FDB").string();
        pg->executa([this] {
            auto& f = s->instancia<TMainForm>();
            f.ShowPagina();
            s->instancia<TfrmServico_Identificacao>().ShowModal();
        });
        pg->documento();
        s->mm().dm.fim_requisicao();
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
        s->mm().dm.fim_requisicao();
    }
};

Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

void BM_Evento_Confirmar(benchmark::State& st) {
    Ambiente& a = ambiente();
    for (auto _ : st)
        a.evento("_f=frmServico_Identificacao&_c=btnConfirmar&_e=click&edCNS=898001012345671"
                 "&edNascimento=12%2F04%2F1985&edConferir=");
}
BENCHMARK(BM_Evento_Confirmar)->Unit(benchmark::kMicrosecond);

void BM_Evento_SemEfeito(benchmark::State& st) {
    Ambiente& a = ambiente();
    for (auto _ : st)
        a.evento("_f=frmServico_Identificacao&_c=naoexiste&_e=click&edCNS=898001012345671"
                 "&edNascimento=12%2F04%2F1985&edConferir=");
}
BENCHMARK(BM_Evento_SemEfeito)->Unit(benchmark::kMicrosecond);

void BM_Pagina_Inteira(benchmark::State& st) {
    Ambiente& a = ambiente();
    for (auto _ : st) benchmark::DoNotOptimize(a.pg->documento());
}
BENCHMARK(BM_Pagina_Inteira)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
