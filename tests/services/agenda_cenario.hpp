/*
 * Seeds a test database with the appointment scenario and gives helpers that add schedule blocks,
 * build the form's list choices and record the session's messages. semeia_cenario runs fixed
 * inserts for units, professionals, specialities and vacancy types, then adds one citizen per
 * count. insere_bloco writes one AGENDA_VAGAS row from a Bloco, whose defaults match the seeded
 * unit 1, professional "0000001", speciality "001" and vacancy type 1. Gravador puts itself in as
 * the thread's messenger and puts the previous one back when destroyed, so nested recorders must
 * end in reverse order of creation.
 */
#pragma once
// The schedule the appointment tests book in: two units, two professionals, two specialities,
// a vacancy type offered on the internet and one that is not, and registered citizens.

#include <string>
#include <vector>

#include "data/u_mensagens.hpp"
#include "services/u_agenda_regras.hpp"
#include "tests/support/banco_teste.hpp"

namespace ondaria::teste {

/// The date n days from today.
inline Date dia(int n) {
    // Works in day counts, so an offset crosses month and year ends, and a negative n gives a past
    // date.
    return Date::from_days(Date::today().to_days() + n);
}

inline Params par(std::initializer_list<std::pair<const char*, Value>> itens) {
    Params p;
    // Each name is set in the order the list gives it.
    for (auto& [nome, valor] : itens) p.set(nome, valor);
    return p;
}

/// Citizens 100 (MARIA, born 05/03/1990, phone "(11)1111-1111") up to 100 + n - 1.
inline void semeia_cenario(fb::Attachment& db, int cidadaos = 8) {
    for (const char* sql : {
             "INSERT INTO DADOSMUNICIPIOS (CONT, FLAG_AGENDA_FA) VALUES (1, 'S')",
             "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (1, 'UBS CENTRO')",
             "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (2, 'UBS NORTE')",
             "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (12, 'UBS SUL')",
             "INSERT INTO CADMEDICO (CD_MEDICO, NOME) VALUES ('0000001', 'DRA ANA')",
             "INSERT INTO CADMEDICO (CD_MEDICO, NOME) VALUES ('0000002', 'DR BRUNO')",
             "INSERT INTO ESPECIALIDADES (CD_ESPEC, ESPECIFICACAO, VIGENCIA) VALUES ('001', 'CLINICO GERAL', 30)",
             "INSERT INTO ESPECIALIDADES (CD_ESPEC, ESPECIFICACAO, VIGENCIA) VALUES ('002', 'PEDIATRIA', 0)",
             "INSERT INTO TIPO_VAGA (CD_TIPO_VAGA, DE_TIPO_VAGA, FLG_WEB) VALUES (1, 'PRIMEIRA VEZ', 'S')",
             "INSERT INTO TIPO_VAGA (CD_TIPO_VAGA, DE_TIPO_VAGA, FLG_WEB) VALUES (2, 'RETORNO', 'N')",
         })
        executa(db, sql);
    // Citizen i gets matrícula 100 + i and phone "(11)1111-111" + i, so i = 3 gives 103 and
    // "(11)1111-1113", while i = 10 gives a phone one digit longer; only i = 0 is named MARIA, and
    // all share the same birth date.
    for (int i = 0; i < cidadaos; ++i)
        executa(db, "INSERT INTO CADSOCIAL (NMATRICULA, NOME, DATANASCIMENTO, FONE) VALUES (:N, :NOME, :NASC, :FONE)",
                par({{"N", 100 + i},
                     {"NOME", i == 0 ? std::string("MARIA") : "CIDADAO " + std::to_string(100 + i)},
                     {"NASC", DateTime{{1990, 3, 5}, {}}},
                     {"FONE", "(11)1111-111" + std::to_string(i)}}));
}

/// A schedule block; fim_nulo leaves HR_FIM empty.
struct Bloco {
    int unidade = 1;
    const char* medico = "0000001";
    const char* espec = "001";
    int tipo = 1;
    Date data;
    Time ini{8, 0, 0, 0};
    Time fim{12, 0, 0, 0};
    int vagas = 3;
    // A Value rather than an int, so a test can also pass an empty Value into QTD_AGENDADA.
    Value agendadas = 0;
    bool fim_nulo = false;
};

inline void insere_bloco(fb::Attachment& db, const Bloco& b) {
    // HR_FIM gets an empty Value when fim_nulo is set, otherwise fim; every other column takes the
    // block's field as it is.
    executa(db,
            "INSERT INTO AGENDA_VAGAS (CD_UNIDADE, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA, DATA, HR_INI, HR_FIM, "
            "QTD_VAGAS, QTD_AGENDADA) VALUES (:U, :M, :E, :T, :D, :I, :F, :V, :A)",
            par({{"U", b.unidade},
                 {"M", b.medico},
                 {"E", b.espec},
                 {"T", b.tipo},
                 {"D", b.data},
                 {"I", b.ini},
                 {"F", b.fim_nulo ? Value{} : Value(b.fim)},
                 {"V", b.vagas},
                 {"A", b.agendadas}}));
}

/// The choices of a booking as the form's lists carry them.
inline EscolhaAgenda escolha(int unidade, const std::string& medico, const std::string& espec, int tipo, Date data,
                             Time hora = {8, 0, 0, 0}) {
    EscolhaAgenda e;
    e.especialidade = ItemLista{"ESPECIALIDADE " + espec, Value(espec)};
    e.unidade = ItemLista{"UNIDADE " + std::to_string(unidade), Value(unidade)};
    e.profissional = ItemLista{"PROFISSIONAL " + medico, Value(medico)};
    // The text always ends in "PRIMEIRA VEZ", whatever tipo is; only the carried value follows
    // tipo. The default hour gives "<date> - 08:00:00 - PRIMEIRA VEZ", the text the form's list
    // shows.
    e.vaga = ItemLista{format_date(data) + " - " + format_time(hora) + " - PRIMEIRA VEZ", Value(tipo)};
    return e;
}

/// Records what the session would show, for the thread it is created on.
struct Gravador : Mensageiro {
    // define_mensageiro hands back the messenger it replaces, kept here so the destructor can
    // restore it.
    Gravador() : m_anterior(define_mensageiro(this)) {}
    ~Gravador() override { define_mensageiro(m_anterior); }
    void mensagem(const std::string& texto, int tipo) override { mensagens.push_back({texto, tipo}); }
    // Notifications are dropped; only the mensagem calls are recorded.
    void notifica(const std::string&, int, int, bool, bool) override {}
    std::vector<MensagemTraduzida> mensagens;

private:
    Mensageiro* m_anterior;
};

}  // namespace ondaria::teste
