#pragma once
// The guessing limit: checks of what only a citizen should know (the identification, the web
// keys of lab requests and referral guides, the protocols of signed documents) that fail too
// often are refused for a while, so that a known card number cannot be walked to its birth date
// and confirmation datum, nor the protocols walked to other people's documents. The refusals fall
// on the guesser, never on the key's owner: failures are counted per session, per client address
// (an IPv6 client by its /64 network) and per key and client; a key that fails from many clients
// only slows down (each check against it waits a little longer, at most a few seconds), so that
// its owner typing the right data still gets in. An address close to its limit waits the same
// way before it is refused. Everything lives in memory only.
//
// A check reserves its attempt before it runs, so that checks fired together cannot all pass a
// limit that only counts finished ones. A screen uses three calls around each check:
//
//     if (!TentativaPermitida(sessao(), cns)) return;      // refused: the message is shown
//     if (!confere(...)) { TentativaFalhou(sessao(), cns); ... return; }
//     TentativaConfirmada(sessao());
//
// A reservation that neither fails nor passes (the check stopped for another reason) is let go at
// the end of the request.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/u_configuracao.hpp"
#include "http/enderecos.hpp"  // endereco_contado: failures are counted per /64, as sessions are

namespace ondaria {

class Sessao;

/// What one session has failed, and the check it has under way; kept with the session.
struct TentativasSessao {
    int falhas = 0;
    std::chrono::steady_clock::time_point bloqueada_ate{};
    struct Reserva {
        std::string endereco;  // as counted
        std::string chave;
        std::chrono::steady_clock::time_point quando{};
    };
    std::optional<Reserva> reserva;
    bool liberada_no_fim = false;  // the end-of-request hook is in place
};

/// The answer to a reservation: the check runs (after the wait), is refused (a limit is reached),
/// or is turned away for now, uncounted (it would wait too long).
struct VezTentativa {
    enum Decisao { Permitida, Recusada, Adiada } decisao = Permitida;
    std::chrono::milliseconds espera{0};
};

class LimiteTentativas {
public:
    using Instante = std::chrono::steady_clock::time_point;
    using Relogio = Instante (*)();
    using Dorme = void (*)(std::chrono::milliseconds);
    explicit LimiteTentativas(ConfigLimiteTentativas config = {}, Relogio relogio = &std::chrono::steady_clock::now,
                              Dorme dorme = nullptr);

    /// The process's limit, used by every screen.
    static LimiteTentativas& global();
    void configura(const ConfigLimiteTentativas& config);
    ConfigLimiteTentativas config() const;
    /// The clock and the wait (tests give their own; nullptr: the real ones).
    void define_relogio(Relogio relogio, Dorme dorme);

    /// Reserves a check of this session, from this address, against this key: the check counts
    /// against the limits from now on, until it fails, passes or is let go. An earlier
    /// reservation of the session still open is let go first.
    VezTentativa reserva(TentativasSessao& sessao, const std::string& endereco, const std::string& chave);
    /// Waits before a check; false (and no wait) when too many checks are already waiting.
    bool aguarda(std::chrono::milliseconds espera);
    /// Lets go of the session's open reservation, counting nothing.
    void libera(TentativasSessao& sessao);
    /// Counts a failed check for the session, the address, the key and the key from that address.
    void falhou(TentativasSessao& sessao, const std::string& endereco, const std::string& chave);
    /// A check that passed clears the session's count; the address and key counts stay.
    void confirmou(TentativasSessao& sessao);

    /// True when a check of this session, from this address, against this key would not be
    /// refused now (waits aside).
    bool permite(const TentativasSessao& sessao, const std::string& endereco, const std::string& chave) const;
    /// The wait a check against this key from this address would have now.
    std::chrono::milliseconds espera(const std::string& endereco, const std::string& chave) const;
    /// The message of a refused check.
    std::string mensagem() const;
    /// How many addresses and keys are remembered.
    size_t lembrados() const;
    /// Forgets every address and key count.
    void esquece();

private:
    struct Contagem {
        std::deque<Instante> falhas;      // the latest within the window
        std::vector<Instante> pendentes;  // reserved checks under way
        Instante bloqueada_ate{};
    };
    struct ContagemChave {
        Contagem propria;                                    // every client's failures: they only slow the key down
        Instante proxima{};                                  // when the next check against the key may start
        std::unordered_map<std::string, Contagem> clientes;  // per counted address: refusals
    };
    void limpa(Contagem& c, Instante agora) const;
    size_t vivas(const Contagem& c, Instante agora) const;
    bool cheia(const Contagem& c, int limite, Instante agora) const;
    void conta(Contagem& c, int limite, Instante agora);
    std::chrono::milliseconds atraso(long long falhas) const;
    std::chrono::milliseconds espera_endereco(const Contagem* a, Instante agora) const;
    void solta(TentativasSessao& sessao);
    void varre(Instante agora);

    mutable std::mutex m_mutex;
    ConfigLimiteTentativas m_config;
    Relogio m_relogio;
    Dorme m_dorme;
    std::atomic<int> m_esperando{0};
    std::unordered_map<std::string, Contagem> m_enderecos;
    std::unordered_map<std::string, ContagemChave> m_chaves;
    uint64_t m_falhas_desde_varredura = 0;
};

/// The message of a check turned away for now.
inline constexpr const char* kTentativaAdiada =
    "Há muitas verificações em andamento. Aguarde alguns segundos e tente novamente.";

// For screens: the session's count, the session's client address and the process's limit.

/// Reserves a check of the key and waits as the limit says; true when it may run now, otherwise
/// shows the refusal and gives false.
bool TentativaPermitida(Sessao& sessao, const std::string& chave);
/// Counts a failed check of the key.
void TentativaFalhou(Sessao& sessao, const std::string& chave);
/// A check passed: the session's count starts again.
void TentativaConfirmada(Sessao& sessao);

}  // namespace ondaria
