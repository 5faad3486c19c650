#pragma once
// The public dashboard's indicators: their queries, and how a board is computed. A refresh runs
// its queries concurrently, each on an attachment leased from the database's pool, and its
// result is shared by every session asking for the same period within a short time, so many
// open boards cost about as much as one.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/fb.hpp"
#include "data/valor.hpp"

namespace ondaria::painel {

/// How a value is shown: a count as the database gives it, a whole number ("0"), or two decimals
/// without thousands separator ("0.00").
enum class Formato { Contagem, Inteiro, Decimal };

/// One box of the board and the result column it shows.
struct Caixa {
    const char* nome;  // the box's control name, e.g. "lblUNID_QTD"
    const char* coluna;
    Formato formato;
};

/// One query of the board; period queries bind :D1 and :D2. Most fill one box; the pharmacy
/// item totals fill two.
struct Indicador {
    const char* sql;
    bool periodo;
    Caixa caixas[2];
    int quantas = 1;
};

/// The 46 queries, in the order the board computes them.
std::span<const Indicador> Indicadores();
/// The boxes whose sum is "Cadastradas" of OUTROS ATENDIMENTOS (lblOUT_GERAL).
std::span<const char* const> CaixasOutrosAtendimentos();

/// The start of a period choice (0 "Hoje" .. 5 "Ultimos 365 dias") for the day hoje.
Date InicioPeriodo(int indice, Date hoje);

/// The text a box shows for a value.
std::string Formata(const Value& v, Formato f);

/// What one query gave: its boxes' texts and the time it took.
struct Resultado {
    bool pronto = false;
    std::string textos[2];
    double segundos = 0;
};

/// One computation of the board for a period. Filled by the workers as queries finish; read by
/// the sessions through copies.
class Execucao {
public:
    Execucao(std::string texto_conexao, fb::Credenciais cred, Date de, Date ate);

    struct Estado {
        std::vector<Resultado> resultados;  // per indicator, in Indicadores() order
        size_t terminados = 0;
        /// The first failure's text (the others stop being started).
        std::optional<std::string> erro;
        bool concluida() const;
    };
    /// A copy of what is known now.
    Estado estado() const;
    bool concluida() const;
    bool falhou() const;
    std::chrono::steady_clock::time_point inicio() const { return m_inicio; }

    const std::string& texto_conexao() const { return m_texto; }
    const fb::Credenciais& credenciais() const { return m_cred; }
    Date de() const { return m_de; }
    Date ate() const { return m_ate; }

    /// Runs indicator i on the attachment and records its result (or the failure).
    void executa(size_t i, fb::Attachment& att);
    /// Records a failure that happened before a query could run (no attachment).
    void falha(size_t i, const std::string& erro);

private:
    std::string m_texto;
    fb::Credenciais m_cred;
    Date m_de, m_ate;
    std::chrono::steady_clock::time_point m_inicio;
    mutable std::mutex m_mx;
    Estado m_estado;
};

/// Settings: how long a finished board is shared (0: never), and how many queries run at once
/// in the process.
void define_config(std::chrono::milliseconds compartilhamento, int consultas_simultaneas);
/// How long a result read for everyone (a board, the product list) is shared.
std::chrono::milliseconds Compartilhamento();

/// The board of a period: a running or recent computation of the same database and period when
/// there is one, otherwise a new one whose queries start on the workers at once.
std::shared_ptr<Execucao> Inicia(const std::string& texto_conexao, const fb::Credenciais& cred, Date de, Date ate);

/// Runs every query of the board one after the other on one attachment (the board as it once
/// was computed; for measurements).
std::shared_ptr<Execucao> ExecutaSequencial(fb::Attachment& att, Date de, Date ate);

/// Stops the workers at the program's end: queries not started are dropped, running ones
/// finish (and give their attachments back) before it returns.
void EncerraConsultas();

/// Forgets the shared boards (tests).
void EsqueceCompartilhados();

}  // namespace ondaria::painel
