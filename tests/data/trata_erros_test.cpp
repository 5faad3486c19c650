/*
 * Checks how raw error texts become the messages a user sees, and how those messages reach the
 * user. TraduzErro takes an error class with its text, or an exception it sorts into a class, and
 * returns an optional MensagemTraduzida; nullopt means nothing is shown. TraduzErroGravacao turns
 * errors raised while saving into an alert or an error. MostraErro, MostraErroGravacao, Mensagem
 * and Notifica hand their result to the Mensageiro set for the thread with define_mensageiro, and
 * do nothing when none is set. script_notifica and icone_mensagem turn message kinds into
 * notification scripts and icon names.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/erros.hpp"
#include "data/u_mensagens.hpp"
#include "data/u_trata_erros.hpp"
#include "data/valor.hpp"
#include "tests/support/banco_teste.hpp"

namespace ondaria {
namespace {

// Tail shared by the messages about missing tables, missing fields and changed field types, so the
// expected texts below stay readable.
const std::string kAtualize =
    "Será necessário atualizar o sistema.\r\rCaso a atualização não resolver, entre em contato com o seu "
    "Representante!";

// One case of the table; a nullopt texto means TraduzErro must return no message at all.
struct Row {
    ClasseErro classe;
    std::string mensagem;
    std::optional<std::string> texto;  // nullopt: nothing is shown
};

// The rows pin the matching rules. "key violation" matches only as the whole text, so "Key
// violation on AGENDA" falls to the generic "Ocorreu o seguinte erro:". Circular datalinks match
// only in upper case. Names are taken from the text: the dataset before the colon and the field
// between quotes. "15 ... range is 1 to 10" yields 15, 1 and 10. An empty text shows nothing.
TEST(TraduzErro, Table) {
    using enum ClasseErro;
    // For "Table unknown\nCADX\n...", the table name is the line after the first; without it, the
    // quotes stay empty.
    const Row rows[] = {
        {Banco, "cdsPaciente: Field 'NOME' not found",
         "O Campo \"NOME\" não foi encontrado na tabela cdsPaciente!\r" + kAtualize},
        {Banco, "Field NOME not found", "O Campo \"NOME\" não foi encontrado na tabela !\r" + kAtualize},
        {Banco, "Type mismatch: field 'IDADE' is not of the expected type",
         "O tipo do campo \"IDADE\" foi modificado!\r" + kAtualize},
        {Banco, "key violation", "Não foi possível inserir registro. Violação de chave!"},
        {Banco, "Key violation on AGENDA", "Ocorreu o seguinte erro: Key violation on AGENDA"},
        {Banco, "Master has detail records. Cannot delete or modify.",
         "Não é possivel remover este registro.\rEle está sendo utilizado em outro(s) cadastro(s).\r\rVerifique e "
         "tente novamente..."},
        {Banco, "'31/02/2024' is not a valid date", "Data inválida, favor corrigir."},
        {Banco, "Field 'NOME' must have a value", "O campo 'NOME' deve ser preenchido!"},
        {Banco, "must have a value", "O campo  deve ser preenchido!"},
        {Banco, "Record locked by another user",
         "O acesso ao registro foi negado.\r\rEle está sendo usado por outro usuário.\rVerifique, ou tente mais "
         "tarde."},
        {Banco, "Record/key deleted", "Este registro foi excluído por outro usuário!"},
        {Banco, "Field value required. Campo: NOME", "O campo NOME deve ser preenchido!"},
        {Banco, "Field value required", "O campo  deve ser preenchido!"},
        {Banco, "Cannot perform this operation on a closed dataset",
         "Um condutor de dados usado nesta janela está fechado!\rExperimente fechá-la e tentar novamente"},
        {Banco, "Table does not exist. Arquivo: CADX.DB", "Arquivo inexistente: CADX.DB"},
        {Banco, "Dataset not in edit or insert mode", "O condutor de dados não está em modo de edição ou inserção!"},
        {Banco, "Cannot focus a disabled or invisible window", std::nullopt},
        {Banco, "Operation not applicable to an empty dataset", "Operação inválida para uma tabela vazia!"},
        {Banco, "CIRCULAR DATALINKS are not allowed", "Ocorreu um erro circular!"},
        {Banco, "Circular datalinks are not allowed", "Ocorreu o seguinte erro: Circular datalinks are not allowed"},
        {Banco, "'1,2,3' is not a valid floating point value", "Número inválido, favor corrigir!"},
        {Banco, "Invalid input value", "Conteúdo inválido informado! Favor corrigir"},
        {Banco, "15 is not a valid value for field 'DIA'. The allowed range is 1 to 10",
         "O valor informado (15) é inválido!\rO valor deve estar entre  (1)  e  (10)"},
        {Banco, "Unable to complete network request to host \"srv\"",
         "Falha de conexão! \rErro original:Unable to complete network request to host \"srv\""},
        {Banco, "lock conflict on no wait transaction",
         "Ocorreu o seguinte erro: lock conflict on no wait transaction"},
        {Banco, "", std::nullopt},
        {Conversao, "'x' is not a valid integer value",
         "Data ou número inválido! Verifique.\r\rO seguinte Erro Ocorreu:'x' is not a valid integer value"},
        {ViolacaoAcesso, "Access violation at address 00000000", "Erro de violação de compartilhamento de memória!"},
        {Outro, "Table unknown\nCADX\nAt line 1, column 15",
         "A tabela \"CADX\" não foi encontrada no banco de dados! \r" + kAtualize},
        {Outro, "Table unknown", "A tabela \"\" não foi encontrada no banco de dados! \r" + kAtualize},
        {Outro, "Dynamic SQL Error\nColumn unknown\nNOME\nAt line 1, column 8",
         "O Campo \"NOME\" não foi encontrado na tabela! \r" + kAtualize},
        {Outro, "Column unknown", "O Campo \"\" não foi encontrado na tabela! \r" + kAtualize},
        {Outro, "Field: 'NOME' not found", "O Campo \"NOME\" não foi encontrado na tabela! \r" + kAtualize},
        {Outro, "Printer not found", std::nullopt},
        {Outro, "Usuario e/ou senha invalidos", "Usuário e/ou senha inválidos!"},
        {Outro, "Division by zero", "O seguinte erro ocorreu.\rErro:Division by zero"},
    };
    for (const auto& r : rows) {
        const auto m = TraduzErro(r.classe, r.mensagem);
        // Suppressed rows only need the empty result; there is no type to compare.
        if (!r.texto) {
            EXPECT_EQ(m, std::nullopt) << r.mensagem;
            continue;
        }
        ASSERT_TRUE(m.has_value()) << r.mensagem;
        EXPECT_EQ(m->texto, *r.texto) << r.mensagem;
        // Every translated row of this table comes back as an error, never as an alert.
        EXPECT_EQ(m->tipo, mtErro) << r.mensagem;
    }
}

// The exception overload picks the class from the exception's type. DatabaseError is treated as a
// database error, and ConversionError, std::invalid_argument and std::out_of_range as conversion
// errors. Anything else gets the generic text.
TEST(TraduzErro, ClassifiesExceptions) {
    EXPECT_EQ(TraduzErro(DatabaseError("KEY VIOLATION"))->texto,
              "Não foi possível inserir registro. Violação de chave!");
    const std::string conversao = "Data ou número inválido! Verifique.\r\rO seguinte Erro Ocorreu:";
    EXPECT_EQ(TraduzErro(ConversionError("'x' is not a valid date"))->texto, conversao + "'x' is not a valid date");
    // The standard exceptions thrown by std::stoi read as conversion errors, with their what()
    // appended.
    EXPECT_EQ(TraduzErro(std::invalid_argument("stoi"))->texto, conversao + "stoi");
    EXPECT_EQ(TraduzErro(std::out_of_range("stoi"))->texto, conversao + "stoi");
    // Outside the database family the key-violation text is only a generic error.
    EXPECT_EQ(TraduzErro(std::runtime_error("KEY VIOLATION"))->texto, "O seguinte erro ocorreu.\rErro:KEY VIOLATION");
}

// The texts as the engine raises them, not as a person would type them.
TEST(TraduzErro, ErrosDeUmBancoReal) {
    teste::BancosTeste b;
    auto att = b.abre_principal();
    // The lambda gives the translated text, "(nada)" when the translation is suppressed, and "(sem
    // erro)" when the statement runs. A statement that unexpectedly succeeds therefore fails the
    // comparison instead of passing silently.
    auto traduz = [&](const std::string& sql) -> std::string {
        try {
            teste::executa(*att, sql);
        } catch (const DatabaseError& e) {
            const auto m = TraduzErro(e);
            return m ? m->texto : "(nada)";
        }
        return "(sem erro)";
    };
    EXPECT_EQ(traduz("SELECT * FROM CADX"), "A tabela \"CADX\" não foi encontrada no banco de dados! \r" + kAtualize);
    // The engine puts the unknown column's name on its own line, and that name is what lands
    // between the quotes.
    EXPECT_EQ(traduz("SELECT NOMEX FROM CADSOCIAL"), "O Campo \"NOMEX\" não foi encontrado na tabela! \r" + kAtualize);
    // No server listens on port 1: the engine cannot reach it.
    try {
        // Building the attachment must throw; reaching the next line means a connection was made.
        fb::Attachment("127.0.0.1/1:/nao/existe/ORVO.FDB", credenciais_banco());
        ADD_FAILURE() << "conectou";
    } catch (const DatabaseError& e) {
        // rfind with position 0 tests only the prefix, since the rest of the engine's text is not
        // fixed.
        EXPECT_EQ(TraduzErro(e)->texto.rfind("Falha de conexão! \rErro original:Unable to complete network request", 0),
                  0u)
            << e.what();
    }
}

// The original text is upper-cased into the message: "deadlock\nupdate conflicts" ends as
// "DEADLOCK\nUPDATE CONFLICTS". The exceptions are the required-field case, which drops it, and
// the fallback, which keeps it as given. Deadlocks are errors, and every other row is an alert.
TEST(TraduzErroGravacao, Table) {
    struct Gravacao {
        std::string texto;
        MensagemTraduzida esperada;
    } rows[] = {
        {"deadlock\nupdate conflicts",
         {"Ocorreram problemas e o sistema será finalizado!\r\rTente novamente! Se persistir, entre em contato com "
          "seu representante ou suporte técnico, informando o problema abaixo.\r\rDescrição: \r\rDEADLOCK\nUPDATE "
          "CONFLICTS",
          mtErro}},
        {"violation of FOREIGN KEY constraint \"fk_agenda_uni\"",
         {"Atenção!!! \r\rExistem outros registros que dependem do que você está tentando alterar ou excluir...\rA "
          "operação será cancelada.\r\r Erro de chave estrangeira:\r\rVIOLATION OF FOREIGN KEY CONSTRAINT "
          "\"FK_AGENDA_UNI\"",
          mtAlerta}},
        {"violation of PRIMARY or UNIQUE KEY constraint \"PK_AGENDA\"",
         {"Atenção!!! \r\rViolação de chave primária! Registro já existe...\r\rA operação será "
          "cancelada.\r\rVIOLATION OF PRIMARY OR UNIQUE KEY CONSTRAINT \"PK_AGENDA\"",
          mtAlerta}},
        {"attempt to store duplicate value in unique index \"IX\"",
         {"Atenção!!! \r\rViolação de chave primária! Registro já existe...\r\rA operação será "
          "cancelada.\r\rATTEMPT TO STORE DUPLICATE VALUE IN UNIQUE INDEX \"IX\"",
          mtAlerta}},
        {"Field 'NOME' must have a value",
         {"Atenção!!! \r\rCampo de preencimento obrigatório não informado!!!\r\rFavor informar um valor", mtAlerta}},
        {"Column unknown\nX",
         {"Atenção!!! \r\rCampo não encontrado no Banco de Dados...\rEfetuar atualização dos Scripts...\r\rErro de "
          "campo não encontrado:\r\rCOLUMN UNKNOWN\nX",
          mtAlerta}},
        {"Something else", {"Ocorreram Problemas...\r\rSomething else", mtAlerta}},
    };
    for (const auto& r : rows) EXPECT_EQ(TraduzErroGravacao(r.texto), r.esperada) << r.texto;
}

// Test Mensageiro that keeps each message as a MensagemTraduzida. It stores each notification as
// the script script_notifica builds from its arguments, so the test can count and inspect both.
struct Gravador : Mensageiro {
    std::vector<MensagemTraduzida> mensagens;
    std::vector<std::string> notificacoes;
    void mensagem(const std::string& texto, int tipo) override { mensagens.push_back({texto, tipo}); }
    void notifica(const std::string& texto, int tipo, int tempo, bool espera, bool fecha) override {
        notificacoes.push_back(script_notifica(texto, tipo, tempo, espera, fecha));
    }
};

TEST(Mensagens, GoToTheSessionOfTheThreadOrNowhere) {
    // With no Mensageiro set for the thread, both calls must return without effect.
    Mensagem("sem sessão", mtInfo);  // outside a session nothing happens
    MostraErro(DatabaseError("Field 'NOME' must have a value"));

    Gravador sessao;
    Mensageiro* anterior = define_mensageiro(&sessao);
    EXPECT_EQ(mensageiro_atual(), &sessao);
    MostraErro(DatabaseError("Field 'NOME' must have a value"));
    // This text is suppressed like the table's "Cannot focus" row, so it adds nothing to the
    // session.
    MostraErro(DatabaseError("Cannot focus a disabled window"));
    MostraErroGravacao("PK_X");
    Notifica("Salvo", ntSucesso, 3000);
    EXPECT_EQ(define_mensageiro(anterior), &sessao);

    // Only two messages arrive: the required-field error and the save alert from
    // MostraErroGravacao; the notification is kept apart.
    ASSERT_EQ(sessao.mensagens.size(), 2u);
    EXPECT_EQ(sessao.mensagens[0], (MensagemTraduzida{"O campo 'NOME' deve ser preenchido!", mtErro}));
    EXPECT_EQ(sessao.mensagens[1].tipo, mtAlerta);
    ASSERT_EQ(sessao.notificacoes.size(), 1u);
}

// Kinds 0 to 3 have icons; any other kind, such as 7 or -1, gives an empty name.
TEST(Mensagens, IconPerKind) {
    const std::pair<int, std::string_view> rows[] = {{0, "ialert.png"}, {1, "ierro.png"}, {2, "iinfo.png"},
                                                     {3, "ihelp.png"},  {7, ""},          {-1, ""}};
    for (const auto& [tipo, icone] : rows) EXPECT_EQ(icone_mensagem(tipo), icone) << tipo;
}

// Each script first sets timeout, waitForMove and clickToClose, then calls the humane function for
// the kind. An unknown kind (9) yields the settings alone.
TEST(Mensagens, NotificationScripts) {
    const std::string ajustes = "humane.timeout=3000;humane.waitForMove=false;humane.clickToClose=false;";
    EXPECT_EQ(script_notifica("Diga \"oi\"", ntSucesso, 3000, false, false),
              ajustes + "humane.success(\"Diga &quot;oi&quot;\");");
    EXPECT_EQ(script_notifica("x", ntErro, 5000, true, true),
              "humane.timeout=5000;humane.waitForMove=true;humane.clickToClose=true;humane.error(\"x\");");
    EXPECT_EQ(script_notifica("x", ntInfo, 3000, false, false), ajustes + "humane.info(\"x\");");
    EXPECT_EQ(script_notifica("x", ntLog, 3000, false, false), ajustes + "humane.log(\"x\");");
    EXPECT_EQ(script_notifica("x", 9, 3000, false, false), ajustes);
    EXPECT_EQ(script_notifica("a\\b\r\n</script>\xE2\x80\xA8", ntSucesso, 3000, false, false),
              ajustes + "humane.success(\"a\\\\b\\r\\n<\\/script>\\u2028\");");
}

}  // namespace
}  // namespace ondaria
