// The session store: ids, expiry on an injected clock, one request at a time, cache folders.
#include "http/sessoes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace ondaria {
namespace {

// Seconds of the fake clock read by relogio_teste. It is atomic because tasks on other threads can
// read it, and SetUp resets it to 1000 because it outlives each test.
std::atomic<int64_t> g_agora_s{1000};

// A per-session module as the frame's modules are: made with the session, on first use.
struct ModuloTeste {
    // Takes the cache folder when made, so comparing it with the session's folder shows the module
    // was built for that session.
    explicit ModuloTeste(Sessao& s) : pasta(s.pasta_cache()) {}
    fs::path pasta;
};

std::chrono::steady_clock::time_point relogio_teste() {
    return std::chrono::steady_clock::time_point(std::chrono::seconds(g_agora_s.load()));
}

class SessoesTeste : public ::testing::Test {
protected:
    void SetUp() override {
        // A random suffix gives each test its own root folder, which TearDown removes along with
        // every cache folder in it.
        raiz = fs::temp_directory_path() / ("ondaria-sessoes-" + hex_aleatorio(6));
        g_agora_s = 1000;
    }
    void TearDown() override { fs::remove_all(raiz); }

    // Sessions here expire after one minute without access, measured on the fake clock.
    Sessoes cria_store() { return Sessoes(ConfigSessoes{std::chrono::minutes(1), raiz, &relogio_teste}); }

    fs::path raiz;
};

TEST(IdSessao, RandomHexOfFullLengthAndStrictParsing) {
    const IdSessao a = IdSessao::novo(), b = IdSessao::novo();
    // Ids are 32 lowercase hex characters. Parsing rejects any other length, case or character, so
    // text such as a path never becomes an id.
    EXPECT_TRUE(std::regex_match(a.texto(), std::regex("[0-9a-f]{32}")));
    EXPECT_NE(a, b);
    EXPECT_EQ(IdSessao::de_texto(a.texto()), a);
    for (const char* ruim : {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789ABCDEF0123456789ABCDEF",
                             "0123456789abcdef0123456789abcdef0", "../../etc/passwd"})
        EXPECT_FALSE(IdSessao::de_texto(ruim)) << ruim;
}

TEST_F(SessoesTeste, UnknownAndExpiredIdsFindNothingWhileUseKeepsASessionAlive) {
    Sessoes store = cria_store();
    const std::string id = store.cria()->id().texto();
    EXPECT_EQ(store.procura("00000000000000000000000000000000"), nullptr);
    EXPECT_EQ(store.procura("nem-um-id"), nullptr);

    // Created at 1000. At 1050 and at 1100 each lookup comes 50 s after the last access and renews
    // it. At 1161 the gap is 61 s, past the 60 s limit, so nothing is returned.
    g_agora_s += 50;
    ASSERT_NE(store.procura(id), nullptr);  // touched: 50 more seconds are still inside the limit
    g_agora_s += 50;
    ASSERT_NE(store.procura(id), nullptr);
    g_agora_s += 61;
    EXPECT_EQ(store.procura(id), nullptr);
    // The lookup that found the session expired also took it out of the store.
    EXPECT_EQ(store.quantidade(), 0u);
}

TEST_F(SessoesTeste, SweeperEndsIdleSessionsAndRemovesTheirCacheFolders) {
    Sessoes store = cria_store();
    fs::path pasta;
    std::string id_ativa;
    {
        auto s = store.cria();
        pasta = s->pasta_cache();
        EXPECT_EQ(s->modulo<ModuloTeste>().pasta, pasta);
        std::ofstream(pasta / "recibo.pdf") << "%PDF";
        id_ativa = store.cria()->id().texto();
    }
    ASSERT_TRUE(fs::exists(pasta / "recibo.pdf"));
    // Both sessions are made at 1000 and only the second is touched, at 1040. At 1080 the first
    // has been idle 80 s and is swept with its folder, while the second, idle 40 s, stays.
    g_agora_s += 40;
    store.procura(id_ativa);
    g_agora_s += 40;
    EXPECT_EQ(store.varre(), 1u);
    EXPECT_FALSE(fs::exists(pasta));
    EXPECT_NE(store.procura(id_ativa), nullptr);
}

TEST_F(SessoesTeste, ABusySessionNeverExpiresAndAnEndedOneIsGone) {
    Sessoes store = cria_store();
    auto s = store.cria();
    // An hour passes inside a running task, yet the sweep ends nothing: a session with a task in
    // progress is not counted as idle.
    s->em_serie([&] {
        g_agora_s += 3600;
        EXPECT_EQ(store.varre(), 0u);
    });
    EXPECT_EQ(store.procura(s->id().texto()), s);  // the request that just ended counts as access

    const fs::path pasta = s->pasta_cache();
    // Once ended, no lookup finds the session, and after its last handle is released its cache
    // folder is gone.
    s->encerra();
    EXPECT_EQ(store.procura(s->id().texto()), nullptr);
    s.reset();
    EXPECT_FALSE(fs::exists(pasta));
}

TEST_F(SessoesTeste, OneTaskAtATimeInTheOrderEachThreadSentThem) {
    Sessoes store = cria_store();
    auto s = store.cria();
    // Eight threads send 200 tasks each at once. After the joins, all 1600 must be done, no two
    // may have run together, and each thread's tasks must have run in the order it sent them.
    constexpr int kThreads = 8, kTarefas = 200;
    std::atomic<int> ativas{0}, maximo{0}, feitas{0};
    std::vector<std::vector<int>> vistas(kThreads);  // written only inside tasks, one at a time
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTarefas; ++i) {
                s->em_serie([&, t, i] {
                    const int agora = ++ativas;
                    int m = maximo.load();
                    // Raises maximo to agora unless it is already that high. A failed exchange
                    // reloads m, so the loop ends once the stored maximum is at least agora.
                    while (agora > m && !maximo.compare_exchange_weak(m, agora)) {
                    }
                    vistas[t].push_back(i);
                    // Yielding mid-task gives another thread's task room to start, which would
                    // push the maximum above 1 if tasks could overlap.
                    std::this_thread::yield();
                    --ativas;
                    ++feitas;
                });
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(feitas, kThreads * kTarefas);
    EXPECT_EQ(maximo, 1);
    for (const auto& v : vistas) {
        ASSERT_EQ(v.size(), size_t(kTarefas));
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
}

std::vector<std::string> g_destruidos;

struct FormA {
    // A form whose constructor takes the session is built with it, as the address check below
    // confirms. FormB is built without it.
    explicit FormA(Sessao& s) : sessao(s) {}
    ~FormA() { g_destruidos.push_back("A"); }
    Sessao& sessao;
    int cliques = 0;
};
struct FormB {
    ~FormB() { g_destruidos.push_back("B"); }
};

TEST_F(SessoesTeste, PerSessionSingletonsAreCreatedOnceAndGoNewestFirst) {
    g_destruidos.clear();
    {
        Sessoes store = cria_store();
        auto s = store.cria();
        // Nothing exists before the first instancia. Later calls return the same object, so the 3
        // written survives, while another session gets a fresh one with 0.
        EXPECT_EQ(s->procura<FormA>(), nullptr);
        s->instancia<FormA>().cliques = 3;
        s->instancia<FormB>();
        EXPECT_EQ(s->instancia<FormA>().cliques, 3);
        EXPECT_EQ(&s->instancia<FormA>().sessao, s.get());

        auto outra = store.cria();
        EXPECT_EQ(outra->instancia<FormA>().cliques, 0);
        store.remove(*outra);
        outra.reset();
        // Whatever the removed session's objects recorded is cleared. Only the first session's
        // objects are then checked when it and the store leave scope: B, made last, is destroyed
        // first.
        g_destruidos.clear();
    }
    EXPECT_EQ(g_destruidos, (std::vector<std::string>{"B", "A"}));
}

TEST_F(SessoesTeste, PublishedFilesAreFoundOnlyByTheirToken) {
    Sessoes store = cria_store();
    auto s = store.cria();
    const fs::path arq = s->pasta_cache() / "laudo.pdf";
    const std::string url = s->publica_arquivo(arq, Disposicao::Anexo, "Laudo.pdf");
    ASSERT_TRUE(std::regex_match(url, std::regex("/sessao/arquivo/[0-9a-f]{32}")));
    // Cutting the 16 characters of /sessao/arquivo/ leaves the 32-character token.
    const ArquivoPublicado* a = s->arquivo_publicado(url.substr(16));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->caminho, arq);
    EXPECT_EQ(a->nome, "Laudo.pdf");
    // The file's name is not a key, and a different session does not know the token.
    EXPECT_EQ(s->arquivo_publicado("laudo.pdf"), nullptr);
    EXPECT_EQ(store.cria()->arquivo_publicado(url.substr(16)), nullptr);
}

TEST_F(SessoesTeste, SessionsAnswerOnlyToTheirBrowserAndAreCappedPerAddressAndInAll) {
    ConfigSessoes c{std::chrono::minutes(1), raiz, &relogio_teste};
    // Limits: 3 sessions in all and 2 per address.
    c.max_sessoes = 3;
    c.max_por_endereco = 2;
    Sessoes store(c);
    auto a = store.cria("navegador-a", "10.0.0.1");
    auto b = store.cria("navegador-a", "10.0.0.1");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(store.cria("navegador-b", "10.0.0.1"), nullptr);  // the address holds its share
    auto d = store.cria("navegador-b", "10.0.0.2");
    ASSERT_TRUE(d);
    EXPECT_EQ(store.cria("navegador-c", "10.0.0.3"), nullptr);  // the total
    // A session answers only to the browser key it was made with. A wrong key or no key finds
    // nothing.
    EXPECT_EQ(store.procura(a->id().texto(), "navegador-a"), a);
    EXPECT_EQ(store.procura(a->id().texto(), "navegador-b"), nullptr);
    EXPECT_EQ(store.procura(a->id().texto()), nullptr);
    EXPECT_TRUE(store.navegador_conhecido("navegador-a"));
    EXPECT_FALSE(store.navegador_conhecido("navegador-x"));
    // An ended session frees its place.
    store.remove(*b);
    EXPECT_NE(store.cria("navegador-b", "10.0.0.1"), nullptr);
}

// One subscriber holds a whole IPv6 /64: its addresses share one share of sessions, while another
// /64 and the IPv4 address written either way are clients of their own.
TEST_F(SessoesTeste, IPv6ClientsAreCappedPerSlash64) {
    ConfigSessoes c{std::chrono::minutes(1), raiz, &relogio_teste};
    c.max_por_endereco = 2;
    Sessoes store(c);
    auto a = store.cria("n", "2001:db8:1:2::1");
    ASSERT_TRUE(a);
    ASSERT_TRUE(store.cria("n", "2001:db8:1:2:ffff:ffff:ffff:fffe"));
    // The /64 already holds two sessions, so other addresses in it are refused, including one
    // written with leading zeros.
    for (const char* mesma_rede : {"2001:db8:1:2::3", "2001:db8:1:2:8000::", "2001:0db8:0001:0002::1"})
        EXPECT_EQ(store.cria("n", mesma_rede), nullptr) << mesma_rede;
    EXPECT_NE(store.cria("n", "2001:db8:1:3::1"), nullptr);
    EXPECT_NE(store.cria("n", "10.0.0.1"), nullptr);
    EXPECT_NE(store.cria("n", "::ffff:10.0.0.1"), nullptr);
    EXPECT_EQ(store.cria("n", "10.0.0.1"), nullptr);  // the same IPv4 client, written as IPv6 before
    // The session keeps the address it came from; an ended one frees the network's place.
    EXPECT_EQ(a->endereco_cliente(), "2001:db8:1:2::1");
    store.remove(*a);
    EXPECT_NE(store.cria("n", "2001:db8:1:2::3"), nullptr);
}

TEST_F(SessoesTeste, RenewingTheIdGivesANewKeyAndMovesTheBrowserToANewId) {
    Sessoes store = cria_store();
    auto a = store.cria("antigo", "10.0.0.1");
    auto outra_aba = store.cria("antigo", "10.0.0.1");
    auto alheia = store.cria("alheio", "10.0.0.2");
    const std::string chave = a->id().texto();
    a->renova_id();
    // Renewal hands out the new browser key once; a second call gives nothing.
    const std::optional<std::string> novo = a->tira_renovacao();
    ASSERT_TRUE(novo);
    EXPECT_TRUE(std::regex_match(*novo, std::regex("[0-9a-f]{32}")));
    EXPECT_FALSE(a->tira_renovacao());
    EXPECT_NE(a->id().texto(), chave);
    // The old id is gone under either key, and the new id answers only to the new key. The other
    // tab of the same browser moves to the new key as well, the unrelated browser keeps its own,
    // and the store still holds three sessions.
    EXPECT_EQ(store.procura(chave, "antigo"), nullptr);
    EXPECT_EQ(store.procura(chave, *novo), nullptr);
    EXPECT_EQ(store.procura(a->id().texto(), "antigo"), nullptr);
    EXPECT_EQ(store.procura(a->id().texto(), *novo), a);
    EXPECT_EQ(store.procura(outra_aba->id().texto(), *novo), outra_aba);
    EXPECT_EQ(store.procura(alheia->id().texto(), "alheio"), alheia);
    EXPECT_EQ(store.quantidade(), 3u);
}

TEST_F(SessoesTeste, OnAWorkerPoolTasksStillRunOneAtATimeAndNeverOnTheCaller) {
    asio::thread_pool pool(4);
    ConfigSessoes c{std::chrono::minutes(1), raiz, &relogio_teste};
    c.executor = [&pool](std::function<void()> f) { asio::post(pool, std::move(f)); };
    Sessoes store(c);
    auto s = store.cria();
    const auto chamador = std::this_thread::get_id();
    std::atomic<int> ativas{0}, maximo{0}, no_chamador{0};
    std::vector<int> ordem;  // written only inside tasks, one at a time
    for (int i = 0; i < 500; ++i)
        s->em_serie([&, i] {
            if (std::this_thread::get_id() == chamador) ++no_chamador;
            const int agora = ++ativas;
            int m = maximo.load();
            while (agora > m && !maximo.compare_exchange_weak(m, agora)) {
            }
            ordem.push_back(i);
            --ativas;
        });
    // join waits for the pool's work to finish, so all 500 tasks have run before the checks. None
    // may have run on the calling thread, no two at once, and all in the order sent.
    pool.join();
    EXPECT_EQ(no_chamador, 0);
    EXPECT_EQ(maximo, 1);
    ASSERT_EQ(ordem.size(), 500u);
    EXPECT_TRUE(std::is_sorted(ordem.begin(), ordem.end()));
}

}  // namespace
}  // namespace ondaria
