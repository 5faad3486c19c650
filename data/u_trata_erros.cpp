/*
 * Turns exception texts into Portuguese messages for the user and shows them. TraduzErro sorts an
 * exception into database, conversion or other errors and passes its text to a chain of rules.
 * Most rules match against the upper-cased text; the first match wins, and names are cut out of
 * the original text by offsets. TraduzErroGravacao handles write failures separately and chooses
 * between alert and error. MostraErro and MostraErroGravacao translate a failure and pass it to
 * Mensagem; an empty optional means nothing is shown.
 */
#include "data/u_trata_erros.hpp"

#include <stdexcept>
#include <string>

#include "base/erros.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/valor.hpp"

namespace ondaria {

namespace {

constexpr std::string_view kAtualize =
    "Será necessário atualizar o sistema.\r\rCaso a atualização não resolver, entre em contato com o seu "
    "Representante!";

constexpr size_t npos = std::string_view::npos;

// The text in [de, ate), empty when the bounds cross or fall outside: the rules cut error texts
// at fixed offsets and an unexpected text must still give a message.
std::string trecho(std::string_view s, size_t de, size_t ate) {
    // Out-of-range bounds are clamped: trecho("abc", 2, 10) gives "c", and trecho("abc", 5, 9)
    // gives "".
    if (ate > s.size()) ate = s.size();
    if (de >= ate) return {};
    return std::string(s.substr(de, ate - de));
}

bool contem(std::string_view s, std::string_view x) {
    return s.find(x) != npos;
}

// The name quoted after "FIELD"; without quotes, what lies between "FIELD" and the phrase that
// ends the text of the rule.
std::string campo_entre_aspas(std::string_view msg, std::string_view u, std::string_view fim) {
    // Offsets found in u are applied to msg. Adding 5 skips "FIELD": for "Field 'NOME' not found"
    // the result is NOME. A missing closing quote takes the rest of the text.
    const size_t campo = u.find("FIELD") + 5;
    const size_t aspa = msg.find_first_of("'\"", campo);
    if (aspa != npos) {
        const size_t fecha = msg.find(msg[aspa], aspa + 1);
        return trecho(msg, aspa + 1, fecha == npos ? msg.size() : fecha);
    }
    const size_t f = u.find(fim, campo);
    return apara(trecho(msg, campo, f == npos ? msg.size() : f));
}

// The text from de up to the next line feed, or the end.
std::string ate_quebra(std::string_view msg, size_t de) {
    if (de >= msg.size()) return {};
    const size_t lf = msg.find('\n', de);
    return trecho(msg, de, lf == npos ? msg.size() : lf);
}

// The name the engine gives on the line after a phrase of its message ("Table unknown\n-CADX\n-At
// line 1, column 15"): the lines of a Firebird status after the first begin with "-".
std::string nome_na_linha_seguinte(std::string_view msg, size_t fim_da_frase) {
    // When no line feed follows the phrase, the name is empty.
    size_t de = msg.find('\n', fim_da_frase);
    if (de == npos) return {};
    ++de;
    if (de < msg.size() && msg[de] == '-') ++de;
    return apara(ate_quebra(msg, de));
}

std::string apos(std::string_view msg, std::string_view marca) {
    const size_t p = msg.find(marca);
    if (p == npos) return {};
    // The +1 skips the separator after the marker: "Campo: NOME" gives "NOME". A missing marker
    // gives empty text.
    return trecho(msg, p + marca.size() + 1, msg.size());
}

std::string fora_da_faixa(std::string_view msg, std::string_view u) {
    constexpr std::string_view kValor = "is not a valid value for field";
    constexpr std::string_view kFaixa = "The allowed range is";
    // The phrase is looked up in the text as written first, then in its upper-cased form.
    size_t p = msg.find(kValor);
    if (p == npos) p = u.find(maiusculas(kValor));
    const std::string valor = apara(trecho(msg, 0, p));

    std::string baixo, alto;
    const size_t faixa = msg.find(kFaixa);
    // "to" is taken at its first occurrence anywhere in the text. For "'5' is not a valid value
    // for field X. The allowed range is 1 to 3" the result uses value '5', low 1 and high 3.
    const size_t to = msg.find("to");
    if (to != npos) {
        if (faixa != npos) baixo = apara(trecho(msg, faixa + kFaixa.size(), to));
        alto = apara(trecho(msg, to + 2, msg.size()));
    } else if (faixa != npos) {
        baixo = apara(trecho(msg, faixa + kFaixa.size(), msg.size()));
    }
    return "O valor informado (" + valor + ") é inválido!\rO valor deve estar entre  (" + baixo + ")  e  (" + alto +
           ")";
}

// Wraps a text as a message of the error kind.
std::optional<MensagemTraduzida> erro(std::string texto) {
    return MensagemTraduzida{std::move(texto), mtErro};
}

std::optional<MensagemTraduzida> traduz_banco(std::string_view msg) {
    // The rules are tried in order and the first match returns. Several of them compare the whole
    // upper-cased text, not just part of it.
    const std::string u = maiusculas(msg);
    if (contem(u, "FIELD") && contem(u, "NOT FOUND")) {
        const size_t campo = u.find("FIELD");
        // The table is the text before "FIELD" minus two characters: "CLIENTES: Field 'X' not
        // found" gives table CLIENTES and field X.
        const std::string tabela = trecho(msg, 0, campo >= 2 ? campo - 2 : 0);
        return erro("O Campo \"" + campo_entre_aspas(msg, u, "NOT FOUND") + "\" não foi encontrado na tabela " +
                    tabela + "!\r" + std::string(kAtualize));
    }
    if (contem(u, "FIELD") && contem(u, "IS NOT OF THE EXPECTED TYPE"))
        return erro("O tipo do campo \"" + campo_entre_aspas(msg, u, "IS NOT OF THE EXPECTED TYPE") +
                    "\" foi modificado!\r" + std::string(kAtualize));
    if (u == "KEY VIOLATION") return erro("Não foi possível inserir registro. Violação de chave!");
    if (u == "MASTER HAS DETAIL RECORDS. CANNOT DELETE OR MODIFY.")
        return erro(
            "Não é possivel remover este registro.\rEle está sendo utilizado em outro(s) cadastro(s).\r\r"
            "Verifique e tente novamente...");
    if (contem(u, "A VALID DATE")) return erro("Data inválida, favor corrigir.");
    if (const size_t p = u.find("MUST HAVE A VALUE"); p != npos)
        return erro("O campo " + trecho(msg, 6, p >= 1 ? p - 1 : 0) + " deve ser preenchido!");
    if (contem(u, "RECORD LOCKED BY"))
        return erro(
            "O acesso ao registro foi negado.\r\rEle está sendo usado por outro usuário.\rVerifique, ou tente mais "
            "tarde.");
    if (u == "RECORD/KEY DELETED") return erro("Este registro foi excluído por outro usuário!");
    if (contem(u, "FIELD VALUE REQUIRED")) return erro("O campo " + apos(msg, "Campo:") + " deve ser preenchido!");
    if (u == "CANNOT PERFORM THIS OPERATION ON A CLOSED DATASET")
        return erro("Um condutor de dados usado nesta janela está fechado!\rExperimente fechá-la e tentar novamente");
    if (contem(u, "TABLE DOES NOT EXIST")) return erro("Arquivo inexistente: " + apos(msg, "Arquivo:"));
    if (contem(u, "DATASET NOT IN EDIT OR INSERT MODE"))
        return erro("O condutor de dados não está em modo de edição ou inserção!");
    // This text shows no message at all.
    if (contem(u, "CANNOT FOCUS A DISABLE")) return std::nullopt;
    if (contem(u, "EMPTY DATASET")) return erro("Operação inválida para uma tabela vazia!");
    // This rule checks msg as written, not u, so it matches only when the text is upper-case.
    if (contem(msg, "CIRCULAR DATALINKS")) return erro("Ocorreu um erro circular!");
    if (contem(u, "IS NOT A VALID FLOATING")) return erro("Número inválido, favor corrigir!");
    if (contem(u, "INVALID INPUT VALUE")) return erro("Conteúdo inválido informado! Favor corrigir");
    if (contem(u, "IS NOT A VALID VALUE FOR FIELD")) return erro(fora_da_faixa(msg, u));
    if (contem(u, "UNABLE TO COMPLETE")) return erro("Falha de conexão! \rErro original:" + std::string(msg));
    // The engine reports an unknown table or column in the middle of its message, so the rules
    // for these texts (below, by offsets from their start) never see it as it comes.
    if (const size_t p = u.find("TABLE UNKNOWN"); p != npos)
        return erro("A tabela \"" + nome_na_linha_seguinte(msg, p) + "\" não foi encontrada no banco de dados! \r" +
                    std::string(kAtualize));
    if (const size_t p = u.find("COLUMN UNKNOWN"); p != npos)
        return erro("O Campo \"" + nome_na_linha_seguinte(msg, p) + "\" não foi encontrado na tabela! \r" +
                    std::string(kAtualize));
    // An empty text shows nothing; any other unmatched text is shown as it came.
    if (msg.empty()) return std::nullopt;
    return erro("Ocorreu o seguinte erro: " + std::string(msg));
}

std::optional<MensagemTraduzida> traduz_outro(std::string_view msg) {
    const std::string u = maiusculas(msg);
    // Offset 14 is the length of "Table unknown" plus one, so this rule assumes the phrase opens
    // the text.
    if (contem(u, "TABLE UNKNOWN"))
        return erro("A tabela \"" + ate_quebra(msg, 14) + "\" não foi encontrada no banco de dados! \r" +
                    std::string(kAtualize));
    if (const size_t p = u.find("COLUMN UNKNOWN"); p != npos)
        return erro("O Campo \"" + ate_quebra(msg, u.find("UNKNOWN", p) + 8) + "\" não foi encontrado na tabela! \r" +
                    std::string(kAtualize));
    if (const size_t q = u.find("NOT FOUND"); q != npos) {
        const size_t p = u.find("FIELD");
        // Without "FIELD", a "not found" text shows nothing; with it, the name is cut from 8 past
        // "FIELD" to 2 before "NOT FOUND".
        if (p == npos) return std::nullopt;
        return erro("O Campo \"" + trecho(msg, p + 8, q >= 2 ? q - 2 : 0) + "\" não foi encontrado na tabela! \r" +
                    std::string(kAtualize));
    }
    if (contem(u, "USUARIO E/OU SENHA")) return erro("Usuário e/ou senha inválidos!");
    return erro("O seguinte erro ocorreu.\rErro:" + std::string(msg));
}

}  // namespace

std::optional<MensagemTraduzida> TraduzErro(ClasseErro classe, std::string_view mensagem) {
    // Conversion errors and access violations get fixed texts; any other class falls through to
    // traduz_outro.
    switch (classe) {
        case ClasseErro::Banco:
            return traduz_banco(mensagem);
        case ClasseErro::Conversao:
            return erro("Data ou número inválido! Verifique.\r\rO seguinte Erro Ocorreu:" + std::string(mensagem));
        case ClasseErro::ViolacaoAcesso:
            return erro("Erro de violação de compartilhamento de memória!");
        case ClasseErro::Outro:
            break;
    }
    return traduz_outro(mensagem);
}

std::optional<MensagemTraduzida> TraduzErro(const std::exception& e) {
    ClasseErro classe = ClasseErro::Outro;
    // The class is chosen by dynamic type: std::invalid_argument and std::out_of_range, which
    // stoi-style parsers throw, count as conversion errors.
    if (dynamic_cast<const DatabaseError*>(&e))
        classe = ClasseErro::Banco;
    else if (dynamic_cast<const ConversionError*>(&e) || dynamic_cast<const std::invalid_argument*>(&e) ||
             dynamic_cast<const std::out_of_range*>(&e))
        classe = ClasseErro::Conversao;
    return TraduzErro(classe, e.what());
}

MensagemTraduzida TraduzErroGravacao(std::string_view texto) {
    // Always returns a message. A deadlock is an error; every other case is an alert. Several
    // cases append the upper-cased text, while the fallback appends the original text.
    const std::string u = maiusculas(texto);
    if (contem(u, "DEADLOCK"))
        return {
            "Ocorreram problemas e o sistema será finalizado!\r\rTente novamente! Se persistir, entre em contato "
            "com seu representante ou suporte técnico, informando o problema abaixo.\r\rDescrição: \r\r" +
                u,
            mtErro};
    if (contem(u, "FK_"))
        return {
            "Atenção!!! \r\rExistem outros registros que dependem do que você está tentando alterar ou "
            "excluir...\rA operação será cancelada.\r\r Erro de chave estrangeira:\r\r" +
                u,
            mtAlerta};
    if (contem(u, "UNIQUE INDEX") || contem(u, "PK_"))
        return {
            "Atenção!!! \r\rViolação de chave primária! Registro já existe...\r\rA operação será cancelada.\r\r" + u,
            mtAlerta};
    // This case adds no copy of the engine's text.
    if (contem(u, "MUST HAVE A VALUE"))
        return {"Atenção!!! \r\rCampo de preencimento obrigatório não informado!!!\r\rFavor informar um valor",
                mtAlerta};
    if (contem(u, "COLUMN UNKNOWN"))
        return {
            "Atenção!!! \r\rCampo não encontrado no Banco de Dados...\rEfetuar atualização dos Scripts...\r\rErro "
            "de campo não encontrado:\r\r" +
                u,
            mtAlerta};
    return {"Ocorreram Problemas...\r\r" + std::string(texto), mtAlerta};
}

// Both run inside error handlers, where a second failure would hide the first: they never raise.
void MostraErro(const std::exception& e) {
    try {
        // An empty translation shows nothing.
        if (const auto m = TraduzErro(e)) Mensagem(m->texto, m->tipo);
    } catch (const std::exception& e2) {
        // A failure while showing the error is logged; any non-standard exception is swallowed
        // without a log.
        registro::erro(std::string("falha ao mostrar um erro: ") + e2.what());
    } catch (...) {
    }
}

void MostraErroGravacao(std::string_view texto) {
    try {
        // Unlike MostraErro, this always shows a message, because TraduzErroGravacao never returns
        // an empty one.
        const auto m = TraduzErroGravacao(texto);
        Mensagem(m.texto, m.tipo);
    } catch (const std::exception& e2) {
        registro::erro(std::string("falha ao mostrar um erro de gravação: ") + e2.what());
    } catch (...) {
    }
}

}  // namespace ondaria
