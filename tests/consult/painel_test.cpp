// The public dashboard: its counters against a small known database, the periods, the shared
// result, and a refresh that fails and then recovers, driven as the browser drives the form.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "consult/f_consulta_dashboard.hpp"
#include "consult/u_painel.hpp"
#include "tests/consult/tela_consulta.hpp"
#include "ui/ServerModule.hpp"

namespace ondaria {
namespace {

using teste::executa;

/// A few rows whose counts are known for "Hoje", the last 7 days and this year.
void semeia(fb::Attachment& db) {
    for (const char* sql : {
             "INSERT INTO CADUNI (CD_UNIDADE, CNES) VALUES (1, 2091501)",
             "INSERT INTO CADUNI (CD_UNIDADE, CNES) VALUES (2, 123)",
             "INSERT INTO CADUNI (CD_UNIDADE, CNES) VALUES (3, NULL)",
             "INSERT INTO CADEST (CADPRO, DISC1) VALUES ('001.001.001', 'DIPIRONA')",
             "INSERT INTO CADEST (CADPRO, DISC1) VALUES ('001.001.002', 'PARACETAMOL')",
             "INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN3, VATO3) VALUES (1, '001.001.001', 10.4, 1234.5)",
             "INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN3, VATO3) VALUES (1, '001.001.002', 0, 0)",
             "INSERT INTO CADSOCIAL (NMATRICULA, FLG_FLUTUANTE, OBITO, ATIVO) VALUES (1, NULL, NULL, NULL)",
             "INSERT INTO CADSOCIAL (NMATRICULA, FLG_FLUTUANTE, OBITO, ATIVO) VALUES (2, 'T', NULL, NULL)",
             "INSERT INTO CADSOCIAL (NMATRICULA, FLG_FLUTUANTE, OBITO, ATIVO) VALUES (3, 'F', 'T', NULL)",
             "INSERT INTO FICHAATENDIMENTO (CD_UNIDADE, NFICHA, DATA, FLG_GESTANTE, FLG_TRIAGEM) "
             "VALUES (1, 1, CURRENT_DATE, 'S', 'S')",
             "INSERT INTO FICHAATENDIMENTO (CD_UNIDADE, NFICHA, DATA, CD_MOTIVO_FALTA) VALUES (1, 2, CURRENT_DATE, 1)",
             "INSERT INTO FICHAATENDIMENTO (CD_UNIDADE, NFICHA, DATA, POSCONSULTA) VALUES (1, 3, CURRENT_DATE - 6, "
             "'S')",
             "INSERT INTO FICHAATENDIMENTO (CD_UNIDADE, NFICHA, DATA) VALUES (1, 4, CURRENT_DATE - 7)",
             "INSERT INTO COLETIVA (NCOLETIVA, DATA) VALUES (1, CURRENT_DATE)",
             "INSERT INTO PRODUCAO (NPRODUCAO, DATA) VALUES (1, CURRENT_DATE)",
             "INSERT INTO PRODUCAO (NPRODUCAO, DATA) VALUES (2, CURRENT_DATE - 3)",
             "INSERT INTO REQUISICAO (CD_UNIDADE, ANO, NUMERO, DATAE) VALUES (1, 2000, 1, CURRENT_DATE)",
             "INSERT INTO ITENS (CD_UNIDADE, ANO, NUMERO, ITEM, QUAN1, VATO1) VALUES (1, 2000, 1, 1, 5, 10.25)",
             "INSERT INTO ITENS (CD_UNIDADE, ANO, NUMERO, ITEM, QUAN1, VATO1) VALUES (1, 2000, 1, 2, 2, 1.5)",
         })
        executa(db, sql);
}

struct TelaPainel : teste::TelaConsulta {
    TfrmConsulta_Dashboard& f = s->instancia<TfrmConsulta_Dashboard>();
    TelaPainel() {
        semeia(*db);
        mostra(f);
    }
    std::string caixa(const char* nome) { return f.caixa(nome)->Caption; }
    void evento_form(const std::string& controle, const std::string& ev, const std::string& extra = {}) {
        evento("_f=frmConsulta_Dashboard&_c=" + controle + "&_e=" + ev + extra);
    }
    /// Polls as the page does while the refresh runs, until it has ended.
    void espera_fim() {
        for (int i = 0; i < 500 && f.tmProgresso.Enabled; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            evento_form("tmProgresso", "timer");
        }
        ASSERT_FALSE(f.tmProgresso.Enabled);
    }
};

TEST(Painel, InicioDosPeriodos) {
    const Date hoje{2028, 3, 1};  // after a leap day
    const Date esperados[] = {{2028, 3, 1}, {2028, 2, 24}, {2028, 3, 1}, {2028, 2, 1}, {2028, 1, 1}, {2027, 3, 2}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(painel::InicioPeriodo(i, hoje), esperados[i]) << i;
}

TEST(Painel, FormatosDosValores) {
    using painel::Formato;
    EXPECT_EQ(painel::Formata(Value{}, Formato::Decimal), "0,00");
    EXPECT_EQ(painel::Formata(Value{}, Formato::Inteiro), "0");
    EXPECT_EQ(painel::Formata(Value{}, Formato::Contagem), "0");
    EXPECT_EQ(painel::Formata(Value{123456.789}, Formato::Decimal), "123456,79");
    EXPECT_EQ(painel::Formata(Value{int64_t{1234567}}, Formato::Contagem), "1234567");
}

// The first refresh runs by itself; every counter, the sum of the other care and the formats.
TEST(FormularioPainel, ContadoresDeHojeEDe7Dias) {
    TelaPainel t;
    EXPECT_EQ(t.f.lblAtualizado.Caption, "...");
    t.evento_form("tmPrimeiraVez", "timer");
    EXPECT_FALSE(t.f.btnAtualizar.Enabled);
    EXPECT_EQ(t.f.lblAtualizado.Caption, "Atualizando...");
    t.espera_fim();
    const std::pair<const char*, const char*> hoje[] = {
        {"lblUNID_QTD", "3"},           {"lblUNID_CNES", "1"},
        {"lblUNID_ESTOQUE", "1"},       {"lblPACIENTES_QTD", "3"},
        {"lblPACIENTES_ATIVOS", "1"},   {"lblPACIENTES_FLUTUANTES", "1"},
        {"lblPACIENTES_INATIVOS", "1"}, {"lblPROD_QTD", "2"},
        {"lblPROD_SALDO", "1"},         {"lblPROD_ESTOQUE", "1234,50"},
        {"lblPROD_ITENS", "10"},        {"lblFA_QTD", "2"},
        {"lblFA_GESTANTES", "1"},       {"lblFA_FALTAS", "1"},
        {"lblFA_TRIAGEM", "1"},         {"lblFA_POS", "0"},
        {"lblOUT_COLETIVAS", "1"},      {"lblOUT_PRODUCAO", "1"},
        {"lblOUT_GERAL", "2"},          {"lblFARMA_ENTRADAS", "1"},
        {"lblFARMA_IENTRADAS", "7"},    {"lblFARMA_VENTRADAS", "11,75"},
        {"lblFARMA_VSAIDAS", "0,00"},   {"lblEX_ITENS", "0"},
    };
    for (const auto& [nome, valor] : hoje) EXPECT_EQ(t.caixa(nome), valor) << nome;
    EXPECT_TRUE(t.f.btnAtualizar.Enabled);
    EXPECT_TRUE(t.f.Mascara.empty());
    EXPECT_EQ(t.f.lblAtualizado.Caption.rfind("Atualizado às ", 0), 0u) << t.f.lblAtualizado.Caption;
    EXPECT_TRUE(t.f.tmAtualizar.Enabled);
    EXPECT_NE(t.f.mmLog.Text.find("lblEX_EXTERNOS 0"), std::string::npos);
    // The default interval (an hour) outlasts the session time-out: the open board keeps its
    // session alive with requests of its own.
    EXPECT_EQ(t.f.tmAtualizar.Interval, 3600000);
    EXPECT_TRUE(t.f.tmManter.Enabled);
    EXPECT_LT(std::chrono::milliseconds(t.f.tmManter.Interval), UniServerModule().SessionTimeout);
    t.evento_form("cbIntervalo", "change", "&cbIntervalo=4");
    EXPECT_EQ(t.f.tmAtualizar.Interval, 60000);
    EXPECT_TRUE(t.f.tmAtualizar.Enabled);

    // A new period applies from the next refresh only; F2 runs it.
    t.evento_form("cbPeriodo", "change", "&cbPeriodo=1");
    EXPECT_EQ(t.caixa("lblFA_QTD"), "2");
    t.evento_form("atF2", "tecla");
    t.espera_fim();
    EXPECT_EQ(t.caixa("lblFA_QTD"), "3");
    EXPECT_EQ(t.caixa("lblFA_POS"), "1");
    EXPECT_EQ(t.caixa("lblOUT_GERAL"), "3");
    EXPECT_EQ(t.f.edDataAte.Text, format_date(Date::today(), "mm/dd/yyyy"));
}

// A refresh whose database cannot be reached: the message, the mask down, the button back, the
// failure in the status and the timer still running; the next refresh recovers.
TEST(FormularioPainel, FalhaERecupera) {
    TelaPainel t;
    TuMM& mm = modulo_principal(*t.s);
    mm.CAM_BANCO = t.bancos.pasta + "/NAO_EXISTE.FDB";
    t.enviado.clear();
    t.evento_form("btnAtualizar", "click");
    t.espera_fim();
    EXPECT_NE(t.enviado.find("caixa"), std::string::npos);
    EXPECT_TRUE(t.f.Mascara.empty());
    EXPECT_TRUE(t.f.btnAtualizar.Enabled);
    EXPECT_EQ(t.f.lblAtualizado.Caption.rfind("Falha na atualização às ", 0), 0u) << t.f.lblAtualizado.Caption;
    EXPECT_TRUE(t.f.tmAtualizar.Enabled);
    mm.CAM_BANCO = t.bancos.principal;
    t.evento_form("tmAtualizar", "timer");
    t.espera_fim();
    EXPECT_EQ(t.caixa("lblUNID_QTD"), "3");
    EXPECT_EQ(t.f.lblAtualizado.Caption.rfind("Atualizado às ", 0), 0u);
}

// Boards asking for the same database and period share one computation.
TEST(Painel, ResultadoCompartilhado) {
    teste::BancosTeste b;
    painel::define_config(std::chrono::seconds(60), 4);
    const Date hoje = Date::today();
    auto a = painel::Inicia(b.principal, credenciais_banco(), hoje, hoje);
    auto c = painel::Inicia(b.principal, credenciais_banco(), hoje, hoje);
    auto outro = painel::Inicia(b.principal, credenciais_banco(), painel::InicioPeriodo(1, hoje), hoje);
    EXPECT_EQ(a, c);
    EXPECT_NE(a, outro);
    for (int i = 0; i < 500 && !(a->concluida() && outro->concluida()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(a->falhou());
    // Sequential on one attachment gives the same counters.
    auto att = b.abre_principal();
    auto seq = painel::ExecutaSequencial(*att, hoje, hoje);
    const auto ea = a->estado(), es = seq->estado();
    for (size_t i = 0; i < ea.resultados.size(); ++i) EXPECT_EQ(ea.resultados[i].textos[0], es.resultados[i].textos[0]);
    painel::EsqueceCompartilhados();
}

}  // namespace
}  // namespace ondaria
