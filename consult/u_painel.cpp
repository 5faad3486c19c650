/*
 * Computes the public dashboard from a fixed table of 46 queries, each filling one or two boxes
 * for a chosen period. Inicia looks up or creates an Execucao under g_mx, keyed by the effective
 * connection text and the two dates, and sends one task per indicator to a process-wide worker
 * queue. Each task leases an attachment from that database's pool, runs its query through
 * Execucao::executa and stores the formatted text under the Execucao's own lock. Sessions read
 * progress through copies from estado(). define_config must run before the first Inicia for its
 * thread count to apply, and EncerraConsultas stops the workers at the end.
 */
#include "consult/u_painel.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <thread>

#include "data/conexao.hpp"

namespace ondaria::painel {

namespace {

using F = Formato;

// FA and SADT end after the date condition with a space, so each use appends "AND (...)" directly:
// FA "AND (FLG_GESTANTE = 'S')" becomes one WHERE clause with two conditions.
#define FA "SELECT COUNT(NFICHA) AS TOTAL FROM FICHAATENDIMENTO WHERE (DATA BETWEEN :D1 AND :D2) "
#define SADT "SELECT COUNT(NFICHA) AS TOTAL FROM SADT WHERE (DATA BETWEEN :D1 AND :D2) "
// EXAMES leaves the parenthesis of its date condition open, so every use must begin with ")".
// EXAMES ")" alone counts all items, and EXAMES ") AND (I.FLG_LIBERADO = 'S')" closes it and then
// adds a condition. Through the LEFT JOIN, a requisition with k items counts k times and one with
// none counts once.
#define EXAMES                                                                                           \
    "SELECT COUNT(R.NR_REQUI) AS TOTAL FROM EX_REQUISICAO R LEFT JOIN EX_REQ_ITENS I ON I.CD_UNIDADE = " \
    "R.CD_UNIDADE AND I.NR_REQUI = R.NR_REQUI  WHERE (R.DT_REQUER BETWEEN :D1 AND :D2"
// ITENS_REQ sits between a SUM select list and a date condition. It starts with " FROM" and ends
// with "WHERE ", and it joins items to their requisition on unit, year and number.
#define ITENS_REQ                                                                                           \
    " FROM REQUISICAO R LEFT JOIN ITENS I ON I.CD_UNIDADE = R.CD_UNIDADE AND I.ANO = R.ANO AND I.NUMERO = " \
    "R.NUMERO WHERE "

// The dates are bound parameters computed at each refresh (never literals in the text).
constexpr Indicador kIndicadores[] = {
    // Dados Atemporais
    {"SELECT COUNT(CD_UNIDADE) AS TOTAL FROM CADUNI ", false, {{"lblUNID_QTD", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CD_UNIDADE) AS TOTAL FROM CADUNI WHERE (CNES>999999)",
     false,
     {{"lblUNID_CNES", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CD_UNIDADE) AS TOTAL FROM CADUNI A WHERE EXISTS (SELECT CD_UNIDADE FROM ESTOQUE WHERE "
     "CD_UNIDADE = A.CD_UNIDADE)",
     false,
     {{"lblUNID_ESTOQUE", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(NMATRICULA) AS TOTAL FROM CADSOCIAL ", false, {{"lblPACIENTES_QTD", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(NMATRICULA) AS TOTAL FROM CADSOCIAL WHERE (FLG_FLUTUANTE IS NULL OR FLG_FLUTUANTE = 'F') "
     "AND (COALESCE(OBITO,'F') = 'F') AND (COALESCE(ATIVO,'T') = 'T')",
     false,
     {{"lblPACIENTES_ATIVOS", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(NMATRICULA) AS TOTAL FROM CADSOCIAL WHERE (FLG_FLUTUANTE = 'T') AND (COALESCE(OBITO,'F') = "
     "'F') AND (COALESCE(ATIVO,'T') = 'T')",
     false,
     {{"lblPACIENTES_FLUTUANTES", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(NMATRICULA) AS TOTAL FROM CADSOCIAL WHERE (ATIVO = 'F' OR OBITO = 'T') ",
     false,
     {{"lblPACIENTES_INATIVOS", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CD_MEDICO) AS TOTAL FROM CADMEDICO ", false, {{"lblPROF_QTD", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CD_MEDICO) AS TOTAL FROM CADMEDICO WHERE (COALESCE(FLG_GENERICO,'F') = 'F') AND "
     "(COALESCE(FLG_ATIVO,'T') = 'T')",
     false,
     {{"lblPROF_ATIVOS", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CD_MEDICO) AS TOTAL FROM CADMEDICO WHERE (FLG_GENERICO = 'S') AND (COALESCE(FLG_ATIVO,'T') = "
     "'T')",
     false,
     {{"lblPROF_GENERICOS", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CD_MEDICO) AS TOTAL FROM CADMEDICO WHERE (FLG_ATIVO = 'F') ",
     false,
     {{"lblPROF_INATIVOS", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CADPRO) AS TOTAL FROM CADEST ", false, {{"lblPROD_QTD", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CADPRO) AS TOTAL FROM CADEST A WHERE EXISTS (SELECT CADPRO FROM ESTOQUE WHERE CADPRO = "
     "A.CADPRO AND QUAN3 > 0)",
     false,
     {{"lblPROD_SALDO", "TOTAL", F::Contagem}}},
    {"SELECT SUM(VATO3) AS TOTAL FROM ESTOQUE ", false, {{"lblPROD_ESTOQUE", "TOTAL", F::Decimal}}},
    {"SELECT SUM(QUAN3) AS TOTAL FROM ESTOQUE ", false, {{"lblPROD_ITENS", "TOTAL", F::Inteiro}}},
    {"SELECT COUNT(CD_ESTABELECIMENTO) AS TOTAL FROM VS_ESTABELECIMENTO ",
     false,
     {{"lblESTAB_QTD", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CD_ESTABELECIMENTO) AS TOTAL FROM VS_ESTABELECIMENTO WHERE (FLG_ISENTO = 'S')",
     false,
     {{"lblESTAB_ISENTOS", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CD_ESTABELECIMENTO) AS TOTAL FROM VS_ESTABELECIMENTO WHERE (FLG_LICENCA = 'S')",
     false,
     {{"lblESTAB_LICENCA", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CD_ESTABELECIMENTO) AS TOTAL FROM VS_ESTABELECIMENTO WHERE (FLG_CADASTRO = 'S')",
     false,
     {{"lblESTAB_CADASTRO", "TOTAL", F::Contagem}}},
    // Dados Periódicos: attendance sheets
    {"SELECT COUNT(NFICHA) AS TOTAL FROM FICHAATENDIMENTO WHERE (DATA BETWEEN :D1 AND :D2)",
     true,
     {{"lblFA_QTD", "TOTAL", F::Contagem}}},
    {FA "AND (FLG_GESTANTE = 'S')", true, {{"lblFA_GESTANTES", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(NFICHA) AS TOTAL FROM FICHAATENDIMENTO WHERE (CD_MOTIVO_FALTA IS NOT NULL) AND (DATA "
     "BETWEEN :D1 AND :D2)",
     true,
     {{"lblFA_FALTAS", "TOTAL", F::Contagem}}},
    {FA "AND (POSCONSULTA = 'S')", true, {{"lblFA_POS", "TOTAL", F::Contagem}}},
    {FA "AND (FLG_TRIAGEM = 'S')", true, {{"lblFA_TRIAGEM", "TOTAL", F::Contagem}}},
    {FA "AND (FLG_CONSULTORIO = 'S')", true, {{"lblFA_CONSULTORIO", "TOTAL", F::Contagem}}},
    {FA "AND (FLG_ESUS = 'S')", true, {{"lblFA_ESUS", "TOTAL", F::Contagem}}},
    {FA "AND (FLG_SPN = 'S')", true, {{"lblFA_SPN", "TOTAL", F::Contagem}}},
    // Other care
    {"SELECT COUNT(ID_INTERNACAO) AS TOTAL FROM INTERNACAO WHERE (DT_INTERNA BETWEEN :D1 AND :D2)",
     true,
     {{"lblOUT_INTERNACOES", "TOTAL", F::Contagem}}},
    {SADT "AND (NR_REQUI IS NULL) AND (RX_REQ_NUMERO IS NULL)", true, {{"lblOUT_SADT", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(NPRODUCAO) AS TOTAL FROM PRODUCAO WHERE (DATA BETWEEN :D1 AND :D2)",
     true,
     {{"lblOUT_PRODUCAO", "TOTAL", F::Contagem}}},
    {SADT "AND (NR_REQUI IS NOT NULL)", true, {{"lblOUT_LABORATORIO", "TOTAL", F::Contagem}}},
    {SADT "AND (RX_REQ_NUMERO IS NOT NULL)", true, {{"lblOUT_RX", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(CONTROLE) AS TOTAL FROM VACINA WHERE (DATA BETWEEN :D1 AND :D2) AND (FLG_OK = 'S')",
     true,
     {{"lblOUT_VACINACAO", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(NCOLETIVA) AS TOTAL FROM COLETIVA WHERE (DATA BETWEEN :D1 AND :D2)",
     true,
     {{"lblOUT_COLETIVAS", "TOTAL", F::Contagem}}},
    // Pharmacy and storeroom
    {"SELECT COUNT(NUMERO) AS TOTAL FROM REQUISICAO WHERE ((DATAE BETWEEN :D1 AND :D2) AND (TRANSF IS NULL)) "
     "OR ((DATAS BETWEEN :D1 AND :D2) AND (TRANSF IS NULL))",
     true,
     {{"lblFARMA_REQ", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(NUMERO) AS TOTAL FROM REQUISICAO WHERE (DATAE BETWEEN :D1 AND :D2)  AND (TRANSF IS NULL)",
     true,
     {{"lblFARMA_ENTRADAS", "TOTAL", F::Contagem}}},
    {"SELECT COUNT(NUMERO) AS TOTAL FROM REQUISICAO WHERE (DATAS BETWEEN :D1 AND :D2) AND (TRANSF IS NULL)",
     true,
     {{"lblFARMA_SAIDAS", "TOTAL", F::Contagem}}},
    {"SELECT SUM(I.QUAN1) AS TOTALI, SUM(I.VATO1) AS TOTALV" ITENS_REQ
     "(R.DATAE BETWEEN :D1 AND :D2) AND (R.TRANSF IS NULL)",
     true,
     {{"lblFARMA_IENTRADAS", "TOTALI", F::Inteiro}, {"lblFARMA_VENTRADAS", "TOTALV", F::Decimal}},
     2},
    {"SELECT SUM(I.QUAN2) AS TOTALI, SUM(I.VATO2) AS TOTALV" ITENS_REQ
     "(R.DATAS BETWEEN :D1 AND :D2) AND (R.TRANSF IS NULL)",
     true,
     {{"lblFARMA_ISAIDAS", "TOTALI", F::Inteiro}, {"lblFARMA_VSAIDAS", "TOTALV", F::Decimal}},
     2},
    {"SELECT COUNT(ID) AS TOTAL FROM TRANSFERENCIA WHERE (DATA BETWEEN :D1 AND :D2)",
     true,
     {{"lblFARMA_TRANSF", "TOTAL", F::Contagem}}},
    // Laboratory
    {"SELECT COUNT(NR_REQUI) AS TOTAL FROM EX_REQUISICAO WHERE (DT_REQUER BETWEEN :D1 AND :D2)",
     true,
     {{"lblEX_REQ", "TOTAL", F::Contagem}}},
    {EXAMES ")", true, {{"lblEX_ITENS", "TOTAL", F::Contagem}}},
    {EXAMES ") AND (I.FLAG_SITUACAO = 'P' OR I.FLAG_SITUACAO = 'I')", true, {{"lblEX_PRONTOS", "TOTAL", F::Contagem}}},
    {EXAMES ") AND (I.FLAG_SITUACAO = 'I')", true, {{"lblEX_IMPRESSOS", "TOTAL", F::Contagem}}},
    {EXAMES ") AND (I.FLG_LIBERADO = 'S')", true, {{"lblEX_LIBERADOS", "TOTAL", F::Contagem}}},
    {EXAMES ") AND (I.CD_LAB_EXTERNO IS NOT NULL)", true, {{"lblEX_EXTERNOS", "TOTAL", F::Contagem}}},
};

#undef FA
#undef SADT
#undef EXAMES
#undef ITENS_REQ

// Adding or removing a query stops the build here until this count, which the header also states,
// is changed. Results are sized from the array itself, so a result's index is its entry's
// position.
static_assert(std::size(kIndicadores) == 46);

// Each name here is the nome of one of the "Other care" boxes in the table above.
constexpr const char* kOutros[] = {"lblOUT_INTERNACOES", "lblOUT_SADT",      "lblOUT_PRODUCAO", "lblOUT_LABORATORIO",
                                   "lblOUT_RX",          "lblOUT_VACINACAO", "lblOUT_COLETIVAS"};

// --- workers -------------------------------------------------------------------------------------

/// A few threads shared by every board of the process; each query leases its own attachment.
class Trabalhadores {
public:
    // Each thread runs laco until para. n comes from g_simultaneas at the moment trabalhadores()
    // first runs.
    explicit Trabalhadores(int n) {
        for (int i = 0; i < n; ++i) m_threads.emplace_back([this] { laco(); });
    }
    // Stops and joins the threads when the static instance is destroyed at exit. After
    // EncerraConsultas, the threads are no longer joinable, so this second call only sets the flag
    // again.
    ~Trabalhadores() { para(); }
    /// Drops the queries not started and waits for the running ones; later ones are dropped too.
    void para() {
        {
            // m_parar is set and the queue is emptied under the same lock, so no woken thread can
            // take another task. Running tasks are not interrupted, and the joins below wait for
            // them.
            std::lock_guard lk(m_mx);
            m_parar = true;
            m_fila.clear();
        }
        // notify_all wakes every idle thread, so each one sees m_parar and returns.
        m_cv.notify_all();
        for (auto& t : m_threads)
            if (t.joinable()) t.join();
    }
    void envia(std::function<void()> f) {
        {
            std::lock_guard lk(m_mx);
            // Once para has run, new tasks are dropped and the caller is not told.
            if (m_parar) return;
            m_fila.push_back(std::move(f));
        }
        // A single task needs only one waiting thread.
        m_cv.notify_one();
    }

private:
    void laco() {
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock lk(m_mx);
                // The predicate covers spurious wakeups and a notify sent before this thread began
                // to wait.
                m_cv.wait(lk, [this] { return m_parar || !m_fila.empty(); });
                // Stopping wins over pending work; para has already emptied the queue.
                if (m_parar) return;
                f = std::move(m_fila.front());
                m_fila.pop_front();
            }
            // The task runs outside the lock, so other threads can take tasks and envia is not
            // blocked meanwhile. roda_no_pool catches std::exception itself.
            f();
        }
    }
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_fila;
    bool m_parar = false;
    std::vector<std::thread> m_threads;
};

// g_mx guards the three settings below and the shared boards. Inicia calls falhou and concluida on
// boards while holding it, so the lock order is g_mx first and then an Execucao's own mutex.
std::mutex g_mx;
std::chrono::milliseconds g_compartilhamento{60000};
// Read only when the worker threads are first created; a later define_config does not change their
// number.
int g_simultaneas = 4;
std::map<std::string, std::shared_ptr<Execucao>> g_compartilhados;

// Lets EncerraConsultas skip creating the threads only to stop them.
std::atomic<bool> g_trabalhadores_criados{false};

Trabalhadores& trabalhadores() {
    // This function-local static is built on the first call, in a thread-safe way, with the
    // g_simultaneas value of that moment. Its destructor stops the threads at exit.
    static Trabalhadores t(g_simultaneas);
    g_trabalhadores_criados = true;
    return t;
}

/// Runs one query on an attachment of the pool and gives the attachment back.
void roda_no_pool(const std::shared_ptr<Execucao>& e, size_t i) {
    // After one query of the board fails, the rest do not run. falha with an empty text keeps the
    // first error and only counts this indicator as finished, so concluida still becomes true.
    if (e->falhou()) {
        e->falha(i, {});
        return;
    }
    try {
        // The pool is keyed by the board's text, user and character set, so these queries share
        // attachments with Conexao objects that use the same ones.
        fb::Pool& pool = fb::pool_de(e->texto_conexao(), e->credenciais());
        std::unique_ptr<fb::Attachment> att = pool.lease();
        // If executa throws, give_back is skipped and att destroys the attachment, which detaches
        // it instead of returning it to the pool.
        e->executa(i, *att);
        pool.give_back(std::move(att));
    } catch (const std::exception& ex) {
        // Any std::exception, from the lease or from the query, becomes the board's error if it is
        // the first one.
        e->falha(i, ex.what());
    }
}

}  // namespace

std::span<const Indicador> Indicadores() {
    return kIndicadores;
}

std::span<const char* const> CaixasOutrosAtendimentos() {
    return kOutros;
}

// With hoje as day N: index 1 gives N-6 (seven days including today), 3 gives N-29 (thirty days),
// 5 gives N-365 (366 days with today), 2 gives the first of the month and 4 the first of January.
// Index 0 and any other value give hoje itself.
Date InicioPeriodo(int indice, Date hoje) {
    switch (indice) {
        case 1:
            return Date::from_days(hoje.to_days() - 6);
        case 2:
            return Date{hoje.ano, hoje.mes, 1};
        case 3:
            return Date::from_days(hoje.to_days() - 29);
        case 4:
            return Date{hoje.ano, 1, 1};
        case 5:
            return Date::from_days(hoje.to_days() - 365);
        default:
            return hoje;
    }
}

std::string Formata(const Value& v, Formato f) {
    switch (f) {
        case Formato::Decimal:
            return format_number(v.is_null() ? 0.0 : v.as_double(), 2, false);
        case Formato::Inteiro:
            return format_number(v.is_null() ? 0.0 : v.as_double(), 0, false);
        case Formato::Contagem:
            break;
    }
    const std::string t = v.as_string();
    return t.empty() ? "0" : t;
}

// Becomes true once every indicator has passed through executa or falha. Successes are not counted
// separately.
bool Execucao::Estado::concluida() const {
    return terminados == resultados.size();
}

Execucao::Execucao(std::string texto_conexao, fb::Credenciais cred, Date de, Date ate)
    : m_texto(std::move(texto_conexao)),
      m_cred(std::move(cred)),
      m_de(de),
      m_ate(ate),
      m_inicio(std::chrono::steady_clock::now()) {
    // There is one slot per indicator, in kIndicadores order. Each slot stays pronto = false until
    // its query finishes.
    m_estado.resultados.resize(std::size(kIndicadores));
}

// The copy is taken under the lock, so a session reads a consistent snapshot while the workers
// keep writing.
Execucao::Estado Execucao::estado() const {
    std::lock_guard lk(m_mx);
    return m_estado;
}

bool Execucao::concluida() const {
    std::lock_guard lk(m_mx);
    return m_estado.concluida();
}

bool Execucao::falhou() const {
    std::lock_guard lk(m_mx);
    return m_estado.erro.has_value();
}

void Execucao::executa(size_t i, fb::Attachment& att) {
    // i must be below std::size(kIndicadores); it is not checked.
    const Indicador& ind = kIndicadores[i];
    const auto t0 = std::chrono::steady_clock::now();
    Resultado r;
    // prepare caches statements by text on the attachment, so a pooled attachment reuses the
    // statement the next time the same query runs on it.
    fb::Statement& st = att.prepare(ind.sql);
    // Only period queries carry :D1 and :D2. Binding by name also fills lblFARMA_REQ, where each
    // date marker appears twice.
    if (ind.periodo) {
        Params p;
        p.set("D1", m_de);
        p.set("D2", m_ate);
        st.bind(p);
    }
    // The query runs in the attachment's read-only transaction, which is started there if needed.
    st.execute(att.leitura());
    // Aggregates give one row; if none comes, every box formats a null Value.
    const bool tem = st.fetch();
    for (int c = 0; c < ind.quantas; ++c) {
        Value v;
        if (tem) {
            // Columns are matched by alias, such as TOTALI and TOTALV. When several match, the
            // last one wins; when none match, the box gets a null Value.
            for (size_t k = 0; k < st.colunas().size(); ++k)
                if (st.colunas()[k].nome == ind.caixas[c].coluna) v = st.value(k);
        }
        r.textos[c] = Formata(v, ind.caixas[c].formato);
    }
    // Closing the cursor means the cached statement holds no open result when the attachment goes
    // back to the pool.
    if (tem) st.close_cursor();
    r.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.pronto = true;
    // The result is stored and counted under the lock only after all database work. Readers
    // therefore never see a half-filled Resultado, and an exception above leaves the slot
    // untouched for falha to count.
    std::lock_guard lk(m_mx);
    m_estado.resultados[i] = std::move(r);
    ++m_estado.terminados;
}

void Execucao::falha(size_t /*i*/, const std::string& erro) {
    std::lock_guard lk(m_mx);
    // Only the first error is kept. An empty text, as roda_no_pool passes for skipped queries,
    // becomes the generic message only if no error was set yet.
    if (!m_estado.erro) m_estado.erro = erro.empty() ? std::string("falha na consulta") : erro;
    ++m_estado.terminados;
}

void define_config(std::chrono::milliseconds compartilhamento, int consultas_simultaneas) {
    std::lock_guard lk(g_mx);
    g_compartilhamento = compartilhamento;
    // A zero or negative count keeps the previous value. The sharing time is taken as given, and
    // zero turns sharing off in Inicia.
    if (consultas_simultaneas > 0) g_simultaneas = consultas_simultaneas;
}

std::chrono::milliseconds Compartilhamento() {
    std::lock_guard lk(g_mx);
    return g_compartilhamento;
}

std::shared_ptr<Execucao> Inicia(const std::string& texto_conexao, const fb::Credenciais& cred, Date de, Date ate) {
    // The key uses the effective text, so "localhost:/path" and "/path" share one board when
    // local_embutido turns the first into the second.
    const std::string texto = texto_conexao_efetivo(texto_conexao);
    // The key is the text, a newline, the formatted start date, a newline and the formatted end
    // date. Two sessions share a board only when all three match.
    const std::string chave = texto + '\n' + format_date(de) + '\n' + format_date(ate);
    std::shared_ptr<Execucao> e;
    {
        std::lock_guard lk(g_mx);
        const auto agora = std::chrono::steady_clock::now();
        // Finished boards older than the sharing time are dropped; a failed one is never shared.
        std::erase_if(g_compartilhados, [&](const auto& kv) {
            const auto& x = kv.second;
            return x->falhou() || (x->concluida() && agora - x->inicio() > g_compartilhamento);
        });
        // With a sharing time of zero, nothing is looked up or stored, so every call starts its
        // own board.
        if (g_compartilhamento.count() > 0) {
            // A running or recent board is returned as it is, and no query is sent again.
            if (auto it = g_compartilhados.find(chave); it != g_compartilhados.end()) return it->second;
        }
        // g_compartilhados also holds a shared_ptr, so a shared board outlives the session that
        // started it until it is erased above.
        e = std::make_shared<Execucao>(texto, cred, de, ate);
        if (g_compartilhamento.count() > 0) g_compartilhados[chave] = e;
    }
    // The tasks are sent after g_mx is released, so sending all 46 never holds up other sessions'
    // lookups.
    Trabalhadores& t = trabalhadores();
    // Each task holds its own copy of the shared_ptr, which keeps the Execucao alive until the
    // task runs even if every session drops it.
    for (size_t i = 0; i < std::size(kIndicadores); ++i) t.envia([e, i] { roda_no_pool(e, i); });
    return e;
}

std::shared_ptr<Execucao> ExecutaSequencial(fb::Attachment& att, Date de, Date ate) {
    // Runs on the caller's thread and attachment, without pool, workers or sharing. An exception
    // from any query leaves this function.
    auto e = std::make_shared<Execucao>(att.texto_conexao(), fb::Credenciais{}, de, ate);
    for (size_t i = 0; i < std::size(kIndicadores); ++i) e->executa(i, att);
    return e;
}

void EncerraConsultas() {
    // After this call, envia drops every new task.
    if (g_trabalhadores_criados) trabalhadores().para();
}

// Boards still running are kept alive by their tasks' references and finish anyway.
void EsqueceCompartilhados() {
    std::lock_guard lk(g_mx);
    g_compartilhados.clear();
}

}  // namespace ondaria::painel
