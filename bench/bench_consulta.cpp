// The public consultations under load, side by side in one run:
//  - a dashboard refresh: the 46 queries one after the other on one attachment (as the board
//    once ran them), beside the same queries concurrently on the pool, and 100 sessions asking
//    for the same board at once with the shared result;
//  - the medicine stock's suggestions as a page event (median and p99), on the demo stock and on
//    a stock of 100,000 products, for a text that matches many products and one that matches none.
//
//   build/bench/bench_consulta
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/demo_bench.hpp"
#include "consult/f_consulta_estoque_distribuido.hpp"
#include "consult/u_painel.hpp"
#include "data/u_dm.hpp"
#include "db/criacao.hpp"
#include "db/semeadura.hpp"
#include "http/sessoes.hpp"
#include "sessao/MainModule.hpp"
#include "ui/ServerModule.hpp"
#include "ui/pagina.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

/// Demo databases in a folder of their own; with produtos > 0 the stock is grown to that size.
struct Bancos {
    fs::path pasta;
    explicit Bancos(const std::string& nome, int64_t produtos) {
        pasta = fs::temp_directory_path() / ("ondaria-bench-consulta-" + nome + "-" + std::to_string(::getpid()));
        bench::cria_bancos_demo(pasta, [produtos](fb::Attachment& att, QualBanco qual) {
            if (qual == QualBanco::Principal && produtos > 0) semeia_produtos(att, 100000, produtos);
        });
    }
    ~Bancos() {
        std::error_code ec;
        fs::remove_all(pasta, ec);
    }
    std::string principal() const { return (pasta / "ORVO.FDB").string(); }
};

Bancos& demo() {
    static Bancos b("demo", 0);
    return b;
}
Bancos& grande() {
    static Bancos b("100k", 100000);
    return b;
}

void espera(const std::shared_ptr<painel::Execucao>& e) {
    while (!e->concluida()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void painel_sequencial(benchmark::State& st, Bancos& b) {
    fb::Attachment att(b.principal(), credenciais_banco());
    const Date hoje = Date::today();
    for (auto _ : st) benchmark::DoNotOptimize(painel::ExecutaSequencial(att, painel::InicioPeriodo(5, hoje), hoje));
}
void BM_PainelSequencialUmaConexao(benchmark::State& st) {
    painel_sequencial(st, demo());
}
void BM_PainelSequencialUmaConexao100k(benchmark::State& st) {
    painel_sequencial(st, grande());
}
BENCHMARK(BM_PainelSequencialUmaConexao)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PainelSequencialUmaConexao100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void painel_concorrente(benchmark::State& st, Bancos& b) {
    painel::define_config(std::chrono::milliseconds(0), 4);
    const Date hoje = Date::today();
    // The workers and the pool's attachments are made once, as in a running server.
    espera(painel::Inicia(b.principal(), credenciais_banco(), painel::InicioPeriodo(5, hoje), hoje));
    for (auto _ : st) espera(painel::Inicia(b.principal(), credenciais_banco(), painel::InicioPeriodo(5, hoje), hoje));
}
void BM_PainelConcorrenteNoPool(benchmark::State& st) {
    painel_concorrente(st, demo());
}
void BM_PainelConcorrenteNoPool100k(benchmark::State& st) {
    painel_concorrente(st, grande());
}
BENCHMARK(BM_PainelConcorrenteNoPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PainelConcorrenteNoPool100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 sessions press "Atualizar" at once: the first starts the board, the others share it.
void BM_Painel100SessoesCompartilhado(benchmark::State& st) {
    painel::define_config(std::chrono::seconds(60), 4);
    const Date hoje = Date::today();
    for (auto _ : st) {
        painel::EsqueceCompartilhados();
        std::vector<std::shared_ptr<painel::Execucao>> todas(100);
        std::vector<std::thread> ts;
        for (int i = 0; i < 100; ++i)
            ts.emplace_back([&, i] {
                todas[i] =
                    painel::Inicia(demo().principal(), credenciais_banco(), painel::InicioPeriodo(5, hoje), hoje);
            });
        for (auto& t : ts) t.join();
        for (auto& e : todas) espera(e);
    }
}
BENCHMARK(BM_Painel100SessoesCompartilhado)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A session with the stock form on its page.
struct SessaoEstoque {
    Sessoes sessoes;
    std::shared_ptr<Sessao> s;
    ui::Pagina* pg = nullptr;
    explicit SessaoEstoque(const Bancos& b)
        : sessoes(ConfigSessoes{std::chrono::minutes(30), (b.pasta / "temp").string()}) {
        EsqueceListaProdutos();
        s = sessoes.cria();
        pg = &s->instancia<ui::Pagina>();
        TuMM& mm = modulo_principal(*s);
        mm.CAM_BANCO = b.principal();
        mm.CAM_LOG = (b.pasta / "SYSTEM.DAT").string();
        mm.CAM_FOTOS = (b.pasta / "ORVO_FOTOS.FDB").string();
        pg->executa([this] { s->instancia<TfrmConsulta_Estoque_Distribuido>().ShowPagina(); });
        pg->documento();
        mm.dm().fim_requisicao();
    }
    void evento(const std::string& corpo) {
        Requisicao r;
        r.metodo = "POST";
        r.htmx = true;
        r.form = Parametros::de_urlencoded(corpo);
        r.sessao_ptr = s.get();
        benchmark::DoNotOptimize(pg->trata_evento(r));
        modulo_principal(*s).dm().fim_requisicao();
    }
};

void sugestoes(benchmark::State& st, Bancos& b, const char* texto) {
    SessaoEstoque se(b);
    const std::string corpo =
        std::string("_f=frmConsulta_Estoque_Distribuido&_c=cmbProduto&_e=consulta&cmbProduto__q=") + texto;
    std::vector<double> us;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        se.evento(corpo);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    st.counters["p50_us"] = us[us.size() / 2];
    st.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}
void BM_EstoqueSugestaoDemo(benchmark::State& st) {
    sugestoes(st, demo(), "DIP");
}
void BM_EstoqueSugestaoDemoNenhuma(benchmark::State& st) {
    sugestoes(st, demo(), "ZZZ");
}
void BM_EstoqueSugestao100k(benchmark::State& st) {
    sugestoes(st, grande(), "DIP");
}
void BM_EstoqueSugestao100kNenhuma(benchmark::State& st) {
    sugestoes(st, grande(), "ZZZ");
}
BENCHMARK(BM_EstoqueSugestaoDemo)->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_EstoqueSugestaoDemoNenhuma)->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_EstoqueSugestao100k)->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_EstoqueSugestao100kNenhuma)->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    UniServerModule().UniGUIServerModuleCreate(DateTime::now());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
