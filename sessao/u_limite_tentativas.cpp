#include "sessao/u_limite_tentativas.hpp"

#include <algorithm>

#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"

namespace ondaria {

namespace {

using Instante = std::chrono::steady_clock::time_point;

// Remembered entries are swept of stale ones every so many failures, and at once beyond this
// many, so that a flood of addresses or keys cannot grow the maps without bound.
constexpr uint64_t kVarreACada = 1024;
constexpr size_t kMaximoLembrados = 100000;

}  // namespace

LimiteTentativas::LimiteTentativas(ConfigLimiteTentativas config, Relogio relogio)
    : m_config(config), m_relogio(relogio) {}

LimiteTentativas& LimiteTentativas::global() {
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

bool LimiteTentativas::bloqueado(const Mapa& m, const std::string& chave, Instante agora) const {
    const auto it = m.find(chave);
    return it != m.end() && it->second.bloqueada_ate > agora;
}

bool LimiteTentativas::permite(const TentativasSessao& sessao, const std::string& endereco,
                               const std::string& chave) const {
    const Instante agora = m_relogio();
    if (sessao.bloqueada_ate > agora) return false;
    std::lock_guard lk(m_mutex);
    return !bloqueado(m_enderecos, endereco_contado(endereco), agora) && !bloqueado(m_chaves, chave, agora);
}

void LimiteTentativas::conta(Mapa& m, const std::string& chave, int limite, Instante agora) {
    if (limite <= 0) return;
    Contagem& c = m[chave];
    while (!c.falhas.empty() && agora - c.falhas.front() >= m_config.janela) c.falhas.pop_front();
    c.falhas.push_back(agora);
    if (c.falhas.size() >= static_cast<size_t>(limite)) {
        c.bloqueada_ate = agora + m_config.bloqueio;
        c.falhas.clear();
    }
}

void LimiteTentativas::varre(Instante agora) {
    for (Mapa* m : {&m_enderecos, &m_chaves})
        std::erase_if(*m, [&](const auto& par) {
            const Contagem& c = par.second;
            return c.bloqueada_ate <= agora && (c.falhas.empty() || agora - c.falhas.back() >= m_config.janela);
        });
    m_falhas_desde_varredura = 0;
}

void LimiteTentativas::falhou(TentativasSessao& sessao, const std::string& endereco, const std::string& chave) {
    const Instante agora = m_relogio();
    std::lock_guard lk(m_mutex);
    if (m_config.por_sessao > 0 && ++sessao.falhas >= m_config.por_sessao) {
        sessao.bloqueada_ate = agora + m_config.bloqueio;
        sessao.falhas = 0;
    }
    if (!endereco.empty()) conta(m_enderecos, endereco_contado(endereco), m_config.por_endereco, agora);
    if (!chave.empty()) conta(m_chaves, chave, m_config.por_chave, agora);
    if (++m_falhas_desde_varredura >= kVarreACada || m_enderecos.size() + m_chaves.size() > kMaximoLembrados)
        varre(agora);
}

void LimiteTentativas::confirmou(TentativasSessao& sessao) const {
    std::lock_guard lk(m_mutex);
    sessao.falhas = 0;
}

std::string LimiteTentativas::mensagem() const {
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
    if (limite.permite(sessao.instancia<TentativasSessao>(), sessao.endereco_cliente(), chave)) return true;
    Mensagem(limite.mensagem(), mtAlerta);
    return false;
}

void TentativaFalhou(Sessao& sessao, const std::string& chave) {
    LimiteTentativas::global().falhou(sessao.instancia<TentativasSessao>(), sessao.endereco_cliente(), chave);
}

void TentativaConfirmada(Sessao& sessao) {
    LimiteTentativas::global().confirmou(sessao.instancia<TentativasSessao>());
}

}  // namespace ondaria
