// The connection module: the user record of a launch, the installation paths.
#include <gtest/gtest.h>

#include "data/u_funcoes_dados.hpp"
#include "data/u_mensagens.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/u_dm_conexao.hpp"
#include "tests/support/banco_teste.hpp"

using namespace ondaria;

TEST(CaminhoSistema, Casos) {
    // Each case gives the text of a connection settings file and the expected installation path;
    // the second argument is "B" in every case.
    struct Caso {
        const char* ini;
        const char* esperado;
    } casos[] = {
        {"", "localhost/3050:C:\\MARVENTO\\VELTO\\\\DADOS\\"},
        {"[Conexao]\nDataBase=srv/3050:/opt/velto/dados/ORVO.FDB\n", "srv/3050:/opt/velto/DADOS/"},
        {"[Conexao]\nDataBase=servidor/3051:C:\\Marvento\\VELTO\\DADOS\\ORVO.FDB\n",
         "servidor/3051:C:\\Marvento\\VELTO\\DADOS\\"},
        {"[Conexao]\nDataBase=\\Sistemas\\BANCO\n", "localhost/3050:\\Sistemas\\BANCO\\DADOS\\"},
        {"[Conexao]\nDataBase=E\\DADOS\\ORVO.FDB\nSO_Servidor=LINUX\n", "localhost/3050:E\\/DADOS/"},
        // A text naming the main database outside a ...VELTO/DADOS folder: its own folder.
        {"[Conexao]\nDataBase=localhost/3050:/srv/portal/var/dados/ORVO.FDB\nSO_Servidor=LINUX\n",
         "localhost/3050:/srv/portal/var/dados/"},
        {"[Conexao]\nDataBase=localhost/3050:/home/marvelton/bases/orvo.fdb\n",
         "localhost/3050:/home/marvelton/bases/"},
        {"[Conexao]\nDataBase=srv/3050:D:\\Saude\\Bases\\ORVO.FDB\n", "srv/3050:D:\\Saude\\Bases\\"},
        {"\xEF\xBB\xBF[Conexao]\r\nDataBase=srv/3050:/opt/velto/dados/ORVO.FDB\r\n", "srv/3050:/opt/velto/DADOS/"},
    };
    for (auto& c : casos) EXPECT_EQ(CaminhoSistemaDe(c.ini, "B"), c.esperado) << c.ini;
}

TEST(JSONParaDados, CamposDoPrimeiroObjetoValoresAparadosVaziosNulos) {
    // Fields come from the first object only: " CODIGO " is trimmed to CODIGO, and EXTRA and
    // CAMINHOLOG of the second object never become fields.
    DataPacket pk = JSONParaDados(
        R"([{" CODIGO ":"7","NOME":"  MARIA  ","CAMINHODB":"localhost/3050:C:|DADOS|ORVO.FDB","OBS":"   "},
            {"CODIGO":"8","EXTRA":"x","CAMINHOLOG":"y"}])");
    ASSERT_EQ(pk.campos.size(), 4u);
    EXPECT_EQ(pk.campos[0].name, "CODIGO");
    // Each field is a string 256 wide.
    EXPECT_EQ(pk.campos[0].size, 256);
    ASSERT_EQ(pk.linhas.size(), 2u);
    EXPECT_EQ(pk.linhas[0].atual[1].as_string(), "MARIA");
    // A value of only spaces becomes null, and other values lose their surrounding spaces.
    EXPECT_TRUE(pk.linhas[0].atual[3].is_null());
    EXPECT_EQ(pk.linhas[1].atual[0].as_string(), "8");
    // A key missing from a later object leaves that field null.
    EXPECT_TRUE(pk.linhas[1].atual[1].is_null());
    // An empty or non-JSON text, an object, an empty array and an array of non-objects all throw.
    for (const char* ruim : {"", "não é json", "{}", "[]", "[1,2]"}) EXPECT_ANY_THROW(JSONParaDados(ruim)) << ruim;
}

TEST(TdmConexao, RegistroDoUsuarioECaminhos) {
    TuMM mm("/tmp");
    // Each "|" in CAMINHODB comes back as "\" from getCAMINHODB.
    EXPECT_TRUE(mm.dmConexao.CarregaVariaveisGlobais(
        R"([{"CODIGO":"1","CAMINHODB":"localhost/3050:C:|DADOS|ORVO.FDB","CAMINHOLOG":"L","CAMINHOFOTOS":"F"}])"));
    EXPECT_EQ(mm.dmConexao.getCAMINHODB(), "localhost/3050:C:\\DADOS\\ORVO.FDB");
    EXPECT_EQ(mm.dmConexao.getCODIGO(), "1");
    // A load that fails returns false and leaves cdsUser empty, dropping the record loaded before.
    EXPECT_FALSE(mm.dmConexao.CarregaVariaveisGlobais("lixo"));
    EXPECT_TRUE(mm.dmConexao.cdsUser().is_empty());
}

TEST(TdmConexao, SemCaminhoNoPrimeiroObjetoOCampoNaoExiste) {
    TuMM mm("/tmp");
    // The load succeeds, but CAMINHODB appears only in the second object, so it is not a field and
    // its getter throws DatabaseError naming it.
    ASSERT_TRUE(mm.dmConexao.CarregaVariaveisGlobais(R"([{"CODIGO":"1"},{"CAMINHODB":"x"}])"));
    try {
        mm.dmConexao.getCAMINHODB();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "cdsUser: Field 'CAMINHODB' not found");
    }
}

namespace {
// Records each message with its kind; notifications are ignored.
struct Caixa : Mensageiro {
    std::vector<std::pair<std::string, int>> msgs;
    void mensagem(const std::string& t, int k) override { msgs.emplace_back(t, k); }
    void notifica(const std::string&, int, int, bool, bool) override {}
};
}  // namespace

TEST(ValidaCampoLookup, PreencheOuLimpaEAvisa) {
    teste::SessaoTeste s;
    auto db = s.bancos.abre_principal();
    teste::executa(
        *db, "INSERT INTO CADSOCIAL (NMATRICULA, NOME, SEXO, NCARTAO) VALUES (5, 'ANA SOUZA', 'F', '700000000000005')");
    TUniClientDataSet cds("cdsAgeCon");
    cds.create_dataset({{"NMATRICULA", FieldType::String, 10},
                        {"PACIENTE", FieldType::String, 70},
                        {"NOME", FieldType::String, 70},
                        {"SEXO", FieldType::String, 1},
                        {"NCARTAO", FieldType::String, 15}});
    Caixa caixa;
    // Messages go to caixa until the old messenger is reinstalled below.
    Mensageiro* antes = define_mensageiro(&caixa);
    auto roda = [&] {
        // The lists map by position, so NOME fills PACIENTE and NOME. DATANASCIMENTO, FONE and
        // CD_MUNICIPIO are not fields of cds, and the lookup still succeeds.
        return ValidaCampoLookup(*s.dm, "CADSOCIAL", "NMATRICULA",
                                 "NOME,NOME,DATANASCIMENTO,SEXO,FONE,NCARTAO,CD_MUNICIPIO",
                                 "PACIENTE,NOME,DATANASCIMENTO,SEXO,FONE,NCARTAO,CD_MUNICIPIO",
                                 "Código do paciente não encontrado!", "S", cds["NMATRICULA"], "N");
    };
    cds.append();
    cds["NMATRICULA"].set_value("5");
    EXPECT_TRUE(roda().achou);
    EXPECT_EQ(cds["PACIENTE"].as_string(), "ANA SOUZA");
    EXPECT_EQ(cds["NCARTAO"].as_string(), "700000000000005");
    cds["NMATRICULA"].set_value("999");
    // A code with no row reports not found and asks for focus, clears the key and the filled
    // fields, and shows the message once with kind 0.
    auto r = roda();
    EXPECT_FALSE(r.achou);
    EXPECT_TRUE(r.foco);
    EXPECT_TRUE(cds["NMATRICULA"].is_null());
    EXPECT_TRUE(cds["PACIENTE"].is_null());
    ASSERT_EQ(caixa.msgs.size(), 1u);
    EXPECT_EQ(caixa.msgs[0], (std::pair<std::string, int>{"Código do paciente não encontrado!", 0}));
    define_mensageiro(antes);
    // A null field reads as an empty text.
    EXPECT_EQ(ValorCampo(cds["NMATRICULA"]), "");
}
