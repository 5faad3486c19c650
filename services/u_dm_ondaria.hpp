#pragma once
// The session data module of the citizen module: the citizen identified in this session, the
// installation's module switches, and the write paths of appointments and attendance sheets.

#include <chrono>
#include <optional>
#include <string>

#include "data/u_dm.hpp"
#include "data/u_globais.hpp"

namespace ondaria {

class Sessao;
/// How many times the day's vacancy check takes the day's locks again after a lock conflict.
inline constexpr int kMaxTentativasVagas = 20;

/// The refusal of an appointment whose day has no place left.
inline constexpr const char* kVagasEsgotadas =
    "Foram esgotadas as vagas para o dia selecionado!\r\rA operação será cancelada!";
/// The refusal of an appointment that no schedule block holds.
inline constexpr const char* kSemVagaNoHorario = "Não existe vaga disponível para este dia!";
/// The refusal of an appointment whose day's places could not be counted.
inline constexpr const char* kVagasNaoConferidas =
    "Não foi possível conferir as vagas do dia selecionado!\r\rA operação será cancelada!";
/// The refusal of an appointment whose save waited too long for a row that another program holds
/// (the day's schedule, open at a desk, say).
inline constexpr const char* kAgendaEmUso =
    "A agenda do dia selecionado está em uso em outro atendimento!\r\rTente novamente em alguns instantes.";
/// How long a booking's save waits for a row another transaction holds before it gives up. Well
/// under the time a request may take, so that the citizen always hears how the save ended.
inline constexpr std::chrono::seconds kEsperaTravasAgendamento{8};

class TdmOndaria {
public:
    TdmOndaria(Tdm& dm, TGlobaisSessao& globais);
    /// The session's instance, over the session's principal data module, with the switches the
    /// session's launch read (made on first use, not at the launch).
    explicit TdmOndaria(Sessao& sessao);
    TdmOndaria(const TdmOndaria&) = delete;
    TdmOndaria& operator=(const TdmOndaria&) = delete;

    Tdm& dm;
    TGlobaisSessao& globais;

    /// Register number of the citizen identified in this session; empty: nobody.
    std::string Matricula;

    /// The installation's module switches (DADOSMUNICIPIOS, only an exact "S" is on).
    bool vUsarDashboard = false;
    bool vUsarEstoque = false;
    bool VUsarAutenticaAss = false;
    bool vDetalharEstoque = false;
    bool vUsarAgenda = false;
    bool vUsarLaudo = false;
    bool vUsarGuia = false;
    bool VUsarVacina = false;

    /// Takes the eight switches from the installation row the sessions share.
    void CarregaChaves();
    /// Takes the eight switches from this copy of the installation row.
    void AplicaChaves(const DadosInstalacao& instalacao);

    /// The appointment triple (query text on the principal connection, provider, client dataset).
    /// The query texts are the process's, not copies of each session.
    const std::string& sqlAgeCon;
    TDataSetProvider dspAgeCon;
    TUniClientDataSet cdsAgeCon{"cdsAgeCon"};

    /// The attendance-sheet triple, writing FICHAATENDIMENTO.
    const std::string& sqlFicAte;
    TDataSetProvider dspFicAte;
    TUniClientDataSet cdsFicAte{"cdsFicAte"};

    /// The last post or write error of either triple; cleared by the openings below.
    std::string UltimoErroGravacao;
    /// The booking rule that refused the last appointment inside its save (empty: none); the
    /// citizen is shown the rule's own message, as before the confirmation.
    std::string RecusaRegraGravacao;
    /// How long the saves of GravaAgendamento wait for rows other transactions hold (kEsperaTravasAgendamento).
    std::chrono::seconds EsperaTravas = kEsperaTravasAgendamento;
    /// While set, a failed write is only kept, not shown: its caller tells the citizen later.
    bool GuardaErroGravacao = false;

    /// Opens cdsAgeCon through its own provider with the appointment query and this filter.
    void AbreAgendamentos(const std::string& filtro, const Params& params = {});
    /// Opens cdsFicAte through its own provider with the sheet query and this filter.
    void AbreFichas(const std::string& filtro, const Params& params = {});

    /// Inside the save's transaction: locks and sums the new row's day, throwing the refusal when it
    /// is full. The locks are waited for until prazo (by default EsperaTravas from now).
    void VerificaVagasDoDia(TUniClientDataSet& delta,
                            std::optional<std::chrono::steady_clock::time_point> prazo = std::nullopt);
    /// Inside the save's transaction: takes the citizen's lock (so that one citizen's saves run one
    /// after the other) and applies the booking rules again, throwing the rule's message.
    void VerificaRegrasDoCidadao(TUniClientDataSet& delta, std::chrono::steady_clock::time_point prazo);

private:
    /// Keeps the text of a failed write or post and shows its translation.
    void RegistraErroGravacao(const std::string& erro);
    /// Runs a locking statement, running it again after a conflict with a transaction that has
    /// ended, until prazo; a lock still held after the transaction's wait is kAgendaEmUso.
    void Trava(const std::string& sql, const Params& p, std::chrono::steady_clock::time_point prazo);
    void LigaAgendamentos();
    void LigaFichas();
};

}  // namespace ondaria
