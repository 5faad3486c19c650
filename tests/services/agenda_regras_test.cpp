// Booking an appointment without its screen: the free-place lists, the checks of "Agendar" in
// order, and the save sequence with the attendance sheet and the receipt's unit.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "data/u_funcoes.hpp"
#include "data/u_trata_erros.hpp"
#include "services/u_agenda_regras.hpp"
#include "tests/services/agenda_cenario.hpp"

namespace ondaria {
namespace {

using teste::Bloco;
using teste::dia;
using teste::escalar;
using teste::escolha;
using teste::executa;
using teste::par;

std::set<std::pair<std::string, std::string>> textos_e_valores(const std::vector<ItemLista>& itens) {
    std::set<std::pair<std::string, std::string>> r;
    for (auto& i : itens) r.emplace(i.texto, i.valor.as_string());
    return r;
}

// Only blocks after today, of a type offered on the internet, with a place left, reach the lists.
TEST(AgendaListas, SoVagasLivres) {
    // Each test opens its own session and databases, so blocks and bookings never carry over
    // between tests.
    teste::SessaoTeste s;
    auto db = s.bancos.abre_principal();
    teste::semeia_cenario(*db);
    // With the scenario seeded but no block yet, the speciality list has nothing the warning
    // accepts, so the warning text is returned.
    EXPECT_EQ(AvisoSemVagas(ListaEspecialidades(*s.dm)).texto,
              "Não foram liberadas vagas para Agendamento via internet!");
    // The six blocks cover each way a block is left out: today, full, another unit or
    // professional, a type not offered on the internet, and a null booked count.
    for (const Bloco& b : std::vector<Bloco>{
             {.data = dia(0)},                              // today
             {.data = dia(5)},                              // offered
             {.data = dia(6), .vagas = 2, .agendadas = 2},  // full
             {.unidade = 2, .medico = "0000002", .data = dia(7), .ini = {10, 0, 0, 0}},
             {.unidade = 12, .espec = "002", .tipo = 2, .data = dia(5)},  // not on the internet
             {.medico = "0000002", .espec = "002", .data = dia(8), .ini = {9, 30, 0, 0}, .agendadas = Value{}},
         })
        teste::insere_bloco(*db, b);

    auto especialidades = ListaEspecialidades(*s.dm);
    // Three items: the "Escolha" placeholder plus CLINICO GERAL and PEDIATRIA; unit 12's type-2
    // block adds nothing.
    ASSERT_EQ(especialidades.size(), 3u);
    EXPECT_EQ(especialidades[0].texto, "Escolha");
    EXPECT_TRUE(especialidades[0].valor.is_null());
    EXPECT_EQ(especialidades[1].texto, "CLINICO GERAL");
    EXPECT_EQ(especialidades[1].valor.as_string(), "001");
    EXPECT_EQ(especialidades[2].texto, "PEDIATRIA");
    // Once a real speciality follows the placeholder, the warning is ok.
    EXPECT_TRUE(AvisoSemVagas(especialidades).ok());

    using Itens = std::set<std::pair<std::string, std::string>>;
    // UBS NORTE comes from the unit-2 block of 0000002, which keeps the default speciality "001".
    EXPECT_EQ(textos_e_valores(ListaUnidades(*s.dm, "001")), (Itens{{"UBS CENTRO", "1"}, {"UBS NORTE", "2"}}));
    // PEDIATRIA is held only by the last block, at unit 1.
    EXPECT_EQ(textos_e_valores(ListaUnidades(*s.dm, "002")), (Itens{{"UBS CENTRO", "1"}}));
    // 0000002 works at unit 1 only for "002", so only DRA ANA is listed for "001" there.
    EXPECT_EQ(textos_e_valores(ListaProfissionais(*s.dm, "001", 1)), (Itens{{"DRA ANA", "0000001"}}));
    // Only the day-5 block survives: day 0 is today and day 6 has no place left. Each item reads
    // "date - hh:mm:ss - PRIMEIRA VEZ" with value "1".
    EXPECT_EQ(textos_e_valores(ListaVagas(*s.dm, "001", 1, "0000001")),
              (Itens{{format_date(dia(5)) + " - 08:00:00 - PRIMEIRA VEZ", "1"}}));
    // A null QTD_AGENDADA counts as nothing booked, so the 09:30 block is still offered.
    EXPECT_EQ(textos_e_valores(ListaVagas(*s.dm, "002", 1, "0000002")),
              (Itens{{format_date(dia(8)) + " - 09:30:00 - PRIMEIRA VEZ", "1"}}));

    // Parses a list text back into date and time; the time keeps hours and minutes only, so
    // "09:30:00" becomes "09:30".
    const DataHoraVaga dh = DataHoraDaVaga(format_date(dia(8)) + " - 09:30:00 - PRIMEIRA VEZ");
    EXPECT_EQ(dh.data, format_date(dia(8)));
    EXPECT_EQ(dh.hora, "09:30");
}

// A block on a holiday, or inside an absence of its professional at its start time, is never
// offered: the lists leave out what "Agendar" would refuse, down to a speciality with nothing else.
TEST(AgendaListas, FeriadoEAusenciaNaoSaoOferecidos) {
    teste::SessaoTeste s;
    auto db = s.bancos.abre_principal();
    teste::semeia_cenario(*db);
    // All blocks default to CLINICO GERAL, unit 1, DRA ANA at 08:00 unless a field is set.
    for (const Bloco& b : std::vector<Bloco>{
             {.data = dia(5)},                                       // offered
             {.data = dia(6)},                                       // holiday
             {.data = dia(7), .ini = {14, 0, 0, 0}},                 // absent in the afternoon
             {.data = dia(7), .ini = {8, 0, 0, 0}},                  // present in the morning
             {.unidade = 2, .medico = "0000002", .data = dia(7)},    // another unit: absent only at UBS CENTRO
             {.medico = "0000002", .espec = "002", .data = dia(6)},  // PEDIATRIA only on the holiday
         })
        teste::insere_bloco(*db, b);
    // Day 6 becomes a holiday, which removes both the day-6 CLINICO GERAL block and PEDIATRIA's
    // only block.
    executa(*db, "INSERT INTO FERIADO (DT_FERIADO, DE_FERIADO) VALUES (:D, 'ANIVERSARIO DA CIDADE')",
            par({{"D", dia(6)}}));
    // DRA ANA is away at unit 1 on days 7 to 9 from 13:00 to 18:00. The 14:00 block starts inside
    // this window and is dropped; the 08:00 block stays.
    executa(
        *db,
        "INSERT INTO AUSENCIA_PROF (ID_AUSENCIA, CD_UNIDADE, CD_MEDICO, DT_INICIAL, DT_FINAL, HR_INICIAL, HR_FINAL) "
        "VALUES (1, 1, '0000001', :I, :F, '13:00', '18:00')",
        par({{"I", dia(7)}, {"F", dia(9)}}));
    executa(
        *db,
        "INSERT INTO AUSENCIA_PROF (ID_AUSENCIA, CD_UNIDADE, CD_MEDICO, DT_INICIAL, DT_FINAL, HR_INICIAL, HR_FINAL) "
        "VALUES (2, 1, '0000002', :I, :F, '00:00', '23:59')",
        par({{"I", dia(1)}, {"F", dia(20)}}));

    using Itens = std::set<std::pair<std::string, std::string>>;
    // PEDIATRIA is gone because its only block falls on the holiday.
    EXPECT_EQ(textos_e_valores(ListaEspecialidades(*s.dm)), (Itens{{"Escolha", ""}, {"CLINICO GERAL", "001"}}));
    EXPECT_EQ(textos_e_valores(ListaUnidades(*s.dm, "001")), (Itens{{"UBS CENTRO", "1"}, {"UBS NORTE", "2"}}));
    // DRA ANA is still listed because her morning block on day 7 remains.
    EXPECT_EQ(textos_e_valores(ListaProfissionais(*s.dm, "001", 1)), (Itens{{"DRA ANA", "0000001"}}));
    EXPECT_EQ(textos_e_valores(ListaVagas(*s.dm, "001", 1, "0000001")),
              (Itens{{format_date(dia(5)) + " - 08:00:00 - PRIMEIRA VEZ", "1"},
                     {format_date(dia(7)) + " - 08:00:00 - PRIMEIRA VEZ", "1"}}));
    // Unlike the speciality list, the unit list has no placeholder, so a speciality with nothing
    // offered gives an empty list.
    EXPECT_TRUE(ListaUnidades(*s.dm, "002").empty());
    // The booking checks still refuse them when asked directly.
    EXPECT_EQ(ConfereFeriado(*s.dm, dia(6)).texto, "Não é possível agendar consultas para um feriado!");
}

// Every check of "Agendar", in order: a booking of CLINICO GERAL with DRA ANA at UBS CENTRO on day
// 10 at 08:00, against what each case adds to the schedule.
TEST(AgendaConferencias, NaOrdemDoFormulario) {
    using Preparo = std::function<void(fb::Attachment&, EscolhaAgenda&, std::string & matricula)>;
    // Captures the text and parameters by value, so the returned step can run after the helper's
    // arguments are gone; it ignores the choice and the register number.
    auto sql = [](std::string texto, Params p = {}) -> Preparo {
        return [texto, p](fb::Attachment& db, EscolhaAgenda&, std::string&) { executa(db, texto, p); };
    };
    const std::string ausente = "Não será possível concluir este agendamento porque o profissional estará ausente!";
    const std::string faltou = "Você já faltou em consulta da mesma especialidade dentro da vigência estabelecida!";
    // An existing appointment of register 100 with another professional. Each case that uses it
    // inserts one row, so the fixed CD_AGENDA 50 never collides.
    const char* kAgenda =
        "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, DATARETORNO, HORA, CD_MEDICO, CD_ESPEC, NMATRICULA, FLG_REALIZOU) "
        "VALUES (:C, :U, :D, :H, '0000002', :E, 100, :R)";
    // The 09:00 default puts the same-day case an hour after the 08:00 booking being checked.
    auto agenda = [&](int unidade, Date data, const char* espec, Value realizou, Time hora = {9, 0, 0, 0}) {
        return sql(kAgenda, par({{"C", 50}, {"U", unidade}, {"D", data}, {"H", hora}, {"E", espec}, {"R", realizou}}));
    };
    const char* kAusencia =
        "INSERT INTO AUSENCIA_PROF (ID_AUSENCIA, CD_UNIDADE, CD_MEDICO, DT_INICIAL, DT_FINAL, HR_INICIAL, HR_FINAL) "
        "VALUES (1, 1, '0000001', :I, :F, :HI, :HF)";
    // tipo defaults to mtErro and foco to no field, so most cases give only a name, a set of steps
    // and a text.
    struct Caso {
        const char* nome;
        std::vector<Preparo> preparo;
        std::string texto;
        int tipo = mtErro;
        std::string foco = {};
    };
    // The case order follows the check order. "feriado, antes do bloco cheio" makes the block full
    // too and still expects the holiday text. The border cases show the seeded window for "001"
    // includes day -20 but not day -21.
    const std::vector<Caso> casos = {
        {"tudo em ordem", {}, ""},
        {"sem especialidade",
         {[](auto&, EscolhaAgenda& e, auto&) {
             // The placeholder item with a null value counts as no speciality chosen, the same as
             // a missing one.
             e.especialidade = ItemLista{kEscolha, Value{}};
         }},
         "Informe a especialidade desejada!",
         mtAlerta,
         "cbEspecialidade"},
        {"sem unidade",
         {[](auto&, EscolhaAgenda& e, auto&) { e.unidade.reset(); }},
         "Informe a unidade de saúde desejada!",
         mtAlerta,
         "cbUnidade"},
        {"sem profissional",
         {[](auto&, EscolhaAgenda& e, auto&) { e.profissional.reset(); }},
         "Informe o profissional desejado!",
         mtAlerta,
         "cbProfissional"},
        {"sem vaga",
         {[](auto&, EscolhaAgenda& e, auto&) { e.vaga.reset(); }},
         "Informe a vaga desejada!",
         mtAlerta,
         "cbVaga"},
        {"ninguém identificado",
         {[](auto&, auto&, std::string& m) { m = " "; }},
         "Para agendar será necessário se identificar!\rDeseja continuar?",
         mtAjuda},
        {"feriado, antes do bloco cheio",
         {sql("INSERT INTO FERIADO (DT_FERIADO, DE_FERIADO) VALUES (:D, 'ANIVERSARIO DA CIDADE')",
              par({{"D", dia(10)}})),
          sql("UPDATE AGENDA_VAGAS SET QTD_AGENDADA = 3")},
         "Não é possível agendar consultas para um feriado!"},
        {"bloco cheio", {sql("UPDATE AGENDA_VAGAS SET QTD_AGENDADA = 3")}, "Não existe vaga disponível para este dia!"},
        // A block without an end time holds every later time, as the booked-place count has it.
        {"bloco sem fim cheio",
         {sql("UPDATE AGENDA_VAGAS SET QTD_AGENDADA = 3, HR_FIM = NULL")},
         "Não existe vaga disponível para este dia!"},
        {"bloco sem fim com lugar", {sql("UPDATE AGENDA_VAGAS SET HR_FIM = NULL")}, ""},
        // The professional's block of the day is of another speciality: no block holds the booking.
        {"nenhum bloco da especialidade no horário",
         {[](auto&, EscolhaAgenda& e, auto&) { e = escolha(1, "0000001", "002", 1, dia(10)); }},
         "Não existe vaga disponível para este dia!"},
        {"horário antes do bloco",
         {[](auto&, EscolhaAgenda& e, auto&) { e = escolha(1, "0000001", "001", 1, dia(10), {7, 0, 0, 0}); }},
         "Não existe vaga disponível para este dia!"},
        {"profissional ausente",
         {sql(kAusencia, par({{"I", dia(9)}, {"F", dia(11)}, {"HI", Time{7, 0, 0, 0}}, {"HF", Time{9, 0, 0, 0}}}))},
         ausente},
        {"ausente só à tarde",
         {sql(kAusencia, par({{"I", dia(9)}, {"F", dia(11)}, {"HI", Time{13, 0, 0, 0}}, {"HF", Time{17, 0, 0, 0}}}))},
         ""},
        {"mesmo dia e especialidade",
         {agenda(1, dia(10), "001", Value{})},
         "Você já está agendado no mesmo dia e especialidade."},
        {"consulta futura em outra unidade",
         {agenda(2, dia(20), "001", Value{}, {10, 30, 0, 0})},
         "Voce já possui consulta agendada para essa especialidade no dia " + format_date(dia(20)) + " às 10:30:00!"},
        {"consulta futura de outra especialidade", {agenda(2, dia(20), "002", Value{})}, ""},
        {"falta dentro da vigência", {agenda(1, dia(-5), "001", "N")}, faltou},
        {"falta na borda da vigência", {agenda(1, dia(-20), "001", "N")}, faltou},
        {"falta fora da vigência", {agenda(1, dia(-21), "001", "N")}, ""},
        {"consulta passada realizada", {agenda(1, dia(-5), "001", "S")}, ""},
        {"falta em especialidade sem vigência",
         {agenda(1, dia(-5), "002", "N"),
          [](fb::Attachment& db, EscolhaAgenda& e, auto&) {
              // Without a "002" block on day 10, this case would stop at the no-place check before
              // it reached the missed-appointment rule.
              teste::insere_bloco(db, {.espec = "002", .data = dia(10)});
              e = escolha(1, "0000001", "002", 1, dia(10));
          }},
         ""},
    };
    // Each case starts from a fresh session and database, so one case's rows never reach the next
    // case.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::SessaoTeste s;
        auto db = s.bancos.abre_principal();
        teste::semeia_cenario(*db);
        teste::insere_bloco(*db, {.data = dia(10)});
        EscolhaAgenda e = escolha(1, "0000001", "001", 1, dia(10));
        // "100" matches the NMATRICULA written by kAgenda, which is what makes the earlier
        // appointments count as this citizen's.
        std::string matricula = "100";
        // Steps run in order and may change the choice or the register number before the session
        // object is built from them.
        for (auto& p : c.preparo) p(*db, e, matricula);
        TdmOndaria dmo(*s.dm, s.globais);
        dmo.Matricula = matricula;
        TUniClientDataSet cdsAgenda("cdsAgenda");
        // Only the result is asserted; cdsAgenda is passed because the check requires it.
        ResultadoAgenda r = ConfereAgendamento(dmo, e, cdsAgenda);
        EXPECT_EQ(r.texto, c.texto);
        // The type is asserted only for refusals: an accepted check has an empty text, and its
        // type is not part of the contract.
        if (!c.texto.empty()) {
            EXPECT_EQ(r.tipo, c.tipo);
        }
        // foco is compared in every case, so checks that do not name a field must leave it empty.
        EXPECT_EQ(r.foco, c.foco);
    }
}

// The whole booking with an attendance sheet: the appointment is stored attended with the sheet's
// number, the sheet gets the default types and the citizen's age, the receipt's unit is loaded,
// and the history shows the appointment.
TEST(AgendaGravacao, AgendamentoComFichaEComprovante) {
    teste::SessaoTeste s;
    auto db = s.bancos.abre_principal();
    teste::semeia_cenario(*db);
    teste::insere_bloco(*db, {.data = dia(10), .vagas = 1});
    TdmOndaria dmo(*s.dm, s.globais);
    dmo.Matricula = "100";
    teste::Gravador gravador;
    EscolhaAgenda e = escolha(1, "0000001", "001", 1, dia(10));
    // The texts are set by hand because escolha gives only codes, and the confirmation question
    // reads these texts.
    e.unidade->texto = "UBS CENTRO";
    e.profissional->texto = "DRA ANA";
    e.especialidade->texto = "CLINICO GERAL";
    TUniClientDataSet cdsAgenda("cdsAgenda");
    // The check must pass before PreparaAgendamento and GravaAgendamento run, the same order as
    // the form.
    ASSERT_TRUE(ConfereAgendamento(dmo, e, cdsAgenda).ok());
    PreparaAgendamento(dmo, e);
    EXPECT_EQ(PerguntaConfirmacao(e),
              "Confirma agendamento de consulta em UBS CENTRO com DRA ANA (CLINICO GERAL) para " +
                  format_date(dia(10)) + " às 08:00");

    // The scenario seeds the flag as "S", and that flag makes the save open an attendance sheet.
    const std::string flag = LeFlagAgendaFA(*s.dm);
    EXPECT_EQ(flag, "S");
    ResultadoGravacao r = GravaAgendamento(dmo, e, flag);
    ASSERT_TRUE(r.mensagem.ok()) << r.mensagem.texto;
    ASSERT_TRUE(r.ficha.ok()) << r.ficha.texto;
    // On fresh tables, both the appointment code and the sheet number start at 1.
    EXPECT_EQ(r.cd_agenda, 1);
    EXPECT_EQ(r.nficha, 1);
    // The concatenation checks three columns at once: attended 'S', sheet 1, and the citizen's
    // phone copied from the scenario.
    EXPECT_EQ(escalar(*db, "SELECT FLG_REALIZOU || NFICHA || FONE FROM AGENDA WHERE CD_AGENDA = 1").as_string(),
              "S1(11)1111-1110");
    // Expected values: sheet type 001, attendance 000, character 01, IMPRESSA and
    // FLG_COMPARTILHADO both 'N', then register, speciality and the 08:00 slot time.
    EXPECT_EQ(escalar(*db,
                      "SELECT CD_TIPOFICHA || '|' || CD_TIPO_ATEND || '|' || CD_CARATER_ATEND || '|' || IMPRESSA || "
                      "FLG_COMPARTILHADO || '|' || NMATRICULA || '|' || CD_ESPEC || '|' || HORA "
                      "FROM FICHAATENDIMENTO WHERE CD_UNIDADE = 1 AND NFICHA = 1")
                  .as_string(),
              "001|000|01|NN|100|001|08:00:00.0000");
    // The age is counted from the appointment date, not from today, against the seeded birth date.
    EXPECT_EQ(escalar(*db, "SELECT IDADE FROM FICHAATENDIMENTO").as_int(),
              CalculaIdade(format_date(dia(10)), "05/03/1990"));

    TUniClientDataSet cdsUA("cdsUA");
    CarregaUnidadeComprovante(*s.dm, cdsUA, 1);
    EXPECT_EQ(cdsUA["NOMEFANTASIA"].as_string(), "UBS CENTRO");

    // Without a sheet result, concluding gives the plain success info and closes cdsAgeCon.
    ResultadoAgenda fim = ConcluiAgendamento(dmo);
    EXPECT_EQ(fim.texto, "Agendamento realizado com sucesso!");
    EXPECT_EQ(fim.tipo, mtInfo);
    EXPECT_FALSE(dmo.cdsAgeCon.active());
    TUniClientDataSet cdsHistorico("cdsHistorico");
    // The register number is trimmed, so " 100 " finds the history; an empty number returns false.
    ASSERT_TRUE(CarregaHistorico(*s.dm, " 100 ", cdsHistorico));
    EXPECT_EQ(cdsHistorico["UNIDADE"].as_string(), "UBS CENTRO");
    EXPECT_FALSE(CarregaHistorico(*s.dm, "", cdsHistorico));
    // Nothing went to the message box during the whole flow; results are only returned.
    EXPECT_TRUE(gravador.mensagens.empty());

    // The only place is taken: the next citizen is refused before the confirmation.
    dmo.Matricula = "101";
    // With QTD_AGENDADA now at 1 of 1, a second citizen is stopped at the check.
    EXPECT_EQ(ConfereAgendamento(dmo, e, cdsAgenda).texto, "Não existe vaga disponível para este dia!");
}

// A sheet the database refuses leaves the appointment booked and tells nothing before the receipt
// question: the citizen reads the booking's success first and the sheet's failure after it, in one box.
TEST(AgendaGravacao, FichaRecusadaVemDepoisDoSucesso) {
    teste::SessaoTeste s;
    auto db = s.bancos.abre_principal();
    teste::semeia_cenario(*db);
    teste::insere_bloco(*db, {.data = dia(10), .vagas = 1});
    // The trigger raises this exception on every insert into FICHAATENDIMENTO, so only the sheet
    // step fails.
    executa(*db, "CREATE EXCEPTION E_FICHA_RECUSADA 'Ficha recusada pela unidade'");
    executa(*db,
            "CREATE TRIGGER FICHA_RECUSADA FOR FICHAATENDIMENTO BEFORE INSERT AS "
            "BEGIN EXCEPTION E_FICHA_RECUSADA; END");
    TdmOndaria dmo(*s.dm, s.globais);
    dmo.Matricula = "100";
    teste::Gravador gravador;
    // escolha's codes are enough here, since the confirmation text is not read.
    const EscolhaAgenda e = escolha(1, "0000001", "001", 1, dia(10));
    TUniClientDataSet cdsAgenda("cdsAgenda");
    ASSERT_TRUE(ConfereAgendamento(dmo, e, cdsAgenda).ok());
    PreparaAgendamento(dmo, e);
    const ResultadoGravacao r = GravaAgendamento(dmo, e, "S");
    ASSERT_TRUE(r.mensagem.ok()) << r.mensagem.texto;
    EXPECT_EQ(r.cd_agenda, 1);
    // A refused sheet leaves the sheet number at 0, and its error is kept in r.ficha instead of
    // being shown.
    EXPECT_EQ(r.nficha, 0);
    EXPECT_FALSE(r.ficha.ok());
    EXPECT_TRUE(gravador.mensagens.empty()) << gravador.mensagens.front().texto;
    EXPECT_FALSE(dmo.GuardaErroGravacao);

    // Passing the sheet's result adds its failure and the database's text after the success line,
    // and the type becomes an alert.
    const ResultadoAgenda fim = ConcluiAgendamento(dmo, r.ficha);
    // rfind with position 0 checks that the text starts with this prefix.
    EXPECT_EQ(fim.texto.rfind("Agendamento realizado com sucesso!\r\rA ficha de atendimento não pôde ser aberta.\r\r"
                              "Ocorreram Problemas...",
                              0),
              0u)
        << fim.texto;
    EXPECT_NE(fim.texto.find("Ficha recusada pela unidade"), std::string::npos) << fim.texto;
    EXPECT_EQ(fim.tipo, mtAlerta);
    // The appointment stays even though its sheet was refused.
    EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM AGENDA").as_int(), 1);
    EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM FICHAATENDIMENTO").as_int(), 0);
    // A later failed write of the session is shown again at once.
    dmo.cdsFicAte.on_post_error(dmo.cdsFicAte, "Falha qualquer");
    EXPECT_EQ(gravador.mensagens.size(), 1u);
}

// A booking refused by the save leaves no appointment, no sheet and no counter behind.
TEST(AgendaGravacao, RecusaNaoDeixaAgendamentoNemFicha) {
    teste::SessaoTeste s;
    auto db = s.bancos.abre_principal();
    teste::semeia_cenario(*db);
    // The check before the confirmation finds a place; other bookings take the last ones before
    // the citizen confirms, so only the save guards the day.
    teste::insere_bloco(*db, {.data = dia(10), .vagas = 2, .agendadas = 1});
    TdmOndaria dmo(*s.dm, s.globais);
    dmo.Matricula = "100";
    teste::Gravador gravador;
    const EscolhaAgenda e = escolha(1, "0000001", "001", 1, dia(10));
    TUniClientDataSet cdsAgenda("cdsAgenda");
    ASSERT_TRUE(ConfereAgendamento(dmo, e, cdsAgenda).ok());
    // Another booking takes the last place between the check and the save.
    executa(*db, "UPDATE AGENDA_VAGAS SET QTD_AGENDADA = 2");
    PreparaAgendamento(dmo, e);
    ResultadoGravacao r = GravaAgendamento(dmo, e, "S");
    // The save refuses the booking with the translated no-place text, shown as an alert.
    const std::string recusa = TraduzErroGravacao(kVagasEsgotadas).texto;
    EXPECT_EQ(r.mensagem.texto, recusa);
    EXPECT_EQ(r.mensagem.tipo, mtAlerta);
    EXPECT_EQ(r.cd_agenda, 0);
    EXPECT_EQ(r.nficha, 0);
    // Unlike the sheet failure, this refusal is also shown once through the message box.
    ASSERT_EQ(gravador.mensagens.size(), 1u);
    EXPECT_EQ(gravador.mensagens[0].texto, recusa);
    // No appointment, no sheet and no PK counter row remain, so the refused save left nothing
    // behind.
    for (const char* tabela : {"AGENDA", "FICHAATENDIMENTO", "PK"})
        EXPECT_EQ(escalar(*db, std::string("SELECT COUNT(*) FROM ") + tabela).as_int(), 0) << tabela;
    // The booked count stays at 2, the value set by the other booking, so the refused save did not
    // raise it.
    EXPECT_EQ(escalar(*db, "SELECT QTD_AGENDADA FROM AGENDA_VAGAS").as_int(), 2);
}

}  // namespace
}  // namespace ondaria
