/*
 * Implements the shared stateless helpers, most of them pure text or date transformations. The
 * private helpers at the top supply digit tests, UTF-8 sequence lengths, the accent map,
 * round-half-to-even and the millisecond clock that IdadeExtenso measures with. The accent map is
 * built on the first call of RemoveAcentos and kept in a function-local static. The version
 * routines recognise only the running executable, compared through /proc/self/exe, and report the
 * compile-time ONDARIA_VERSION for it.
 */
#include "data/u_funcoes.hpp"

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "base/texto.hpp"
#include "data/u_mensagens.hpp"

#ifndef ONDARIA_VERSION
#define ONDARIA_VERSION "1.0.0.0"
#endif

namespace ondaria {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the UTF-8 sequence that starts with this byte (1 for stray continuation bytes).
size_t utf8_len(unsigned char c) {
    // Lead bytes F8-FF fall to 1 below, like stray continuation bytes 80-BF, so a malformed byte
    // is copied through on its own.
    if (c >= 0xF0 && c <= 0xF7) return 4;
    if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

std::map<std::string, char, std::less<>> tabela_acentos() {
    constexpr std::string_view com = "áâãàäåÁÂÃÀÄÅéêèëÉÊÈËíîìïÍÎÌÏóôõòöÓÔÕÒÖúûùüÚÛÙÜñÑýÿÝÇç";
    constexpr std::string_view sem = "aaaaaaAAAAAAeeeeEEEEiiiiIIIIoooooOOOOOuuuuUUUUnNyyYCc";
    std::map<std::string, char, std::less<>> m;
    size_t i = 0;
    // Walks the plain string one byte at a time and the accented string one UTF-8 sequence at a
    // time, so both strings must list the same letters in the same order; for example, the two
    // bytes of á map to 'a'.
    for (char plano : sem) {
        const size_t n = utf8_len(static_cast<unsigned char>(com[i]));
        m.emplace(std::string(com.substr(i, n)), plano);
        i += n;
    }
    return m;
}

// Banker's rounding, which the age text has always used.
int64_t arredonda_par(double x) {
    const double piso = std::floor(x);
    const double resto = x - piso;
    auto r = static_cast<int64_t>(piso);
    // Example: 2.5 gives piso 2 and resto 0.5, and r is even, so it stays 2; 3.5 gives 4; -0.5
    // gives piso -1 and resto 0.5, and r is odd, so it becomes 0.
    if (resto > 0.5 || (resto == 0.5 && r % 2 != 0)) ++r;
    return r;
}

std::optional<int64_t> milissegundos(std::string_view texto) {
    const auto dt = parse_datetime(texto);
    if (!dt) return std::nullopt;
    const Time& t = dt->hora;
    // Counts from the date's day number, so the difference of two texts is the elapsed time in
    // milliseconds, including the time of day.
    return dt->data.to_days() * 86400000 + ((t.hora * 60 + t.minuto) * 60 + t.segundo) * 1000 + t.milis;
}

std::string versao_do_programa(const std::filesystem::path& arquivo) {
    std::error_code ec;
    if (!std::filesystem::exists(arquivo, ec)) return {};
    if (std::filesystem::equivalent(arquivo, "/proc/self/exe", ec)) return ONDARIA_VERSION;
    return {};
}

}  // namespace

bool ValidaCNS(std::string_view numero, bool avisa) {
    bool valido = numero.size() >= 15;
    int soma = 0;
    // Weights run from 15 for the first digit down to 1 for the fifteenth; characters after the
    // fifteenth are not checked at all.
    for (size_t i = 0; valido && i < 15; ++i) {
        if (!is_digit(numero[i]))
            valido = false;
        else
            soma += (numero[i] - '0') * static_cast<int>(15 - i);
    }
    valido = valido && soma % 11 == 0 && numero != "000000000000000";
    if (!valido && avisa) Mensagem("Número cartão SUS inválido.", mtErro);
    return valido;
}

int CalculaIdade(std::string_view dataRef, std::string_view dataNasc) {
    if (aparado(dataRef).empty() || aparado(dataNasc).empty()) return 0;
    const auto ref = parse_date(dataRef);
    const auto nasc = parse_date(dataNasc);
    if (!ref || !nasc) return 0;
    int idade = ref->ano - nasc->ano;
    // The year count drops by one when the birthday has not yet come in the reference year: a
    // reference of 2024-03-04 and a birth of 1990-03-05 give 34 - 1 = 33.
    if (ref->mes < nasc->mes || (ref->mes == nasc->mes && ref->dia < nasc->dia)) --idade;
    return idade;
}

std::string IdadeExtenso(std::string_view data1, std::string_view data2) {
    int64_t anos = 0, meses = 0, dias = 0;
    // value_or instead of * on the optionals: GCC cannot see that both hold a value here.
    const auto m1 = aparado(data1).empty() ? std::nullopt : milissegundos(data1);
    const auto m2 = aparado(data2).empty() ? std::nullopt : milissegundos(data2);
    if (m1 && m2) {
        constexpr double kDia = 86400000.0;
        const int64_t a = m1.value_or(0), b = m2.value_or(0);
        const int64_t ms = a > b ? a - b : b - a;
        // Example: dates 400 days apart give anos 400/365.25 = 1.09, truncated to 1; meses
        // 400/30.4375 = 13.1, truncated to 13, minus 12 = 1; dias 400 - 365.26 - 30.4375 = 4.30,
        // rounded to 4; the result is "1A 1M 4D".
        anos = static_cast<int64_t>(ms / (365.25 * kDia));
        meses = static_cast<int64_t>(ms / (30.4375 * kDia)) - 12 * anos;
        const int64_t inteiros = ms / 86400000;
        // 365.26, not 365.25: the printed ages have always been computed this way.
        dias = arredonda_par(static_cast<double>(inteiros) - static_cast<double>(anos) * 365.26 -
                             static_cast<double>(meses) * 30.4375);
        // 365.26 outgrows the 365.25 the years were counted with: near a birthday of an older
        // citizen the remainder would go below zero.
        if (dias < 0) dias = 0;
    }
    return std::to_string(anos) + "A " + std::to_string(meses) + "M " + std::to_string(dias) + "D";
}

std::string DataSQL(const Date& data) {
    return "'" + format_date(data, "mm/dd/yyyy") + "'";
}

bool DataVazia(std::string_view texto) {
    static constexpr std::string_view vazias[] = {"",           "/  /",       "30.12.1899", "12.30.1899",
                                                  "30/12/1899", "12/30/1899", "30121899",   "12301899",
                                                  "00/00/0000", "00.00.0000", "00000000",   "//"};
    const std::string_view t = aparado(texto);
    for (std::string_view v : vazias)
        if (t == v) return true;
    return false;
}

bool EhData(std::string_view texto) {
    return parse_datetime(texto).has_value();
}

std::string SoNumeros(std::string_view texto) {
    std::string out;
    for (char c : texto)
        if (is_digit(c)) out += c;
    return out;
}

std::string RemoveAcentos(std::string_view texto) {
    static const auto tabela = tabela_acentos();
    const std::string_view t = aparado(texto);
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size();) {
        const size_t n = std::min(utf8_len(static_cast<unsigned char>(t[i])), t.size() - i);
        const std::string_view ch = t.substr(i, n);
        if (const auto it = tabela.find(ch); it != tabela.end())
            out += it->second;
        else
            out += ch;
        i += n;
    }
    return out;
}

std::string LinhaUnica(std::string_view texto) {
    std::string out;
    for (char c : texto) {
        if (c == '\r' || c == '\n') {
            // Each break trims what has been built so far and then appends one blank, so a CRLF
            // pair collapses into one blank: "a\r\nb" becomes "a " after the CR, stays "a " after
            // the LF, and ends as "a b".
            out = std::string(aparado(out)) + " ";
        } else {
            out += c;
        }
    }
    return out;
}

int64_t StrParaInt(std::string_view texto) {
    std::string_view t = aparado(texto);
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    // More than 18 digits gives 0 instead of overflowing int64_t; eighteen nines still fit.
    if (t.empty() || t.size() > 18) return 0;
    int64_t v = 0;
    for (char c : t) {
        if (!is_digit(c)) return 0;
        v = v * 10 + (c - '0');
    }
    return neg ? -v : v;
}

std::string AposUltimaBarra(std::string_view texto) {
    const size_t p = texto.rfind('/');
    return std::string(p == std::string_view::npos ? texto : texto.substr(p + 1));
}

std::string VersaoArquivo(const std::string& arquivo) {
    return versao_do_programa(arquivo);
}

std::string VersaoModulo(std::string_view prefixo) {
    const std::string versao = versao_do_programa("/proc/self/exe");
    // The blank test trims the prefix, but a prefix that is not blank is used untrimmed.
    if (aparado(prefixo).empty()) return versao;
    return std::string(prefixo) + " (" + versao + ")";
}

}  // namespace ondaria
