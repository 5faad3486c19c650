// The heap a session holds, inside the process and without HTTP, as the allocator counts it
// (mallinfo2: bytes handed out, every arena): N launches by the main system as the server serves
// them, then each session used once (the identification opened from the top menu), then what a
// request leaves behind when one session repeats it. A plain program, not a Google Benchmark one.
//
//   build/bench/memoria_sessao [sessions=200] [repetitions=300]
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/Main.hpp"
#include "bench/demo_bench.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_criptografa.hpp"
#include "http/sessoes.hpp"
#include "services/u_dm_ondaria.hpp"
#include "sessao/MainModule.hpp"
#include "ui/ServerModule.hpp"
#include "ui/pagina.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

// Returns the bytes malloc has handed out and not yet freed, summed over every arena (mallinfo2's
// uordblks); malloc_trim(0) runs first, so every reading is taken right after free memory has been
// given back.
long long heap() {
    malloc_trim(0);
    return static_cast<long long>(mallinfo2().uordblks);
}

// Builds the value of the launch's `user` parameter: a one-element JSON array for a user whose
// three database paths are absolute paths into the demo folder, encrypted with criptoMarvento and
// returned as hex text.
std::string usuario(const fs::path& pasta) {
    const std::string base = fs::absolute(pasta).string();
    nlohmann::json j = nlohmann::json::array({{{"CODIGO", "1"},
                                               {"NOME", "MEDIDA"},
                                               {"NOMECOMPLETO", "MEDIDA"},
                                               {"CAMINHODB", base + "/ORVO.FDB"},
                                               {"CAMINHOLOG", base + "/SYSTEM.DAT"},
                                               {"CAMINHOFOTOS", base + "/ORVO_FOTOS.FDB"}}});
    TEvCriptografa c = criptoMarvento();
    c.SetText(j.dump());
    return c.CriptoHex();
}

// One request of a session, as the server runs it.
template <class F>
Resposta requisicao(Sessao& s, F&& f) {
    // The session's request is opened before and closed after the handler, as around a served
    // request, so that whatever a request sets up and tears down is part of each measurement.
    s.inicia_requisicao();
    Resposta r = f();
    s.fim_requisicao();
    return r;
}

}  // namespace

// Defaults are 200 sessions and 300 repetitions; atoi turns text that is not a number into 0.
int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 200;
    const int repeticoes = argc > 2 ? std::atoi(argv[2]) : 300;
    // The process id in the folder name keeps runs at the same time from sharing databases; the
    // whole folder is removed at the end.
    const fs::path pasta = fs::temp_directory_path() / ("ondaria-memoria-" + std::to_string(::getpid()));
    Ajustes a;
    a.pasta_dados = (pasta / "dados").string();
    a.pasta_arquivos = (pasta / "files/").string();
    instala_ajustes(a);
    bench::cria_bancos_demo(pasta / "dados");
    UniServerModule().UniGUIServerModuleCreate(DateTime::now());
    TMainForm::registra_servicos();
    int rc = 0;
    {
        // This block holds the session registry and every session it creates, so all of them end
        // before the temporary folder is removed.
        Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), (pasta / "temp").string()}};
        const std::string user = usuario(pasta / "dados");
        auto lanca = [&] {
            // lanca: creates a session, sends the launch GET carrying the encrypted user, and
            // exits the program with status 1 unless the answer is 200 and its body contains the
            // top menu "pmnTopo".
            auto s = sessoes.cria("navegador", "127.0.0.1");
            Requisicao req;
            req.metodo = "GET";
            req.query.adiciona("user", user);
            req.sessao_ptr = s.get();
            const Resposta r = requisicao(
                *s, [&] { return s->instancia<ui::Pagina>().abre(req, &TMainForm::AbrePagina, &TMainForm::kRepouso); });
            if (r.status != 200 || r.corpo.find("pmnTopo") == std::string::npos) {
                std::fprintf(stderr, "launch failed: %d\n%s\n", r.status, r.corpo.substr(0, 400).c_str());
                std::exit(1);
            }
            return s;
        };
        // evento: posts an htmx form event to the page the session already has, inside one
        // request.
        auto evento = [](Sessao& s, const char* corpo) {
            Requisicao req;
            req.metodo = "POST";
            req.htmx = true;
            req.form = Parametros::de_urlencoded(corpo);
            req.sessao_ptr = &s;
            return requisicao(s, [&] { return s.procura<ui::Pagina>()->trata_evento(req); });
        };
        // The first event runs the top menu's identification action; the second clicks Confirm on
        // the identification form with a card number and a birth date.
        constexpr const char* kIdentificacao = "_f=MainForm&_c=pmnTopo&_e=acao&_a=ondariaIdentificacao";
        constexpr const char* kConfirmar =
            "_f=frmServico_Identificacao&_c=btnConfirmar&_e=click&edCNS=898001012345671"
            "&edNascimento=12%2F04%2F1985&edConferir=";

        // The pools, the statement caches and what every session shares are made by the first ones.
        std::vector<std::shared_ptr<Sessao>> aquecimento;
        // Five warm-up sessions are launched and used once, and stay alive to the end; the first
        // of them is the one the per-request measurement reuses.
        for (int i = 0; i < 5; ++i) {
            aquecimento.push_back(lanca());
            evento(*aquecimento.back(), kIdentificacao);
        }

        std::vector<std::shared_ptr<Sessao>> sessoes_lancadas;
        sessoes_lancadas.reserve(n);
        const long long antes = heap();
        for (int i = 0; i < n; ++i) sessoes_lancadas.push_back(lanca());
        const long long lancadas = heap();
        for (auto& s : sessoes_lancadas) evento(*s, kIdentificacao);
        const long long usadas = heap();
        // Example: 20,971,520 bytes more after launching 200 sessions prints 104857 bytes per
        // session, since the division is on integers.
        std::printf("launched, unused: %lld bytes per session\n", (lancadas - antes) / n);
        std::printf("used once, idle:  %lld bytes per session\n", (usadas - antes) / n);
        // Each session leaves the registry and is discarded; the third line is what the heap still
        // holds over the starting reading.
        for (auto& s : sessoes_lancadas) {
            sessoes.remove(*s);
            s->descarta();
        }
        sessoes_lancadas.clear();
        std::printf("after they end:   %lld bytes per session left\n", (heap() - antes) / n);

        // What one session's requests leave behind: the launch's reads again, and the
        // identification's look-ups.
        auto& s = *aquecimento.front();
        auto& pg = *s.procura<ui::Pagina>();
        // deriva: 20 runs that are not measured come first, then the heap's growth over
        // `repeticoes` runs is printed per request. The exit code becomes 2 when the growth passes
        // 64 bytes per request: over 19,200 bytes for 300 repetitions.
        auto deriva = [&](const char* nome, auto&& passo) {
            for (int i = 0; i < 20; ++i) passo();
            const long long ini = heap();
            for (int i = 0; i < repeticoes; ++i) passo();
            const long long fim = heap();
            std::printf("%-34s %+.1f bytes per request over %d\n", nome, static_cast<double>(fim - ini) / repeticoes,
                        repeticoes);
            if (fim - ini > repeticoes * 64LL) rc = 2;
        };
        deriva("installation switches read again:", [&] {
            requisicao(s, [&] {
                pg.executa([&] { s.instancia<TdmOndaria>().CarregaChaves(); });
                return Resposta{};
            });
        });
        deriva("main form shown again:", [&] {
            requisicao(s, [&] {
                pg.executa([&] { s.instancia<TMainForm>().UniFormShow(); });
                return Resposta{};
            });
        });
        deriva("identification confirmed:", [&] { evento(s, kConfirmar); });
    }
    std::error_code ec;
    // A removal error goes into `ec` and is ignored; the exit code depends only on the
    // measurements.
    fs::remove_all(pasta, ec);
    return rc;
}
