/*
 * Keeps, in memory and under one mutex, the failures of checks per session (held in the session's
 * TentativasSessao), per counted client address and per key, where each key has its own failures
 * plus a count per address that failed it. Each check goes through reserva first, which adds a
 * pending entry so checks running together count against the limits, and then through falhou,
 * confirmou or libera, which all let that entry go through solta. Refusals come from the session,
 * address and key-from-address counts reaching their limits. A key's own failures never refuse;
 * they only push back when its next check may start, with a doubling wait. TentativaPermitida,
 * TentativaFalhou and TentativaConfirmada tie these calls to a session and to the process's single
 * instance.
 */
#include "sessao/u_limite_tentativas.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"

namespace ondaria {

namespace {

using Instante = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;

// Remembered entries are swept of stale ones every so many failures, and at once beyond this
// many, so that a flood of addresses or keys cannot grow the maps without bound.
constexpr uint64_t kVarreACada = 1024;
// Counts addresses plus keys; the per-address counts kept inside a key are not part of this total.
constexpr size_t kMaximoLembrados = 100000;
// A reservation never resolved (its request ended some other way) stops counting after this.
constexpr auto kValidadeReserva = std::chrono::minutes(1);
// A key's own failures only set its wait, which stops growing long before this many.
constexpr size_t kFalhasDaChave = 64;

// The default wait: it blocks the calling thread for the whole time.
void dorme_de_verdade(milliseconds espera) {
    std::this_thread::sleep_for(espera);
}

}  // namespace

// A null clock or sleep falls back to the steady clock and the real sleep, so m_relogio and
// m_dorme are never null.
LimiteTentativas::LimiteTentativas(ConfigLimiteTentativas config, Relogio relogio, Dorme dorme)
    : m_config(config),
      m_relogio(relogio ? relogio : &std::chrono::steady_clock::now),
      m_dorme(dorme ? dorme : &dorme_de_verdade) {}

LimiteTentativas& LimiteTentativas::global() {
    // Built on first use with the default config; configura replaces that config later.
    static LimiteTentativas limite;
    return limite;
}

void LimiteTentativas::configura(const ConfigLimiteTentativas& config) {
    std::lock_guard lk(m_mutex);
    m_config = config;
}

ConfigLimiteTentativas LimiteTentativas::config() const {
    std::lock_guard lk(m_mutex);
    return m_config;
}

void LimiteTentativas::define_relogio(Relogio relogio, Dorme dorme) {
    std::lock_guard lk(m_mutex);
    m_relogio = relogio ? relogio : &std::chrono::steady_clock::now;
    m_dorme = dorme ? dorme : &dorme_de_verdade;
}

// Failures are pushed in clock order, so the oldest is at the front and popping stops at the first
// one still inside the window. Pending entries older than kValidadeReserva are dropped wherever
// they sit.
void LimiteTentativas::limpa(Contagem& c, Instante agora) const {
    while (!c.falhas.empty() && agora - c.falhas.front() >= m_config.janela) c.falhas.pop_front();
    std::erase_if(c.pendentes, [&](Instante p) { return agora - p >= kValidadeReserva; });
}

// Counts without removing anything, so const callers such as permite can use it.
size_t LimiteTentativas::vivas(const Contagem& c, Instante agora) const {
    const auto na_janela =
        std::count_if(c.falhas.begin(), c.falhas.end(), [&](Instante f) { return agora - f < m_config.janela; });
    const auto em_curso =
        std::count_if(c.pendentes.begin(), c.pendentes.end(), [&](Instante p) { return agora - p < kValidadeReserva; });
    return static_cast<size_t>(na_janela + em_curso);
}

// Refused: blocked, or the failures in the window and the checks under way already fill the limit.
bool LimiteTentativas::cheia(const Contagem& c, int limite, Instante agora) const {
    // A limit of zero or less turns the count off, but an active block still refuses.
    return c.bloqueada_ate > agora || (limite > 0 && vivas(c, agora) >= static_cast<size_t>(limite));
}

// On reaching the limit the count is blocked for the configured time and its failures cleared, so
// after the block it starts again from zero. With a limit of 3, the third failure inside the
// window sets the block.
void LimiteTentativas::conta(Contagem& c, int limite, Instante agora) {
    limpa(c, agora);
    c.falhas.push_back(agora);
    if (limite > 0 && c.falhas.size() >= static_cast<size_t>(limite)) {
        c.bloqueada_ate = agora + m_config.bloqueio;
        c.falhas.clear();
    }
}

// No wait for no failure; then the base wait, doubling with each further failure, up to the most.
milliseconds LimiteTentativas::atraso(long long falhas) const {
    // Example with a base of 500 ms and a maximum of 4000 ms: 1 failure gives 500, 2 give 1000, 3
    // give 2000, 4 and more give 4000. The loop stops once the maximum is reached, so a large
    // count cannot make the doubling overflow.
    if (falhas <= 0 || m_config.espera_por_falha.count() <= 0) return milliseconds(0);
    milliseconds e = m_config.espera_por_falha;
    for (long long i = 1; i < falhas && e < m_config.espera_maxima; ++i) e *= 2;
    return std::min(e, m_config.espera_maxima);
}

// An address waits once half its limit has failed, before it is refused at the limit.
milliseconds LimiteTentativas::espera_endereco(const Contagem* a, Instante agora) const {
    if (!a || m_config.por_endereco <= 0) return milliseconds(0);
    const auto falhas =
        std::count_if(a->falhas.begin(), a->falhas.end(), [&](Instante f) { return agora - f < m_config.janela; });
    // With por_endereco 20, nine failures give atraso(0), so no wait; ten give atraso(1), the base
    // wait; eleven give double that. Pending checks are not counted here.
    return atraso(static_cast<long long>(falhas) - m_config.por_endereco / 2 + 1);
}

// The caller holds the mutex. The reservation is moved out and cleared first. Then one pending
// entry stamped with its time is removed from the address count and from the key-from-address
// count. The key's own failures and its next start time are left alone.
void LimiteTentativas::solta(TentativasSessao& sessao) {
    if (!sessao.reserva) return;
    const TentativasSessao::Reserva r = std::move(*sessao.reserva);
    sessao.reserva.reset();
    const auto tira = [&r](Contagem& c) {
        if (auto it = std::find(c.pendentes.begin(), c.pendentes.end(), r.quando); it != c.pendentes.end())
            c.pendentes.erase(it);
    };
    if (auto a = m_enderecos.find(r.endereco); a != m_enderecos.end()) tira(a->second);
    if (auto k = m_chaves.find(r.chave); k != m_chaves.end())
        if (auto c = k->second.clientes.find(r.endereco); c != k->second.clientes.end()) tira(c->second);
}

VezTentativa LimiteTentativas::reserva(TentativasSessao& sessao, const std::string& endereco,
                                       const std::string& chave) {
    std::lock_guard lk(m_mutex);
    const Instante agora = m_relogio();
    // A session therefore holds at most one open reservation at a time.
    solta(sessao);
    if (sessao.bloqueada_ate > agora) return {VezTentativa::Recusada};
    const std::string cliente = endereco_contado(endereco);
    const bool conta_endereco = m_config.por_endereco > 0 && !cliente.empty();
    const bool conta_chave = m_config.por_chave > 0 && !chave.empty();

    Contagem* a = nullptr;
    if (conta_endereco)
        if (auto it = m_enderecos.find(cliente); it != m_enderecos.end()) a = &it->second;
    // Looked up with find, not operator[], so a refused check or a first check creates no entry.
    if (a && cheia(*a, m_config.por_endereco, agora)) return {VezTentativa::Recusada};
    ContagemChave* k = nullptr;
    if (conta_chave)
        if (auto it = m_chaves.find(chave); it != m_chaves.end()) k = &it->second;
    if (k && !cliente.empty())
        if (auto c = k->clientes.find(cliente); c != k->clientes.end() && cheia(c->second, m_config.por_chave, agora))
            return {VezTentativa::Recusada};

    // Checks against a key that has failed take turns, each its wait after the one before.
    Instante inicio = agora;
    // The key's turn starts at whichever is later: now, or the time its previous check set.
    if (k) {
        limpa(k->propria, agora);
        inicio = std::max(agora, k->proxima);
    }
    const milliseconds espera =
        std::max(std::chrono::duration_cast<milliseconds>(inicio - agora), espera_endereco(a, agora));
    // Returned before anything is recorded, so a check turned away this way counts nothing.
    if (espera > m_config.espera_maxima) return {VezTentativa::Adiada};

    // The check counts from now on.
    if (conta_endereco) m_enderecos[cliente].pendentes.push_back(agora);
    if (conta_chave) {
        ContagemChave& kk = m_chaves[chave];
        // Example: proxima is already past, the key has 2 failures of its own and the base wait is
        // 500 ms. Then inicio is now, and the next check may start 1000 ms from now.
        kk.proxima = inicio + atraso(static_cast<long long>(kk.propria.falhas.size()));
        if (!cliente.empty()) kk.clientes[cliente].pendentes.push_back(agora);
    }
    // The time stored here is the pending value that solta later looks for.
    sessao.reserva = TentativasSessao::Reserva{cliente, chave, agora};
    return {VezTentativa::Permitida, espera};
}

bool LimiteTentativas::aguarda(milliseconds espera) {
    if (espera.count() <= 0) return true;
    Dorme dorme;
    int maximo;
    {
        std::lock_guard lk(m_mutex);
        dorme = m_dorme;
        maximo = m_config.esperas_simultaneas;
    }
    // fetch_add returns the count before this call. If that many are already waiting, the
    // increment is undone and the call refuses. A limit of zero or less refuses every wait.
    if (m_esperando.fetch_add(1) >= maximo) {
        m_esperando.fetch_sub(1);
        return false;
    }
    dorme(std::min(espera, config().espera_maxima));
    m_esperando.fetch_sub(1);
    return true;
}

void LimiteTentativas::libera(TentativasSessao& sessao) {
    std::lock_guard lk(m_mutex);
    solta(sessao);
}

void LimiteTentativas::falhou(TentativasSessao& sessao, const std::string& endereco, const std::string& chave) {
    std::lock_guard lk(m_mutex);
    const Instante agora = m_relogio();
    solta(sessao);
    // After por_sessao failures the session is blocked and its count starts again from zero.
    if (m_config.por_sessao > 0 && ++sessao.falhas >= m_config.por_sessao) {
        sessao.bloqueada_ate = agora + m_config.bloqueio;
        sessao.falhas = 0;
    }
    const std::string cliente = endereco_contado(endereco);
    if (m_config.por_endereco > 0 && !cliente.empty()) conta(m_enderecos[cliente], m_config.por_endereco, agora);
    if (m_config.por_chave > 0 && !chave.empty()) {
        ContagemChave& k = m_chaves[chave];
        // The key itself is never refused: its failures only lengthen the wait of its checks.
        limpa(k.propria, agora);
        k.propria.falhas.push_back(agora);
        // At most kFalhasDaChave of the key's own failures are kept. Beyond that, atraso has long
        // since reached its maximum.
        if (k.propria.falhas.size() > kFalhasDaChave) k.propria.falhas.pop_front();
        // The next check waits from this failure too (the wait before it, doubled).
        k.proxima = std::max(k.proxima, agora + atraso(static_cast<long long>(k.propria.falhas.size()) - 1));
        // From the clients that failed it, the key is refused at the limit.
        if (!cliente.empty()) conta(k.clientes[cliente], m_config.por_chave, agora);
    }
    // Only falhou triggers a sweep. It runs every kVarreACada failures, or at once when more than
    // kMaximoLembrados addresses and keys are remembered.
    if (++m_falhas_desde_varredura >= kVarreACada || m_enderecos.size() + m_chaves.size() > kMaximoLembrados)
        varre(agora);
}

void LimiteTentativas::confirmou(TentativasSessao& sessao) {
    std::lock_guard lk(m_mutex);
    solta(sessao);
    sessao.falhas = 0;
}

// Uses vivas, not limpa, so nothing is changed. An address or key with no entry never refuses.
bool LimiteTentativas::permite(const TentativasSessao& sessao, const std::string& endereco,
                               const std::string& chave) const {
    std::lock_guard lk(m_mutex);
    const Instante agora = m_relogio();
    if (sessao.bloqueada_ate > agora) return false;
    const std::string cliente = endereco_contado(endereco);
    if (auto a = m_enderecos.find(cliente); a != m_enderecos.end() && cheia(a->second, m_config.por_endereco, agora))
        return false;
    if (auto k = m_chaves.find(chave); k != m_chaves.end())
        if (auto c = k->second.clientes.find(cliente);
            c != k->second.clientes.end() && cheia(c->second, m_config.por_chave, agora))
            return false;
    return true;
}

// Gives the same wait reserva would, but reserves nothing.
milliseconds LimiteTentativas::espera(const std::string& endereco, const std::string& chave) const {
    std::lock_guard lk(m_mutex);
    const Instante agora = m_relogio();
    milliseconds e(0);
    if (auto k = m_chaves.find(chave); k != m_chaves.end() && k->second.proxima > agora)
        e = std::chrono::duration_cast<milliseconds>(k->second.proxima - agora);
    const auto a = m_enderecos.find(endereco_contado(endereco));
    return std::max(e, espera_endereco(a == m_enderecos.end() ? nullptr : &a->second, agora));
}

void LimiteTentativas::varre(Instante agora) {
    // An entry is stale once it has no block in force, no failure inside the window and no pending
    // check.
    const auto velha = [&](Contagem& c) {
        limpa(c, agora);
        return c.bloqueada_ate <= agora && c.falhas.empty() && c.pendentes.empty();
    };
    for (auto it = m_enderecos.begin(); it != m_enderecos.end();)
        it = velha(it->second) ? m_enderecos.erase(it) : std::next(it);
    for (auto it = m_chaves.begin(); it != m_chaves.end();) {
        ContagemChave& k = it->second;
        for (auto c = k.clientes.begin(); c != k.clientes.end();)
            c = velha(c->second) ? k.clientes.erase(c) : std::next(c);
        // A key is dropped only when its own count is stale, its next start time has passed and no
        // address count is left inside it.
        const bool vazia = velha(k.propria) && k.proxima <= agora && k.clientes.empty();
        it = vazia ? m_chaves.erase(it) : std::next(it);
    }
    m_falhas_desde_varredura = 0;
}

std::string LimiteTentativas::mensagem() const {
    // Whole minutes only, rounded down: a block of 90 seconds reads "1 minuto".
    const auto minutos = std::chrono::duration_cast<std::chrono::minutes>(config().bloqueio).count();
    return "Foram feitas muitas tentativas sem sucesso. Por segurança, aguarde " + std::to_string(minutos) +
           (minutos == 1 ? " minuto" : " minutos") + " antes de tentar novamente.";
}

size_t LimiteTentativas::lembrados() const {
    std::lock_guard lk(m_mutex);
    return m_enderecos.size() + m_chaves.size();
}

void LimiteTentativas::esquece() {
    std::lock_guard lk(m_mutex);
    m_enderecos.clear();
    m_chaves.clear();
}

bool TentativaPermitida(Sessao& sessao, const std::string& chave) {
    LimiteTentativas& limite = LimiteTentativas::global();
    TentativasSessao& t = sessao.instancia<TentativasSessao>();
    // A check stopped before it failed or passed lets its reservation go with its request.
    if (!t.liberada_no_fim) {
        sessao.ao_fim_requisicao([&limite, &t] { limite.libera(t); }, &t);
        t.liberada_no_fim = true;
    }
    const VezTentativa vez = limite.reserva(t, sessao.endereco_cliente(), chave);
    if (vez.decisao == VezTentativa::Recusada) {
        Mensagem(limite.mensagem(), mtAlerta);
        return false;
    }
    // Only an allowed check whose wait succeeded runs. Its reservation stays open until
    // TentativaFalhou, TentativaConfirmada or the end of the request.
    if (vez.decisao == VezTentativa::Permitida && limite.aguarda(vez.espera)) return true;
    // A check turned away for now, or one whose wait was refused, gives its reservation back, so
    // it counts nothing.
    limite.libera(t);
    Mensagem(kTentativaAdiada, mtAlerta);
    return false;
}

void TentativaFalhou(Sessao& sessao, const std::string& chave) {
    LimiteTentativas::global().falhou(sessao.instancia<TentativasSessao>(), sessao.endereco_cliente(), chave);
}

void TentativaConfirmada(Sessao& sessao) {
    LimiteTentativas::global().confirmou(sessao.instancia<TentativasSessao>());
}

}  // namespace ondaria
