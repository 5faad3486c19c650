// Appointment bookings per second through the whole save (empty set, register look-up, key from
// the counter, the day's locked vacancy check, the INSERT with its trigger, the change log,
// commit), on one connection and on four threads with a connection each; anchored by plain
// prepared INSERTs of the same rows, one transaction each, measured in the same run.
//
//   build/bench/bench_agenda [--benchmark_filter=...]
// The databases are made fresh under var/bench (ONDARIA_BENCH_DIR) and removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>

#include "data/u_dm.hpp"
#include "db/criacao.hpp"
#include "services/u_agenda_regras.hpp"
#include "services/u_dm_ondaria.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

constexpr int kDias = 4;  // one day per thread when the threads book apart
constexpr int kCidadaos = 1000;

Date dia(int n) {
    return Date::from_days(Date::today().to_days() + n);
}

std::string pasta_bench() {
    const char* p = std::getenv("ONDARIA_BENCH_DIR");
    std::string d = p && *p ? p : "var/bench";
    fs::create_directories(d);
    return fs::absolute(d).string();
}

using fb::executa;

// One schedule for the whole run: a professional with a block of (practically) unlimited places
// on each of the next days, and registered citizens.
struct Banco {
    Banco() {
        pasta = pasta_bench() + "/agenda-" + std::to_string(::getpid());
        fs::create_directories(pasta);
        g.CAM_BANCO = pasta + "/ORVO.FDB";
        g.CAM_LOG = pasta + "/SYSTEM.DAT";
        g.CAM_FOTOS = pasta + "/ORVO_FOTOS.FDB";
        g.US_LOGIN = "bench";
        cria_banco(g.CAM_BANCO, QualBanco::Principal, credenciais_banco());
        cria_banco(g.CAM_LOG, QualBanco::Log, credenciais_banco());
        fb::Attachment att(g.CAM_BANCO, credenciais_banco());
        executa(att, "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (1, 'UBS CENTRO')");
        executa(att, "INSERT INTO CADMEDICO (CD_MEDICO, NOME) VALUES ('0000001', 'DRA ANA')");
        executa(att, "INSERT INTO ESPECIALIDADES (CD_ESPEC, ESPECIFICACAO) VALUES ('001', 'CLINICO GERAL')");
        executa(att, "INSERT INTO TIPO_VAGA (CD_TIPO_VAGA, DE_TIPO_VAGA, FLG_WEB) VALUES (1, 'PRIMEIRA VEZ', 'S')");
        for (int d = 0; d < kDias; ++d) {
            Params p;
            p.set("D", dia(10 + d));
            executa(att,
                    "INSERT INTO AGENDA_VAGAS (CD_UNIDADE, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA, DATA, HR_INI, HR_FIM, "
                    "QTD_VAGAS, QTD_AGENDADA) VALUES (1, '0000001', '001', 1, :D, '08:00', '12:00', 2000000000, 0)",
                    p);
        }
        fb::Transaction tr(att);
        auto& st = att.prepare("INSERT INTO CADSOCIAL (NMATRICULA, NOME, FONE) VALUES (?, ?, ?)");
        for (int i = 1; i <= kCidadaos; ++i) {
            st.bind(0, i);
            st.bind(1, "CIDADAO " + std::to_string(i));
            st.bind(2, "(11)9999-" + std::to_string(1000 + i));
            st.execute(tr);
        }
        tr.commit();
    }
    ~Banco() {
        std::error_code ec;
        fs::remove_all(pasta, ec);
    }
    std::string pasta;
    TGlobaisSessao g;
};

Banco& banco() {
    static Banco b;
    return b;
}

EscolhaAgenda escolha(Date data) {
    EscolhaAgenda e;
    e.especialidade = ItemLista{"CLINICO GERAL", Value("001")};
    e.unidade = ItemLista{"UBS CENTRO", Value(1)};
    e.profissional = ItemLista{"DRA ANA", Value("0000001")};
    e.vaga = ItemLista{format_date(data) + " - 08:00:00 - PRIMEIRA VEZ", Value(1)};
    return e;
}

// Bookings per second of each benchmark run: the bookings of all its threads over the longest
// thread's wall time.
struct Medidas {
    std::mutex mx;
    std::map<std::string, std::pair<int64_t, double>> por_nome;
    void soma(const std::string& nome, int64_t n, double segundos) {
        std::lock_guard lk(mx);
        auto& [total, maior] = por_nome[nome];
        total += n;
        maior = std::max(maior, segundos);
    }
    double taxa(const std::string& nome) {
        std::lock_guard lk(mx);
        auto it = por_nome.find(nome);
        return it == por_nome.end() || it->second.second <= 0 ? 0 : it->second.first / it->second.second;
    }
} g_medidas;

std::string chave(const char* tipo, const benchmark::State& state) {
    return std::string(tipo) + "/" + std::to_string(state.threads()) + (state.range(0) ? "/dias" : "/dia");
}

// The day a thread books: all on one day, or each thread on its own.
Date dia_da_thread(const benchmark::State& state) {
    return dia(10 + (state.range(0) ? state.thread_index() : 0));
}

void BM_Agendamento_GravacaoCompleta(benchmark::State& state) {
    TGlobaisSessao g = banco().g;
    Tdm dm(g);
    TdmOndaria dmo(dm, g);
    const EscolhaAgenda e = escolha(dia_da_thread(state));
    int64_t feitas = 0, recusadas = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        dmo.Matricula = std::to_string(1 + (feitas + recusadas + state.thread_index() * 7) % kCidadaos);
        PreparaAgendamento(dmo, e);
        ResultadoGravacao r = GravaAgendamento(dmo, e, "N");
        (r.mensagem.ok() ? feitas : recusadas)++;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_medidas.soma(chave("completa", state), feitas, s);
    state.counters["reservas/s"] = benchmark::Counter(static_cast<double>(feitas), benchmark::Counter::kIsRate);
    state.counters["recusadas"] = static_cast<double>(recusadas);
    dm.fim_requisicao();
}

// The anchor: the same row written by a prepared INSERT with a key given by hand, one transaction
// (and commit) per row as the save has; the table's trigger still counts the place.
void BM_Agendamento_InsertPuro(benchmark::State& state) {
    static std::atomic<int64_t> proxima{1000000000};
    fb::Attachment att(banco().g.CAM_BANCO, credenciais_banco());
    auto& st = att.prepare(
        "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, DATARETORNO, HORA, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA, NMATRICULA, "
        "FONE) VALUES (?, 1, ?, '08:00', '0000001', '001', 1, ?, ?)");
    const Date data = dia_da_thread(state);
    int64_t feitas = 0;
    const auto t0 = std::chrono::steady_clock::now();
    int64_t conflitos = 0;
    for (auto _ : state) {
        // Without the save's lock, two threads' triggers may update the same block at once; the
        // loser is rolled back and writes its row again.
        for (;;) {
            try {
                fb::Transaction tr(att);
                st.bind(0, proxima++);
                st.bind(1, data);
                st.bind(2, 1 + (feitas + state.thread_index() * 7) % kCidadaos);
                st.bind(3, "(11)9999-1000");
                st.execute(tr);
                tr.commit();
                break;
            } catch (const DatabaseError& e) {
                if (!fb::eh_conflito(e)) throw;
                ++conflitos;
            }
        }
        ++feitas;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_medidas.soma(chave("puro", state), feitas, s);
    state.counters["reservas/s"] = benchmark::Counter(static_cast<double>(feitas), benchmark::Counter::kIsRate);
    state.counters["conflitos"] = static_cast<double>(conflitos);
}

}  // namespace

// Fixed iteration counts: each configuration runs once, so the ratios compare like with like.
BENCHMARK(BM_Agendamento_GravacaoCompleta)->Arg(0)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Agendamento_InsertPuro)->Arg(0)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Agendamento_GravacaoCompleta)
    ->Args({0})
    ->Args({1})
    ->Threads(4)
    ->Iterations(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Agendamento_InsertPuro)
    ->Args({0})
    ->Args({1})
    ->Threads(4)
    ->Iterations(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nReservas por segundo (threads/dia: todas num dia, dias: cada uma no seu)\n");
    std::printf("  gravação completa / INSERT puro das mesmas linhas = razão\n");
    for (const char* config : {"1/dia", "4/dia", "4/dias"}) {
        const double completa = g_medidas.taxa(std::string("completa/") + config);
        const double puro = g_medidas.taxa(std::string("puro/") + config);
        if (completa <= 0 || puro <= 0) continue;
        std::printf("  %-7s %9.1f / %9.1f  = %.3f\n", config, completa, puro, completa / puro);
    }
    benchmark::Shutdown();
    return 0;
}
