#pragma once
// The rules of the laboratory results: reading a typed web key and the second datum, the
// identity check of a request, the gathering of a request's results with the reference values
// in force on the request date and the patient's previous results, and the texts the report
// prints from them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/u_UniClientDataSet.hpp"
#include "data/u_criptografa.hpp"
#include "data/valor.hpp"

namespace ondaria {

class Tdm;

// Texts the citizen sees.
inline constexpr const char* kInformeChave = "Informe a chave de identificação!";
inline constexpr const char* kInformeParametro = "Informe o CNS (Cartão SUS) ou Nascimento do paciente para validação!";
inline constexpr const char* kChaveInvalida = "Chave inválida!";
inline constexpr const char* kDadosNaoConferem = "Dados do paciente não confere!";
/// The second datum is neither a date nor a card number: said before anything is checked.
inline constexpr const char* kFormatoDadoPaciente =
    "Informe um CNS (Cartão SUS) válido ou a data de nascimento (dd/mm/aaaa) do paciente!";
inline constexpr const char* kNaoProntos = "Os resultados ainda não estão prontos!";
inline constexpr const char* kPerguntaIdentificar =
    "Para visualizar sem chave será necessário se identificar antes!\rDeseja continuar?";

/// The request number of a typed web key: the key, trimmed, must be 18 hexadecimal digits that
/// decipher to nine digits; nullopt otherwise.
std::optional<std::string> LeChaveLaudo(TEvCriptografa& crip, std::string_view digitada);

/// The second datum typed beside the key: a birth date, or a health card number.
struct DadoPaciente {
    enum Tipo { Nenhum, Nascimento, Cartao } tipo = Nenhum;
    Date nascimento;
    std::string cartao;
};
/// A valid date (day/month/year, or its eight digits typed without the slashes, "12041985") is a
/// birth date; otherwise its digits must be exactly fifteen and form a valid health card number.
/// Anything else (a short, long or empty text, a day that does not exist, a number that fails the
/// check digit) is Nenhum: the screens refuse it by its format, before any check is counted.
DadoPaciente LeDadoPaciente(std::string_view texto);

/// The laboratory unit of request nr whose patient has that birth date or card; nullopt when none.
std::optional<int64_t> ConfereRequisicao(Tdm& dm, const std::string& nr, const DadoPaciente& dado);
/// The laboratory unit of request nr whose patient is the identified citizen; nullopt when none.
std::optional<int64_t> ConfereRequisicaoDoCidadao(Tdm& dm, const std::string& nr, const std::string& matricula);

/// Ages of the patient on the request date (days; months of 30.4375 days; years of 365.25
/// days; each truncated); all 0 when a date is missing.
struct IdadeLaudo {
    int64_t dias = 0, meses = 0, anos = 0;
};
IdadeLaudo CalculaIdadeLaudo(const Value& nascimento, const Value& requisicao);
/// The age as the header prints it: the number and " anos", " meses" or " dias"; and the kind
/// "A", "M" or "D".
struct IdadeDescrita {
    int64_t numero = 0;
    std::string descricao, tipo;
};
IdadeDescrita DescreveIdade(const Value& nascimento, const Value& requisicao);

/// One reference-value row as the reference query gives it: data is the date from which an
/// earlier version was replaced, null for a current row.
struct ValorNormal {
    std::string texto;
    Value sexo, idade_ini, idade_fim, tipo_idade;
    Value data;
};
/// Whether a reference row applies to a patient of that sex and age.
bool ValorNormalAplica(const ValorNormal& v, const std::string& sexo, const IdadeLaudo& idade);
/// Of the rows the reference query gives for a request date (the current rows and every version
/// replaced after that date), the ones in force on that date, in their order: for each slot of sex
/// and age bounds, its earliest replacement after the date, or the current row when none was
/// replaced. An empty sex (or "A") and an empty bound match any value of the other row: the query
/// itself compares them with "=", which never matches an empty value, and so gave a replaced row
/// beside its replacement.
std::vector<ValorNormal> ValoresEmVigor(const std::vector<ValorNormal>& vs);
/// The texts of the rows that apply, in order, joined by a carriage return. Rows for the
/// patient's age are more precise than rows for any age: when one of them applies, the rows
/// without age bounds are left out. A newborn's request carries the mother's sex
/// (recem_nascido): only rows for both sexes apply to it.
std::string TextoValoresNormais(const std::vector<ValorNormal>& vs, const std::string& sexo, const IdadeLaudo& idade,
                                bool recem_nascido = false);

/// Whether every line of a reference-values text already carries the unit as a word of its own
/// ("4,0 a 5,6 %" with "%"): the report then prints no unit after it, which would repeat it.
bool ValoresTrazemUnidade(const std::string& valores, const std::string& unidade);

/// One earlier result of the same exam.
struct ResultadoAnterior {
    Date data;
    std::string resultado, destaque;
};
/// "Resultado Anterior:" and, for each, two blanks, dd/mm/yy and the result with its mark in
/// parentheses; empty when there is none.
std::string TextoResultadosAnteriores(const std::vector<ResultadoAnterior>& rs);

/// What the two result columns print for a row.
struct TextoResultado {
    std::string resultado, resultado2;
    bool mostra_resultado2 = false;
};
TextoResultado CalculaResultado(const Value& de_resultado, const Value& de_resultado2, const Value& destacar);

/// A request's data for its report: the header row and the result rows (reference values and
/// previous results filled in). Restricted exams are left out. Only released items when
/// somente_liberados.
struct DadosLaudo {
    DataPacket cabecalho, itens;
};
DadosLaudo ColetaLaudo(Tdm& dm, int64_t unidade, const std::string& nr, bool somente_liberados);

/// The signature rows (DOCUMENTO_ANEXO) of a laboratory professional with the picture read from
/// the attachment database into ASSINATURA. A failing attachment database leaves the pictures
/// empty (the report then prints without one); it is noted on the error output.
DataPacket CarregaAssinaturas(Tdm& dm, const Value& cd_prof);

}  // namespace ondaria
