#pragma once
// Booking an appointment place, without its screen: the choice lists of free places, every check
// of a booking in the order the citizen meets them, and the save sequence. The appointment form
// shows the results and asks the questions; nothing here waits for anybody.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/u_dm.hpp"
#include "data/u_mensagens.hpp"
#include "services/u_dm_ondaria.hpp"

namespace ondaria {

/// What a check or step has to tell the citizen; an empty text means it passed.
struct ResultadoAgenda {
    std::string texto;
    int tipo = mtAlerta;  // 0 alert, 1 error, 2 information, 3 help (a yes/no question)
    /// The list that should receive the focus ("cbEspecialidade", ...), when the check names one.
    std::string foco;
    /// The data module's error handling has already shown the text.
    bool exibida = false;
    bool ok() const { return texto.empty(); }
};

/// One item of a choice list: the text shown and the code it carries (null for "Escolha").
struct ItemLista {
    std::string texto;
    Value valor;
};

/// The citizen's four choices; an absent item, or one without a code, is no choice.
struct EscolhaAgenda {
    std::optional<ItemLista> especialidade, unidade, profissional, vaga;
};

/// The date ("dd/mm/yyyy") and time ("hh:mm") a vacancy item stands for.
struct DataHoraVaga {
    std::string data, hora;
};

/// How each booking rule applies: "I" skips it, anything else applies it. The form applies all.
struct ModosRegras {
    std::string mesmo_dia = "B", consulta_futura = "B", falta = "B";
};

/// What the save of a booking gives back.
struct ResultadoGravacao {
    /// Empty when the appointment was saved; otherwise the refusal, already shown.
    ResultadoAgenda mensagem;
    int64_t cd_agenda = 0;
    /// The attendance sheet's failure, not shown yet: it follows the booking's outcome. It never
    /// undoes the appointment.
    ResultadoAgenda ficha;
    int64_t nficha = 0;
};

inline constexpr const char* kEscolha = "Escolha";
inline constexpr const char* kPerguntaComprovante = "Deseja imprimir comprovante?";
/// Leads the attendance sheet's failure, after the booking's success.
inline constexpr const char* kFichaNaoAberta = "A ficha de atendimento não pôde ser aberta.";

// A free place that a holiday or an absence of its professional makes impossible to book is
// left out of every list.
/// Specialities with a free place: "Escolha" first, then by name; a failed read leaves "Escolha" alone.
std::vector<ItemLista> ListaEspecialidades(Tdm& dm);
/// Units with a free place in the speciality; empty when the read fails.
std::vector<ItemLista> ListaUnidades(Tdm& dm, const std::string& cd_espec);
/// Professionals with a free place in the speciality and unit; empty when the read fails.
std::vector<ItemLista> ListaProfissionais(Tdm& dm, const std::string& cd_espec, int64_t cd_unidade);
/// Free blocks of the professional as "dd/mm/yyyy - start - type", carrying the vacancy type.
std::vector<ItemLista> ListaVagas(Tdm& dm, const std::string& cd_espec, int64_t cd_unidade,
                                  const std::string& cd_medico);
/// The information shown once the form is open when no speciality has a free place.
ResultadoAgenda AvisoSemVagas(const std::vector<ItemLista>& especialidades);

/// FLAG_AGENDA_FA of the installation row ("S": every booking also opens an attendance sheet).
std::string LeFlagAgendaFA(Tdm& dm);
/// The citizen's appointments from today on, into cdsHistorico; false when the history stays hidden.
bool CarregaHistorico(Tdm& dm, const std::string& matricula, TUniClientDataSet& cdsHistorico);

/// The four choices, in the order of the form.
ResultadoAgenda ConfereEscolhas(const EscolhaAgenda& escolha);
/// The question asked when nobody is identified; the booking ends either way.
ResultadoAgenda ConfereIdentificacao(const TdmOndaria& dmo);
/// The date (first 10 characters) and time (5 characters from the 14th) of a vacancy item's text.
DataHoraVaga DataHoraDaVaga(const std::string& texto_vaga);
/// Refuses a holiday.
ResultadoAgenda ConfereFeriado(Tdm& dm, const Date& data);
/// Refuses when the block holding the time is full, or when no block holds it.
ResultadoAgenda ConfereVagaLivre(Tdm& dm, int64_t cd_unidade, const std::string& cd_medico, const std::string& cd_espec,
                                 int64_t cd_tipo_vaga, const Date& data, const Time& hora);
/// Refuses when the professional is absent from the unit at that date and time.
ResultadoAgenda ConfereAusencia(Tdm& dm, int64_t cd_unidade, const std::string& cd_medico, const Date& data,
                                const Time& hora);
/// The three booking rules in order (same day, later appointment, missed within VIGENCIA), read into cdsAgenda.
ResultadoAgenda ConfereRegrasAgendamento(Tdm& dm, TUniClientDataSet& cdsAgenda, int64_t cd_unidade, int64_t nmatricula,
                                         const std::string& cd_espec, const Date& data, const ModosRegras& modos = {});
/// Every check of "Agendar" before the confirmation, in order; the first that fails.
ResultadoAgenda ConfereAgendamento(TdmOndaria& dmo, const EscolhaAgenda& escolha, TUniClientDataSet& cdsAgenda);

/// Posts the new row in a fresh appointment set (not saved); fails, already shown, for an unregistered citizen.
ResultadoAgenda PreparaAgendamento(TdmOndaria& dmo, const EscolhaAgenda& escolha);
/// The confirmation question of a prepared booking.
std::string PerguntaConfirmacao(const EscolhaAgenda& escolha);
/// Saves the prepared row in one transaction and, with the flag "S", opens its attendance sheet.
ResultadoGravacao GravaAgendamento(TdmOndaria& dmo, const EscolhaAgenda& escolha, const std::string& flag_agenda_fa);
/// Opens and saves the attendance sheet of a saved appointment; gives its number or the failure.
ResultadoAgenda AbreFichaAtendimento(TdmOndaria& dmo, const EscolhaAgenda& escolha, int64_t cd_agenda, int64_t& nficha);
/// The unit of one of the citizen's appointments (nullopt when the appointment is not theirs).
std::optional<int64_t> UnidadeDoAgendamento(Tdm& dm, int64_t cd_agenda, const std::string& matricula);
/// Loads the unit's row (with its municipality) into the unit dataset the receipt reads.
void CarregaUnidadeComprovante(Tdm& dm, TUniClientDataSet& cdsUA, int64_t cd_unidade);
/// Closes the booking's set and gives the success message, followed by the attendance sheet's
/// failure when there was one (one box, read in the order things happened).
ResultadoAgenda ConcluiAgendamento(TdmOndaria& dmo, const ResultadoAgenda& ficha = {});

}  // namespace ondaria
