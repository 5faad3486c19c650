// Data-layer benchmarks. Each anchor runs in the same process and run as the code it is
// compared with, so the ratios hold on any machine.
//
//   build/bench/bench_dados [--benchmark_filter=...]
// The 200,000-citizen database is made once under var/bench (ONDARIA_BENCH_DIR) and reused.
#include <benchmark/benchmark.h>
#include <ibase.h>
#include <malloc.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "data/u_dm.hpp"
#include "db/criacao.hpp"
#include "db/semeadura.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

// Citizens seeded into the big database; the CNS sample draws registration numbers from 1 to this
// count.
constexpr int64_t kPacientes = 200000;
// The lookup measured through the data layer and by the repreparing anchor; the raw API benchmark
// runs the same columns with '?' in place of the named parameter.
const char* kSqlCns = "SELECT NMATRICULA, NOME, CPF, CELULAR, MAE, RG FROM CADSOCIAL WHERE NCARTAO = :NCARTAO";

// Uses ONDARIA_BENCH_DIR when set and not empty, otherwise var/bench; the folder is created if
// missing and returned as an absolute path.
std::string pasta_bench() {
    const char* p = std::getenv("ONDARIA_BENCH_DIR");
    std::string d = p && *p ? p : "var/bench";
    fs::create_directories(d);
    return fs::absolute(d).string();
}

// The big database, made on first use.
TGlobaisSessao& globais_grandes() {
    // The lambda runs only on the first call, and the static copy is shared by every benchmark
    // that asks for it.
    static TGlobaisSessao g = [] {
        TGlobaisSessao g;
        std::string d = pasta_bench();
        g.CAM_BANCO = d + "/ORVO.FDB";
        g.CAM_LOG = d + "/SYSTEM.DAT";
        g.CAM_FOTOS = d + "/ORVO_FOTOS.FDB";
        if (!fs::exists(g.CAM_BANCO)) {
            std::cerr << "criando base de " << kPacientes << " pacientes em " << d << "...\n";
            // Seeding goes into a .tmp file that is renamed only when it is full, so an
            // interrupted seeding never leaves an ORVO.FDB that the existence check above would
            // reuse.
            cria_banco(g.CAM_BANCO + ".tmp", QualBanco::Principal, credenciais_banco());
            {
                fb::Attachment att(g.CAM_BANCO + ".tmp", credenciais_banco());
                semeia_pacientes(att, 1, kPacientes);
            }
            fs::rename(g.CAM_BANCO + ".tmp", g.CAM_BANCO);
        }
        // The log and photo databases are checked one by one, so a folder that already has the big
        // database still gets whichever of them is missing.
        if (!fs::exists(g.CAM_LOG)) cria_banco(g.CAM_LOG, QualBanco::Log, credenciais_banco());
        if (!fs::exists(g.CAM_FOTOS)) cria_banco(g.CAM_FOTOS, QualBanco::Fotos, credenciais_banco());
        return g;
    }();
    return g;
}

// Seed 7 gives every run and every CNS benchmark the same 4096 cards; 4096 is a power of two, so
// "i++ & 4095" cycles through them (i = 4097 reads card 1).
std::vector<std::string> cns_amostra() {
    std::vector<std::string> v;
    std::mt19937_64 rng(7);
    for (int i = 0; i < 4096; ++i) {
        // Example: rng() % 200000 == 41 gives mat 42, and cns_valido(7961) is drawn.
        int64_t mat = 1 + static_cast<int64_t>(rng() % kPacientes);
        v.push_back(cns_valido(1 * 7919 + static_cast<uint64_t>(mat)));
    }
    return v;
}

// CNS lookup through the data layer: prepared once per attachment, values bound, rows copied
// into a data packet.
void BM_CNS_CamadaDeDados(benchmark::State& state) {
    TGlobaisSessao g = globais_grandes();
    Tdm dm(g);
    auto amostra = cns_amostra();
    size_t i = 0, achados = 0;
    for (auto _ : state) {
        Params p;
        p.set("NCARTAO", amostra[i++ & 4095]);
        DataPacket pk = dm.conexao.select(kSqlCns, p);
        // Counts rows rather than lookups, so a card missing from the database shows up as a lower
        // total.
        achados += pk.linhas.size();
        benchmark::DoNotOptimize(pk);
    }
    state.counters["achados"] = static_cast<double>(achados);
}

// The same prepared statement straight on the client API, reusing one read-only transaction.
void BM_CNS_ApiFirebird(benchmark::State& state) {
    TGlobaisSessao g = globais_grandes();
    fb::Attachment att(g.CAM_BANCO, credenciais_banco());
    auto amostra = cns_amostra();
    ISC_STATUS_ARRAY st;
    isc_tr_handle tr = 0;
    // One read-committed, read-only transaction is started here and serves every lookup, so no
    // transaction start or commit is timed inside the loop.
    char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    isc_start_transaction(st, &tr, 1, att.handle(), sizeof tpb, tpb);
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(st, att.handle(), &stmt);
    // Buffers sized for 6 output columns and 1 input parameter, matching the SELECT list and its
    // single '?'.
    std::vector<char> obuf(XSQLDA_LENGTH(6)), ibuf(XSQLDA_LENGTH(1));
    auto* out = reinterpret_cast<XSQLDA*>(obuf.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 6;
    auto* in = reinterpret_cast<XSQLDA*>(ibuf.data());
    in->version = SQLDA_VERSION1;
    in->sqln = 1;
    const char* sql = "SELECT NMATRICULA, NOME, CPF, CELULAR, MAE, RG FROM CADSOCIAL WHERE NCARTAO = ?";
    // Prepared once with dialect 3; the output XSQLDA is described here, and its buffers are
    // attached below before any fetch.
    if (isc_dsql_prepare(st, &tr, &stmt, 0, sql, 3, out)) fb::lanca_erro(st);
    isc_dsql_describe_bind(st, &stmt, 1, in);
    std::vector<std::vector<char>> dados(6);
    std::vector<short> ind(6);
    for (int c = 0; c < 6; ++c) {
        // Two bytes beyond sqllen leave room for the length prefix that a VARCHAR column carries
        // in front of its text.
        dados[c].resize(out->sqlvar[c].sqllen + 2);
        out->sqlvar[c].sqldata = dados[c].data();
        out->sqlvar[c].sqlind = &ind[c];
    }
    short ind_in = 0;
    char cns[16];
    // The low bit marks the parameter as nullable, so the client reads ind_in; it stays 0, meaning
    // not null.
    in->sqlvar[0].sqltype = SQL_TEXT | 1;
    in->sqlvar[0].sqldata = cns;
    in->sqlvar[0].sqlind = &ind_in;
    in->sqlvar[0].sqllen = 15;
    size_t i = 0, achados = 0;
    for (auto _ : state) {
        // Exactly 15 bytes are copied from each card into the fixed CHAR parameter.
        std::memcpy(cns, amostra[i++ & 4095].data(), 15);
        if (isc_dsql_execute(st, &tr, &stmt, 3, in)) fb::lanca_erro(st);
        while (isc_dsql_fetch(st, &stmt, 3, out) == 0) ++achados;
        // DSQL_close only closes the cursor and keeps the prepared statement for the next execute;
        // DSQL_drop below frees it.
        isc_dsql_free_statement(st, &stmt, DSQL_close);
    }
    isc_dsql_free_statement(st, &stmt, DSQL_drop);
    isc_commit_transaction(st, &tr);
    state.counters["achados"] = static_cast<double>(achados);
}

// The anchor the layer must not fall back to: preparing the statement for every lookup.
void BM_CNS_ApiFirebirdRepreparando(benchmark::State& state) {
    TGlobaisSessao g = globais_grandes();
    auto amostra = cns_amostra();
    fb::Attachment att(g.CAM_BANCO, credenciais_banco());
    fb::Transaction tr(att, true);
    size_t i = 0;
    for (auto _ : state) {
        // A new statement is built and prepared on every lookup, which is the cost the other two
        // CNS benchmarks avoid.
        fb::Statement st(att, kSqlCns);
        st.bind(0, Value(amostra[i++ & 4095]));
        st.execute(tr);
        while (st.fetch()) {
        }
    }
}

// Fresh databases in a folder named by process id and a per-process counter, so each benchmark's
// static BancoTemp gets its own files and key counters; the folder is removed when the object is
// destroyed.
struct BancoTemp {
    BancoTemp() {
        static int seq = 0;
        pasta = pasta_bench() + "/tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++seq);
        fs::create_directories(pasta);
        g.CAM_BANCO = pasta + "/ORVO.FDB";
        g.CAM_LOG = pasta + "/SYSTEM.DAT";
        g.CAM_FOTOS = pasta + "/ORVO_FOTOS.FDB";
        cria_banco(g.CAM_BANCO, QualBanco::Principal, credenciais_banco());
        cria_banco(g.CAM_LOG, QualBanco::Log, credenciais_banco());
    }
    ~BancoTemp() { fs::remove_all(pasta); }
    std::string pasta;
    TGlobaisSessao g;
};

// Each key is drawn with no transaction opened by the benchmark.
void BM_GeraPK(benchmark::State& state) {
    static BancoTemp b;
    Tdm dm(b.g);
    for (auto _ : state) benchmark::DoNotOptimize(dm.GeraPK("BENCH"));
}

// Keys drawn inside an open transaction (as a save does): no commit per key.
void BM_GeraPK_EmTransacao(benchmark::State& state) {
    static BancoTemp b;
    Tdm dm(b.g);
    int n = 0;
    dm.conexao.start_transaction();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dm.GeraPK("BENCH"));
        // The commit every 1000 keys stops the transaction from growing for the whole run, and a
        // new one opens at once so the next key is still drawn inside a transaction.
        if (++n % 1000 == 0) {
            dm.conexao.commit();
            dm.conexao.start_transaction();
        }
    }
    dm.conexao.commit();
}

// Two sessions drawing from one counter: every key once.
void BM_GeraPK_DuasThreads(benchmark::State& state) {
    static BancoTemp b;
    int64_t total = 0, distintos = 0;
    for (auto _ : state) {
        // Each iteration uses fresh sessions and a fresh counter name: the first is DUAS-0, and
        // after one iteration of 20,000 keys the next is DUAS-20000.
        TGlobaisSessao g1 = b.g, g2 = b.g;
        Tdm a(g1), c(g2);
        std::vector<int64_t> k1, k2;
        std::string nome = "DUAS-" + std::to_string(total);
        auto corre = [&nome](Tdm& dm, std::vector<int64_t>& out) {
            for (int i = 0; i < 10000; ++i) out.push_back(dm.GeraPK(nome));
        };
        std::thread t1(corre, std::ref(a), std::ref(k1)), t2(corre, std::ref(c), std::ref(k2));
        t1.join();
        t2.join();
        std::vector<int64_t> todas = k1;
        todas.insert(todas.end(), k2.begin(), k2.end());
        std::sort(todas.begin(), todas.end());
        total += static_cast<int64_t>(todas.size());
        // std::unique leaves the distinct keys at the front of the sorted vector, so total minus
        // distintos is the number of duplicates.
        distintos += std::unique(todas.begin(), todas.end()) - todas.begin();
    }
    state.counters["chaves"] = static_cast<double>(total);
    state.counters["duplicadas"] = static_cast<double>(total - distintos);
    state.counters["chaves/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

// OpenSetDataTo of a 1,000-row, 20-column result.
void BM_OpenSetDataTo_1000x20(benchmark::State& state) {
    static BancoTemp b;
    // The table is built and filled once per process, whatever the number of repetitions.
    static bool pronto = [] {
        fb::Attachment att(b.g.CAM_BANCO, credenciais_banco());
        fb::Transaction tr(att);
        std::string ddl = "CREATE TABLE LARGA (ID INTEGER NOT NULL PRIMARY KEY";
        // Column types rotate with c: 1 is T1 VARCHAR, 2 is D2 DATE, 3 is N3 NUMERIC, and so on up
        // to 19; with ID that makes 20 columns.
        for (int c = 1; c < 20; ++c)
            ddl += c % 3 == 0   ? ", N" + std::to_string(c) + " NUMERIC(15,2)"
                   : c % 3 == 1 ? ", T" + std::to_string(c) + " VARCHAR(40)"
                                : ", D" + std::to_string(c) + " DATE";
        att.execute_immediate(tr, ddl + ")");
        tr.commit();
        // The rows go in through a second transaction, which starts only after the one that
        // created the table has committed.
        fb::Transaction t2(att);
        std::string ins = "INSERT INTO LARGA VALUES (?";
        for (int c = 1; c < 20; ++c) ins += ", ?";
        auto& st = att.prepare(ins + ")");
        for (int r = 0; r < 1000; ++r) {
            st.bind(0, r);
            for (int c = 1; c < 20; ++c)
                st.bind(c, c % 3 == 0   ? Value(r * 1.25)
                           : c % 3 == 1 ? Value("texto da linha " + std::to_string(r))
                                        : Value(Date{2024, 1 + r % 12, 1 + r % 28}));
            st.execute(t2);
        }
        t2.commit();
        return true;
    }();
    (void)pronto;
    Tdm dm(b.g);
    TUniClientDataSet destino("cdsDestino");
    long long pico = 0;
    for (auto _ : state) {
        // The destination is closed first, so the heap baseline taken next does not include the
        // previous iteration's rows.
        destino.close();
        long long antes = static_cast<long long>(mallinfo2().uordblks);
        dm.cdsGet_Data.command_text = "SELECT * FROM LARGA";
        dm.cdsGet_Data.OpenSetDataTo(destino);
        // Heap growth across one OpenSetDataTo; pico keeps the largest growth seen in any
        // iteration.
        pico = std::max(pico, static_cast<long long>(mallinfo2().uordblks) - antes);
        benchmark::DoNotOptimize(destino.record_count());
    }
    state.counters["linhas"] = destino.record_count();
    state.counters["memoria_destino_KB"] = static_cast<double>(pico) / 1024.0;
}

}  // namespace

BENCHMARK(BM_CNS_CamadaDeDados)->MinTime(2.0);
BENCHMARK(BM_CNS_ApiFirebird)->MinTime(2.0);
BENCHMARK(BM_CNS_ApiFirebirdRepreparando)->MinTime(1.0);
BENCHMARK(BM_GeraPK)->MinTime(1.0);
BENCHMARK(BM_GeraPK_EmTransacao)->MinTime(1.0);
// A single iteration: one run of two threads drawing 10,000 keys each.
BENCHMARK(BM_GeraPK_DuasThreads)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSetDataTo_1000x20)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
