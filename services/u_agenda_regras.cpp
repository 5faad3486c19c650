/*
 * Booking rules for the web schedule. They fill the cascading lists (specialty, unit,
 * professional, slot) from schedule queries and trim each list to the entries that still have a
 * bookable free block. They check a chosen slot step by step, then save the booking and, when the
 * municipality flag asks for it, a service sheet. Every query goes through Tdm's shared datasets
 * cdsGet_Values or cdsGet_Data, whose command text and params are cleared after each use.
 * PreparaAgendamento appends the row that GravaAgendamento saves, AbreFichaAtendimento reads that
 * saved row, and ConcluiAgendamento closes it.
 */
#include "services/u_agenda_regras.hpp"

#include <set>

#include "base/metricas.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/u_classes.hpp"
#include "data/u_funcoes.hpp"
#include "data/u_trata_erros.hpp"

namespace ondaria {

namespace {

// Builds a query's named parameters from a brace list of name and value pairs.
Params par(std::initializer_list<std::pair<const char*, Value>> itens) {
    Params p;
    for (auto& [nome, valor] : itens) p.set(nome, valor);
    return p;
}

// A look-up read in place through the general dataset. The command text is cleared afterwards:
// the provider prefers it to its own SQL, which other readers of cdsGet_Values set.
DataPacket consulta(Tdm& dm, const std::string& sql, const Params& params) {
    auto& cds = dm.cdsGet_Values;
    // Closed first, so open runs the new text instead of returning a result already open.
    cds.close();
    cds.command_text = sql;
    cds.params = params;
    DataPacket r;
    try {
        cds.open();
        r = cds.take_data();
    } catch (...) {
        // On failure the dataset is also closed, so the next reader does not find it left open,
        // and the error is rethrown to the caller.
        cds.close();
        cds.command_text.clear();
        cds.params.clear();
        throw;
    }
    cds.command_text.clear();
    cds.params.clear();
    return r;
}

// A result set copied into a dataset of the caller.
void copia_para(Tdm& dm, const std::string& sql, const Params& params, TUniClientDataSet& destino) {
    auto& cds = dm.cdsGet_Data;
    cds.command_text = sql;
    cds.params = params;
    // Unlike consulta, the dataset is not closed beforehand; the command text and params are
    // cleared on both the failing and the succeeding path.
    try {
        cds.OpenSetDataTo(destino);
    } catch (...) {
        cds.command_text.clear();
        cds.params.clear();
        throw;
    }
    cds.command_text.clear();
    cds.params.clear();
}

// Items from the rows of a list query: the code column and the text built from the row.
template <class Texto>
std::vector<ItemLista> itens(Tdm& dm, const std::string& sql, const Params& params, size_t coluna_valor, Texto texto) {
    std::vector<ItemLista> out;
    try {
        // Only std::exception is caught, which includes the out_of_range of a missing column; rows
        // read before the failure stay in the list.
        for (const Row& r : consulta(dm, sql, params).linhas) out.push_back({texto(r.atual), r.atual.at(coluna_valor)});
    } catch (const std::exception& e) {
        // A list that cannot be read stays empty; the citizen simply finds nothing to choose.
        registro::aviso(std::string("lista da agenda ilegível: ") + e.what());
    }
    return out;
}

// The free blocks a booking could take: the blocks the lists offer, less those on a holiday and
// those inside an absence of their professional at the block's start time (the checks of
// "Agendar" would refuse them). colunas: what tells the items of a list apart.
std::optional<std::set<std::string>> agendaveis(Tdm& dm, const std::string& colunas, const std::string& filtro,
                                                const Params& params) {
    // Only blocks dated after today, with a slot type whose FLG_WEB is 'S' and with fewer bookings
    // than places are offered. A block with no matching TIPO_VAGA row fails the FLG_WEB test and
    // is left out.
    const std::string sql =
        "SELECT DISTINCT " + colunas +
        " FROM AGENDA_VAGAS A LEFT JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA "
        "WHERE (A.DATA > CURRENT_DATE) AND (T.FLG_WEB = 'S') AND (COALESCE(A.QTD_AGENDADA,0) < A.QTD_VAGAS) " +
        filtro +
        " AND NOT EXISTS (SELECT 1 FROM FERIADO F WHERE F.DT_FERIADO = A.DATA)"
        " AND NOT EXISTS (SELECT 1 FROM AUSENCIA_PROF P WHERE (P.CD_UNIDADE = A.CD_UNIDADE)"
        " AND (P.CD_MEDICO = A.CD_MEDICO) AND (A.DATA BETWEEN P.DT_INICIAL AND P.DT_FINAL)"
        " AND (A.HR_INI BETWEEN P.HR_INICIAL AND P.HR_FINAL))";
    try {
        std::set<std::string> r;
        for (const Row& linha : consulta(dm, sql, params).linhas) {
            std::string chave;
            // Each column is followed by the unit separator, so the columns "12","3" and "1","23"
            // give different keys. The callers build their keys with the same suffix, for example
            // a specialty code "CLIN" becomes "CLIN\x1F".
            for (const Value& v : linha.atual) chave += v.as_string() + '\x1F';
            r.insert(std::move(chave));
        }
        return r;
    } catch (const std::exception& e) {
        // Unreadable: the list stays as the schedule offers it (the booking checks still refuse).
        registro::aviso(std::string("vagas agendáveis ilegíveis: ") + e.what());
        // nullopt differs from an empty set: an empty set removes every item, while nullopt leaves
        // the list untouched.
        return std::nullopt;
    }
}

/// Keeps the items whose key (the given columns of their row, as agendaveis tells them) is bookable.
void so_agendaveis(std::vector<ItemLista>& itens, const std::vector<std::string>& chaves,
                   const std::optional<std::set<std::string>>& possiveis) {
    if (!possiveis) return;
    std::vector<ItemLista> r;
    // The key of item i is chaves[i], so both vectors must be in row order. An item past the end
    // of chaves has no key and is kept.
    for (size_t i = 0; i < itens.size(); ++i)
        if (i >= chaves.size() || possiveis->count(chaves[i])) r.push_back(std::move(itens[i]));
    itens = std::move(r);
}

// The kEscolha placeholder carries a null value, so leaving it selected counts as no choice.
bool escolhido(const std::optional<ItemLista>& item) {
    return item && !item->valor.is_null();
}

ResultadoAgenda erro(std::string texto) {
    return {.texto = std::move(texto), .tipo = mtErro};
}

// Every mode except "I" applies its rule, an empty mode included.
bool aplica(const std::string& modo) {
    return modo != "I";
}

}  // namespace

std::vector<ItemLista> ListaEspecialidades(Tdm& dm) {
    // The placeholder is added after filtering, so it always heads the list. AvisoSemVagas relies
    // on this and reads a list of size one as no specialties.
    std::vector<ItemLista> out{{kEscolha, Value{}}};
    auto lidos = itens(dm, TAgenda_vagas::Get_SQL(3), {}, 0, [](const auto& c) { return c.at(1).as_string(); });
    std::vector<std::string> chaves;
    for (const ItemLista& i : lidos) chaves.push_back(i.valor.as_string() + '\x1F');
    so_agendaveis(lidos, chaves, agendaveis(dm, "A.CD_ESPEC", "", {}));
    out.insert(out.end(), lidos.begin(), lidos.end());
    return out;
}

// Unlike the specialty list, this list has no placeholder.
std::vector<ItemLista> ListaUnidades(Tdm& dm, const std::string& cd_espec) {
    const Params p = par({{"CD_ESPEC", cd_espec}});
    auto lidos = itens(dm, TAgenda_vagas::Get_SQL(4), p, 0, [](const auto& c) { return c.at(1).as_string(); });
    std::vector<std::string> chaves;
    for (const ItemLista& i : lidos) chaves.push_back(i.valor.as_string() + '\x1F');
    so_agendaveis(lidos, chaves, agendaveis(dm, "A.CD_UNIDADE", "AND (A.CD_ESPEC = :CD_ESPEC)", p));
    return lidos;
}

std::vector<ItemLista> ListaProfissionais(Tdm& dm, const std::string& cd_espec, int64_t cd_unidade) {
    const Params p = par({{"CD_ESPEC", cd_espec}, {"CD_UNIDADE", cd_unidade}});
    auto lidos = itens(dm, TAgenda_vagas::Get_SQL(5), p, 0, [](const auto& c) { return c.at(1).as_string(); });
    std::vector<std::string> chaves;
    for (const ItemLista& i : lidos) chaves.push_back(i.valor.as_string() + '\x1F');
    so_agendaveis(lidos, chaves,
                  agendaveis(dm, "A.CD_MEDICO", "AND (A.CD_ESPEC = :CD_ESPEC) AND (A.CD_UNIDADE = :CD_UNIDADE)", p));
    return lidos;
}

std::vector<ItemLista> ListaVagas(Tdm& dm, const std::string& cd_espec, int64_t cd_unidade,
                                  const std::string& cd_medico) {
    const Params p = par({{"CD_ESPEC", cd_espec}, {"CD_UNIDADE", cd_unidade}, {"CD_MEDICO", cd_medico}});
    std::vector<std::string> chaves;
    // The key takes date, start time and column 2 in the order agendaveis selects A.DATA, A.HR_INI
    // and A.CD_TIPO_VAGA. Column 2 also becomes the item's value, which the checks and the booking
    // use as the slot type. The text follows the pattern "dd/mm/yyyy - time - column 3", which
    // DataHoraDaVaga slices later.
    auto lidos = itens(dm, TAgenda_vagas::Get_SQL(6), p, 2, [&chaves](const auto& c) {
        chaves.push_back(c.at(0).as_string() + '\x1F' + c.at(1).as_string() + '\x1F' + c.at(2).as_string() + '\x1F');
        return format_date(c.at(0).as_date(), "dd/mm/yyyy") + " - " + c.at(1).as_string() + " - " + c.at(3).as_string();
    });
    so_agendaveis(
        lidos, chaves,
        agendaveis(dm, "A.DATA, A.HR_INI, A.CD_TIPO_VAGA",
                   "AND (A.CD_ESPEC = :CD_ESPEC) AND (A.CD_UNIDADE = :CD_UNIDADE) AND (A.CD_MEDICO = :CD_MEDICO)", p));
    return lidos;
}

ResultadoAgenda AvisoSemVagas(const std::vector<ItemLista>& especialidades) {
    // Anything beyond the placeholder counts as offered places and returns an empty result.
    if (especialidades.size() > 1) return {};
    return {.texto = "Não foram liberadas vagas para Agendamento via internet!", .tipo = mtInfo};
}

std::string LeFlagAgendaFA(Tdm& dm) {
    DataPacket pk = consulta(dm, TDadosMunicipios::Get_SQL(1), {});
    // The flag column is found by name, and its value is taken from the first row. A missing
    // column or an empty result gives an empty string, while a query error propagates.
    for (size_t i = 0; i < pk.campos.size(); ++i)
        if (pk.campos[i].name == "FLAG_AGENDA_FA" && !pk.linhas.empty()) return pk.linhas.front().atual[i].as_string();
    return {};
}

bool CarregaHistorico(Tdm& dm, const std::string& matricula, TUniClientDataSet& cdsHistorico) {
    const std::string m = apara(matricula);
    // A blank registration returns false without running a query.
    if (m.empty()) return false;
    copia_para(dm, TAgenda::Get_SQL(7), par({{"NMATRICULA", m}, {"DATARETORNO", Date::today()}}), cdsHistorico);
    return !cdsHistorico.is_empty();
}

ResultadoAgenda ConfereEscolhas(const EscolhaAgenda& e) {
    // The first missing choice wins, and foco names the list that should take the focus.
    if (!escolhido(e.especialidade)) return {.texto = "Informe a especialidade desejada!", .foco = "cbEspecialidade"};
    if (!escolhido(e.unidade)) return {.texto = "Informe a unidade de saúde desejada!", .foco = "cbUnidade"};
    if (!escolhido(e.profissional)) return {.texto = "Informe o profissional desejado!", .foco = "cbProfissional"};
    if (!escolhido(e.vaga)) return {.texto = "Informe a vaga desejada!", .foco = "cbVaga"};
    return {};
}

ResultadoAgenda ConfereIdentificacao(const TdmOndaria& dmo) {
    if (!apara(dmo.Matricula).empty()) return {};
    // The citizen counts as identified as soon as Matricula is not blank after trimming. Otherwise
    // a question of type mtAjuda comes back.
    return {.texto = "Para agendar será necessário se identificar!\rDeseja continuar?", .tipo = mtAjuda};
}

DataHoraVaga DataHoraDaVaga(const std::string& texto) {
    // A text shorter than the start offset yields an empty string, which parse_date then refuses
    // in ConfereAgendamento.
    auto parte = [&](size_t ini, size_t n) { return ini < texto.size() ? apara(texto.substr(ini, n)) : std::string(); };
    // Slices the ListaVagas text: characters 0 to 9 hold "dd/mm/yyyy", 10 to 12 hold " - ", and
    // the five characters from 13 hold the hour. A time shown as "hh:mm:ss" therefore gives just
    // "hh:mm".
    return {parte(0, 10), parte(13, 5)};
}

ResultadoAgenda ConfereFeriado(Tdm& dm, const Date& data) {
    // A single holiday row for the date refuses the booking.
    if (consulta(dm, TFeriado::Get_SQL(2), par({{"DT_FERIADO", data}})).linhas.empty()) return {};
    return erro("Não é possível agendar consultas para um feriado!");
}

ResultadoAgenda ConfereVagaLivre(Tdm& dm, int64_t cd_unidade, const std::string& cd_medico, const std::string& cd_espec,
                                 int64_t cd_tipo_vaga, const Date& data, const Time& hora) {
    DataPacket pk = consulta(dm, TAgenda_vagas::Get_SQL(7),
                             par({{"CD_UNIDADE", cd_unidade},
                                  {"CD_MEDICO", cd_medico},
                                  {"CD_ESPEC", cd_espec},
                                  {"CD_TIPO_VAGA", cd_tipo_vaga},
                                  {"DATA", data},
                                  {"HORA", hora}}));
    // A block stored without an end time holds every later time, as the booked-place count has
    // it; a time that no block holds has no place to give.
    if (pk.linhas.empty())
        pk = consulta(dm, TAgenda_vagas::Get_SQL(11),
                      par({{"CD_UNIDADE", cd_unidade},
                           {"CD_MEDICO", cd_medico},
                           {"CD_ESPEC", cd_espec},
                           {"CD_TIPO_VAGA", cd_tipo_vaga},
                           {"DATA", data},
                           {"HORA", hora}}));
    if (pk.linhas.empty()) return erro("Não existe vaga disponível para este dia!");
    const auto& linha = pk.linhas.front().atual;
    // Passes only when column 0 exceeds column 1. Values 3 and 2 leave room, while 3 and 3 are
    // refused. Only the first row is read.
    if (linha.at(0).as_int() > linha.at(1).as_int()) return {};
    return erro("Não existe vaga disponível para este dia!");
}

ResultadoAgenda ConfereAusencia(Tdm& dm, int64_t cd_unidade, const std::string& cd_medico, const Date& data,
                                const Time& hora) {
    DataPacket pk =
        consulta(dm, TAusencia_prof::Get_SQL(3),
                 par({{"CD_UNIDADE", cd_unidade}, {"CD_MEDICO", cd_medico}, {"DATA", data}, {"HORA", hora}}));
    // Any absence row covering the date and time refuses the booking.
    if (pk.linhas.empty()) return {};
    return erro("Não será possível concluir este agendamento porque o profissional estará ausente!");
}

ResultadoAgenda ConfereRegrasAgendamento(Tdm& dm, TUniClientDataSet& cdsAgenda, int64_t cd_unidade, int64_t nmatricula,
                                         const std::string& cd_espec, const Date& data, const ModosRegras& modos) {
    // The rules share cdsAgenda, and each copia_para replaces its rows, so afterwards it holds the
    // last query that ran.
    if (aplica(modos.mesmo_dia)) {
        copia_para(dm, TAgenda::Get_SQL(4),
                   par({{"CD_UNIDADE", cd_unidade},
                        {"DATARETORNO", data},
                        {"NMATRICULA", nmatricula},
                        {"CD_ESPEC", cd_espec}}),
                   cdsAgenda);
        if (!cdsAgenda.is_empty()) return erro("Você já está agendado no mesmo dia e especialidade.");
    }
    if (aplica(modos.consulta_futura)) {
        copia_para(dm, TAgenda::Get_SQL(5), par({{"NMATRICULA", nmatricula}, {"CD_ESPEC", cd_espec}}), cdsAgenda);
        if (!cdsAgenda.is_empty()) {
            cdsAgenda.first();
            // The date and time in the message come from the first returned row.
            return erro("Voce já possui consulta agendada para essa especialidade no dia " +
                        cdsAgenda["DATARETORNO"].as_string() + " às " + cdsAgenda["HORA"].as_string() + "!");
        }
    }
    if (aplica(modos.falta)) {
        copia_para(dm, TAgenda::Get_SQL(6),
                   par({{"DATARETORNO", data}, {"NMATRICULA", nmatricula}, {"CD_ESPEC", cd_espec}}), cdsAgenda);
        if (!cdsAgenda.is_empty()) {
            cdsAgenda.first();
            // Only a positive VIGENCIA on the first row refuses; any other value passes the rule.
            if (cdsAgenda["VIGENCIA"].as_int() > 0)
                return erro("Você já faltou em consulta da mesma especialidade dentro da vigência estabelecida!");
        }
    }
    return {};
}

ResultadoAgenda ConfereAgendamento(TdmOndaria& dmo, const EscolhaAgenda& e, TUniClientDataSet& cdsAgenda) {
    // Cheap checks on the choices run before any query, and the first refusal is returned
    // unchanged.
    if (auto r = ConfereEscolhas(e); !r.ok()) return r;
    if (auto r = ConfereIdentificacao(dmo); !r.ok()) return r;
    const DataHoraVaga dh = DataHoraDaVaga(e.vaga->texto);
    const auto data = parse_date(dh.data);
    const auto hora = parse_time(dh.hora);
    // A slot text that will not parse sends the focus back to the slot list rather than raising an
    // error.
    if (!data || !hora) return {.texto = "Informe a vaga desejada!", .foco = "cbVaga"};

    const int64_t unidade = e.unidade->valor.as_int();
    const std::string medico = e.profissional->valor.as_string();
    const std::string espec = e.especialidade->valor.as_string();
    if (auto r = ConfereFeriado(dmo.dm, *data); !r.ok()) return r;
    if (auto r = ConfereVagaLivre(dmo.dm, unidade, medico, espec, e.vaga->valor.as_int(), *data, *hora); !r.ok())
        return r;
    if (auto r = ConfereAusencia(dmo.dm, unidade, medico, *data, *hora); !r.ok()) return r;
    // Called without modes, so the declaration's default modes apply.
    return ConfereRegrasAgendamento(dmo.dm, cdsAgenda, unidade, StrParaInt(dmo.Matricula), espec, *data);
}

// Assumes ConfereAgendamento has passed, because the parses below are dereferenced without checks.
ResultadoAgenda PreparaAgendamento(TdmOndaria& dmo, const EscolhaAgenda& e) {
    const DataHoraVaga dh = DataHoraDaVaga(e.vaga->texto);
    // The filter matches no row, which opens an empty dataset with the booking's fields ready for
    // one appended row.
    dmo.AbreAgendamentos(" WHERE A.CD_AGENDA IS NULL");
    auto& cds = dmo.cdsAgeCon;
    cds.append();
    // A placeholder key; the saved row comes back with its real CD_AGENDA, as GravaAgendamento
    // reads it.
    cds["CD_AGENDA"].set_value(0);
    cds["CD_UNIDADE"].set_value(e.unidade->valor.as_int());
    cds["DATARETORNO"].set_value(*parse_date(dh.data));
    cds["HORA"].set_value(*parse_time(dh.hora));
    cds["CD_MEDICO"].set_value(e.profissional->valor.as_string());
    cds["CD_ESPEC"].set_value(e.especialidade->valor.as_string());
    cds["CD_TIPO_VAGA"].set_value(e.vaga->valor.as_int());
    // The register look-up runs here and copies the citizen's phone into the row.
    cds["NMATRICULA"].set_value(StrParaInt(dmo.Matricula));
    // Tested right after the set, because the look-up triggered by the set can leave the field
    // null.
    if (cds["NMATRICULA"].is_null()) {
        // The look-up has told the citizen; a booking without its citizen is never posted.
        cds.cancel();
        return {.texto = "Código do paciente não encontrado!", .exibida = true};
    }
    cds.post();
    return {};
}

std::string PerguntaConfirmacao(const EscolhaAgenda& e) {
    const DataHoraVaga dh = DataHoraDaVaga(e.vaga->texto);
    return "Confirma agendamento de consulta em " + e.unidade->texto + " com " + e.profissional->texto + " (" +
           e.especialidade->texto + ") para " + dh.data + " às " + dh.hora;
}

ResultadoGravacao GravaAgendamento(TdmOndaria& dmo, const EscolhaAgenda& e, const std::string& flag_agenda_fa) {
    ResultadoGravacao r;
    // Cleared before the save, so an earlier failure's text is not reported as this one's.
    dmo.UltimoErroGravacao.clear();
    dmo.RecusaRegraGravacao.clear();
    // The save waits a bounded time for rows another program holds, then gives up with a message:
    // a wait as long as the request itself would cut the citizen off from the outcome.
    dmo.dm.conexao.start_transaction(dmo.EsperaTravas);
    dmo.dm.GravaDados({&dmo.cdsAgeCon}, true);
    // A refused row stays pending in the dataset; a saved one came back with its key.
    if (dmo.cdsAgeCon.change_count() > 0 || dmo.cdsAgeCon.is_empty()) {
        // A rule's refusal text takes precedence over the translated database error.
        if (!dmo.RecusaRegraGravacao.empty()) {
            r.mensagem = {.texto = dmo.RecusaRegraGravacao, .tipo = mtErro, .exibida = true};
            return r;
        }
        const MensagemTraduzida m = TraduzErroGravacao(dmo.UltimoErroGravacao);
        // exibida is set only when a save error text was recorded.
        r.mensagem = {.texto = m.texto, .tipo = m.tipo, .exibida = !dmo.UltimoErroGravacao.empty()};
        return r;
    }
    dmo.cdsAgeCon.first();
    r.cd_agenda = dmo.cdsAgeCon["CD_AGENDA"].as_int();
    // The function-local counter is registered once, and it counts only bookings that came back
    // saved.
    static metricas::Contador& agendamentos = metricas::contador("ondaria_agendamentos_total", "Consultas agendadas.");
    agendamentos.soma();
    // The sheet opens only when the flag, trimmed, is exactly "S"; otherwise r.ficha stays at its
    // default.
    if (apara(flag_agenda_fa) != "S") return r;
    // The sheet's failure is told after the booking's outcome, never before the receipt question.
    struct Guarda {
        TdmOndaria& d;
        explicit Guarda(TdmOndaria& dm) : d(dm) { d.GuardaErroGravacao = true; }
        ~Guarda() { d.GuardaErroGravacao = false; }
    } guarda(dmo);
    try {
        r.ficha = AbreFichaAtendimento(dmo, e, r.cd_agenda, r.nficha);
    } catch (const std::exception& ex) {
        // The appointment is saved whatever happens to its sheet.
        dmo.cdsFicAte.close();
        const MensagemTraduzida m = TraduzErroGravacao(ex.what());
        r.ficha = {.texto = m.texto, .tipo = m.tipo};
    }
    // A failed sheet's message is prefixed with kFichaNaoAberta, so the citizen can tell it apart
    // from the booking's outcome.
    if (!r.ficha.ok()) r.ficha.texto = std::string(kFichaNaoAberta) + "\r\r" + r.ficha.texto;
    return r;
}

ResultadoAgenda AbreFichaAtendimento(TdmOndaria& dmo, const EscolhaAgenda& e, int64_t cd_agenda, int64_t& nficha) {
    const DataHoraVaga dh = DataHoraDaVaga(e.vaga->texto);
    // The sheet type and attendance type of the booked row come from joins; blank on a new row.
    auto do_agendamento = [&](const char* campo, const char* padrao) {
        // cdsAgeCon still holds the booking saved by GravaAgendamento here. The sheet type falls
        // back to "001" and the attendance type to "000" when the dataset is closed, the field is
        // missing or the value is blank.
        Field* f = dmo.cdsAgeCon.active() ? dmo.cdsAgeCon.find_field(campo) : nullptr;
        std::string v = f ? apara(f->as_string()) : std::string();
        return v.empty() ? std::string(padrao) : v;
    };
    const std::string tipo_ficha = do_agendamento("CD_TIPOFICHA", "001");
    const std::string tipo_atend = do_agendamento("CD_TIPO_ATEND", "000");

    // Keys of -1 open an empty sheet dataset for the one appended row.
    dmo.AbreFichas("WHERE (F.CD_UNIDADE = -1) AND (F.NFICHA = -1)");
    auto& cds = dmo.cdsFicAte;
    cds.append();
    cds["CD_UNIDADE"].set_value(e.unidade->valor.as_int());
    cds["NFICHA"].set_value(0);
    for (const char* flag :
         {"IMPRESSA", "POSCONSULTA", "FLG_TRIAGEM", "FLG_CONSULTORIO", "FLG_GESTANTE", "FLG_COMPARTILHADO"})
        cds[flag].set_value("N");
    cds["CD_CARATER_ATEND"].set_value("01");
    cds["DATA"].set_value(*parse_date(dh.data));
    cds["HORA"].set_value(*parse_time(dh.hora));
    cds["CD_TIPOFICHA"].set_value(tipo_ficha);
    cds["CD_TIPO_ATEND"].set_value(tipo_atend);
    cds["NMATRICULA"].set_value(StrParaInt(dmo.Matricula));
    cds["CD_MEDICO"].set_value(e.profissional->valor.as_string());
    cds["CD_ESPEC"].set_value(e.especialidade->valor.as_string());
    cds["AGENDA"].set_value(cd_agenda);
    cds.post();
    ResultadoAgenda r;
    dmo.dm.conexao.start_transaction(dmo.EsperaTravas);
    // Only a zero result counts as success, and only then is the saved sheet's NFICHA written back
    // to the caller.
    if (dmo.dm.AplicaAtualizacoes({&cds}) == 0) {
        cds.first();
        nficha = cds["NFICHA"].as_int();
    } else {
        const MensagemTraduzida m = TraduzErroGravacao(dmo.UltimoErroGravacao);
        r = {.texto = m.texto, .tipo = m.tipo};
    }
    // Closed on both outcomes, so on failure nficha keeps whatever value the caller passed in.
    cds.close();
    return r;
}

std::optional<int64_t> UnidadeDoAgendamento(Tdm& dm, int64_t cd_agenda, const std::string& matricula) {
    const std::string m = apara(matricula);
    if (m.empty()) return std::nullopt;
    // The booking must belong to the given registration, so the citizen can only reach the unit of
    // their own appointment.
    const DataPacket pk =
        consulta(dm, "SELECT CD_UNIDADE FROM AGENDA WHERE (CD_AGENDA = :CD_AGENDA) AND (NMATRICULA = :NMATRICULA)",
                 par({{"CD_AGENDA", cd_agenda}, {"NMATRICULA", m}}));
    // No row, an empty row or a null unit all give nullopt, just like a blank registration.
    if (pk.linhas.empty() || pk.linhas.front().atual.empty() || pk.linhas.front().atual[0].is_null())
        return std::nullopt;
    return pk.linhas.front().atual[0].as_int();
}

void CarregaUnidadeComprovante(Tdm& dm, TUniClientDataSet& cdsUA, int64_t cd_unidade) {
    copia_para(dm, TCaduni::Get_SQL(2), par({{"CD_UNIDADE", cd_unidade}}), cdsUA);
}

ResultadoAgenda ConcluiAgendamento(TdmOndaria& dmo, const ResultadoAgenda& ficha) {
    // The booking dataset is closed here, after any sheet has read its fields.
    dmo.cdsAgeCon.close();
    ResultadoAgenda r{.texto = "Agendamento realizado com sucesso!", .tipo = mtInfo};
    // A failed sheet appends its text after the success message and replaces mtInfo with its own
    // type.
    if (!ficha.ok()) {
        r.texto += "\r\r" + ficha.texto;
        r.tipo = ficha.tipo;
    }
    return r;
}

}  // namespace ondaria
