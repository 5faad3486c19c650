#pragma once
// The guessing limit: checks of what only a citizen should know (the identification, the web
// keys of lab requests and referral guides, the protocols of signed documents) that fail too
// often are refused for a while, so that a known card number cannot be walked to its birth date
// and confirmation datum, nor the protocols walked to other people's documents. Failures are
// counted per session, per client address and per key (the card number, the web key); they live
// in memory only.
//
// A screen uses three calls around each check:
//
//     if (!TentativaPermitida(sessao(), cns)) return;      // refused: the message is shown
//     if (!confere(...)) { TentativaFalhou(sessao(), cns); ... return; }
//     TentativaConfirmada(sessao());

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "data/u_configuracao.hpp"
#include "http/enderecos.hpp"  // endereco_contado: failures are counted per /64, as sessions are

namespace ondaria {

class Sessao;

/// What one session has failed; kept with the session.
struct TentativasSessao {
    int falhas = 0;
    std::chrono::steady_clock::time_point bloqueada_ate{};
};

class LimiteTentativas {
public:
    using Relogio = std::chrono::steady_clock::time_point (*)();
    explicit LimiteTentativas(ConfigLimiteTentativas config = {}, Relogio relogio = &std::chrono::steady_clock::now);

    /// The process's limit, used by every screen.
    static LimiteTentativas& global();
    void configura(const ConfigLimiteTentativas& config);
    ConfigLimiteTentativas config() const;

    /// True when a check of this session, from this address, against this key may run now.
    bool permite(const TentativasSessao& sessao, const std::string& endereco, const std::string& chave) const;
    /// Counts a failed check for the session, the address and the key.
    void falhou(TentativasSessao& sessao, const std::string& endereco, const std::string& chave);
    /// A check that passed clears the session's count; the address and key counts stay.
    void confirmou(TentativasSessao& sessao) const;
    /// The message of a refused check.
    std::string mensagem() const;
    /// How many addresses and keys are remembered.
    size_t lembrados() const;
    /// Forgets every address and key count.
    void esquece();

private:
    struct Contagem {
        std::deque<std::chrono::steady_clock::time_point> falhas;  // the latest, at most the limit
        std::chrono::steady_clock::time_point bloqueada_ate{};
    };
    using Mapa = std::unordered_map<std::string, Contagem>;
    bool bloqueado(const Mapa& m, const std::string& chave, std::chrono::steady_clock::time_point agora) const;
    void conta(Mapa& m, const std::string& chave, int limite, std::chrono::steady_clock::time_point agora);
    void varre(std::chrono::steady_clock::time_point agora);

    mutable std::mutex m_mutex;
    ConfigLimiteTentativas m_config;
    Relogio m_relogio;
    Mapa m_enderecos, m_chaves;
    uint64_t m_falhas_desde_varredura = 0;
};

// For screens: the session's count, the session's client address and the process's limit.

/// True when the session may check a key now; otherwise shows the refusal and gives false.
bool TentativaPermitida(Sessao& sessao, const std::string& chave);
/// Counts a failed check of the key.
void TentativaFalhou(Sessao& sessao, const std::string& chave);
/// A check passed: the session's count starts again.
void TentativaConfirmada(Sessao& sessao);

}  // namespace ondaria
