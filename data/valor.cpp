/*
 * Converts between the dataset values and the day/month/year text of the process formats, and
 * between calendar dates and day counts. scan_number, scan_date and scan_time advance a shared
 * position through the trimmed text, so parse_datetime and parse_time can require that nothing is
 * left over. format_datetime does all the formatting; the date and time overloads call it with a
 * zero time or with 30/12/1899 filling the missing half. Value's as_* methods branch on the
 * alternative held, read text with these parsers, and throw ConversionError when the text does not
 * convert.
 */
#include "data/valor.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "base/texto.hpp"

namespace ondaria {

namespace {

constexpr std::array<std::string_view, 12> kMesesAbreviados = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                                               "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
constexpr std::array<std::string_view, 12> kMesesExtenso = {"JANEIRO",  "FEVEREIRO", "MARÇO",    "ABRIL",
                                                            "MAIO",     "JUNHO",     "JULHO",    "AGOSTO",
                                                            "SETEMBRO", "OUTUBRO",   "NOVEMBRO", "DEZEMBRO"};
constexpr std::array<std::string_view, 7> kDiasAbreviados = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
constexpr std::array<std::string_view, 7> kDiasExtenso = {
    "domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"};

// The date a bare time of day belongs to in the datasets (day zero of the old date-time serials).
constexpr Date kDiaZero{1899, 12, 30};

// A two-digit year falls within fifty years of the current one, either side.
constexpr int kJanelaSeculo = 50;

bool is_leap(int ano) {
    return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
}

// mes must be 1..12 because the table is indexed with mes-1 unchecked.
int days_in_month(int ano, int mes) {
    static constexpr std::array<int, 12> dias = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mes == 2 && is_leap(ano)) return 29;
    return dias[static_cast<size_t>(mes - 1)];
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::tm local_tm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Zero-fills the magnitude to width and puts the sign in front of the zeros, so pad(-5, 3) gives
// "-005". Values wider than width are never cut.
std::string pad(int64_t v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    if (v < 0) s.insert(0, 1, '-');
    return s;
}

// Reads up to four digits at pos; the year is the only part that needs four.
bool scan_number(std::string_view s, size_t& pos, int& value, int& digits) {
    value = 0;
    digits = 0;
    // The four-digit cap leaves any further digit at pos, so "12345" yields 1234 and the caller
    // decides whether a digit there is an error.
    while (pos < s.size() && is_digit(s[pos]) && digits < 4) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

void skip_blanks(std::string_view s, size_t& pos) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
}

// Two-digit years land in the hundred years that start fifty before the current one. With the
// current year 2024, seculo is 1974: 24 becomes 1924, which is below 1974, so it becomes 2024; 80
// becomes 1980 and stays. Three or four digits are taken as written.
int expand_year(int ano, int digits) {
    if (digits > 2) return ano;
    const int seculo = Date::today().ano - kJanelaSeculo;
    ano += seculo / 100 * 100;
    if (ano < seculo) ano += 100;
    return ano;
}

// Day/month[/year] at pos; without a year the current one is taken, as the process formats do.
std::optional<Date> scan_date(std::string_view s, size_t& pos) {
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!scan_number(s, pos, n1, l1) || l1 > 2) return std::nullopt;
    if (pos >= s.size() || s[pos] != '/') return std::nullopt;
    ++pos;
    if (!scan_number(s, pos, n2, l2) || l2 > 2) return std::nullopt;
    // Date fields go year, month, day, so the day-first order of the text is reversed here; the
    // year is filled in below.
    Date d{0, n2, n1};
    if (pos < s.size() && s[pos] == '/') {
        ++pos;
        if (!scan_number(s, pos, n3, l3)) return std::nullopt;
        // A fifth year digit makes the whole date invalid instead of being left for the time
        // reader.
        if (pos < s.size() && is_digit(s[pos])) return std::nullopt;
        d.ano = expand_year(n3, l3);
    } else {
        d.ano = Date::today().ano;
    }
    // valid() refuses impossible days such as 31/04, or 29/02 in a common year.
    if (!d.valid()) return std::nullopt;
    return d;
}

std::optional<Time> scan_time(std::string_view s, size_t& pos) {
    Time t;
    int l = 0;
    // Hours and minutes are required and seconds are optional; milliseconds are read only after
    // seconds, following a dot or a comma.
    if (!scan_number(s, pos, t.hora, l) || l > 2) return std::nullopt;
    if (pos >= s.size() || s[pos] != ':') return std::nullopt;
    ++pos;
    if (!scan_number(s, pos, t.minuto, l) || l > 2) return std::nullopt;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!scan_number(s, pos, t.segundo, l) || l > 2) return std::nullopt;
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            if (!scan_number(s, pos, t.milis, l) || l > 3) return std::nullopt;
        }
    }
    if (!t.valid()) return std::nullopt;
    return t;
}

// Days since 30/12/1899 with the time as the fraction: the serial the datasets use for dates.
double serial(const DateTime& dt) {
    // Worked: 01/01/1900 12:00 lies two days after kDiaZero with half a day elapsed, giving 2.5;
    // kDiaZero at midnight gives 0.
    const double dias = static_cast<double>(dt.data.to_days() - kDiaZero.to_days());
    const double fracao =
        ((dt.hora.hora * 60.0 + dt.hora.minuto) * 60.0 + dt.hora.segundo + dt.hora.milis / 1000.0) / 86400.0;
    return dias + fracao;
}

std::string float_to_str(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    char buf[64];
    // %.15G keeps fifteen significant digits and drops trailing zeros. The mantissa then takes a
    // decimal comma, and the exponent loses its plus sign and leading zeros, so 1.5e-7 prints as
    // "1,5E-7" and 1e20 as "1E20".
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string s = buf;
    std::string out;
    const size_t e = s.find('E');
    std::string mantissa = s.substr(0, e);
    for (char& c : mantissa)
        if (c == '.') c = ',';
    out = mantissa;
    if (e != std::string::npos) {
        std::string_view exp = std::string_view(s).substr(e + 1);
        out += 'E';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
            if (exp[0] == '-') out += '-';
            exp.remove_prefix(1);
        }
        while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
        out += exp;
    }
    return out;
}

std::optional<int64_t> parse_int(std::string_view s) {
    s = aparado(s);
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    // A negative number may reach 2^63 in magnitude, one more than the positive maximum, so the
    // whole int64 range can be read.
    const uint64_t limite = neg ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Checks before multiplying that v*10+d stays within limite, so overflow gives nullopt
        // instead of wrapping.
        if (v > (limite - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    // Negating in unsigned arithmetic turns a magnitude of 2^63 into the minimum int64 without
    // signed overflow.
    return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// Decimal comma; dots are thousands separators when a comma is present, else a decimal point.
std::optional<double> parse_decimal(std::string_view s) {
    s = aparado(s);
    if (s.empty()) return std::nullopt;
    const bool tem_virgula = s.find(',') != std::string_view::npos;
    std::string c;
    for (char ch : s) {
        // With a comma present, "1.234,56" becomes "1234.56"; without one, "1.5" keeps its dot as
        // the decimal point.
        if (ch == '.' && tem_virgula) continue;
        c += ch == ',' ? '.' : ch;
    }
    // Only digits, the point, signs and exponent letters pass, so words such as inf or nan and hex
    // forms are refused before strtod sees them.
    for (char ch : c)
        if (!(is_digit(ch) || ch == '.' || ch == '+' || ch == '-' || ch == 'e' || ch == 'E')) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(c.c_str(), &end);
    // strtod must consume the whole text: "1,2,3" becomes "1.2.3", strtod stops at the second
    // point, and the result is nullopt.
    if (end != c.c_str() + c.size()) return std::nullopt;
    return v;
}

[[noreturn]] void fail(std::string_view texto, std::string_view what) {
    throw ConversionError("'" + std::string(texto) + "' is not a valid " + std::string(what));
}

}  // namespace

// ---- Date and time ---------------------------------------------------------------------------

bool Date::valid() const {
    // The month bounds come before days_in_month in the && chain, so its table is never indexed
    // out of range.
    return ano >= 1 && ano <= 9999 && mes >= 1 && mes <= 12 && dia >= 1 && dia <= days_in_month(ano, mes);
}

int64_t Date::to_days() const {
    // Civil-to-days over 400-year eras, valid for the whole proleptic calendar.
    const int64_t y = static_cast<int64_t>(ano) - (mes <= 2 ? 1 : 0);
    // Years are counted from March, so the leap day falls at the end of each year. era rounds
    // toward minus infinity, giving 400-year eras of 146097 days each.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the origin from 1 March of year 0 to 1970-01-01. Worked: 1970-01-01 gives y
    // 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 = 0.
    return era * 146097 + doe - 719468;
}

// Undoes to_days with the same March-based eras. It shifts the count to the year-0 origin, splits
// it into era and day of era, recovers the year of era and the day of year, then derives the
// month, moving January and February into the next year.
Date Date::from_days(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return Date{y, m, d};
}

Date Date::today() {
    return DateTime::now().data;
}

bool Time::valid() const {
    return hora >= 0 && hora < 24 && minuto >= 0 && minuto < 60 && segundo >= 0 && segundo < 60 && milis >= 0 &&
           milis < 1000;
}

Time Time::now() {
    return DateTime::now().hora;
}

// Reads local wall-clock time through localtime_r. The milliseconds come from the same clock
// reading, so the date, the time and the fraction agree.
DateTime DateTime::now() {
    using namespace std::chrono;
    const auto agora = system_clock::now();
    const std::tm tm = local_tm(system_clock::to_time_t(agora));
    const auto ms = duration_cast<milliseconds>(agora.time_since_epoch()).count() % 1000;
    return DateTime{Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
                    Time{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)}};
}

std::string_view mes_abreviado(int mes) {
    // Out-of-range months give an empty view instead of indexing past the table.
    if (mes < 1 || mes > 12) return {};
    return kMesesAbreviados[static_cast<size_t>(mes - 1)];
}

std::string_view mes_extenso(int mes) {
    if (mes < 1 || mes > 12) return {};
    return kMesesExtenso[static_cast<size_t>(mes - 1)];
}

// ---- Formatting -------------------------------------------------------------------------------

std::string format_datetime(const DateTime& dt, std::string_view pattern) {
    std::string out;
    char ultima = 0;  // the last letter token: "m" right after an hour is minutes
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // A quote opens literal text up to the next quote of the same kind; an unmatched quote
        // copies the rest of the pattern.
        if (c == '\'' || c == '"') {
            const size_t fim = pattern.find(c, i + 1);
            const size_t ate = fim == std::string_view::npos ? pattern.size() : fim;
            out.append(pattern.substr(i + 1, ate - i - 1));
            i = fim == std::string_view::npos ? pattern.size() : fim + 1;
            continue;
        }
        char token = maiuscula(c);
        const bool letra = token >= 'A' && token <= 'Z';
        size_t n = 1;
        while (letra && i + n < pattern.size() && maiuscula(pattern[i + n]) == token) ++n;
        if (letra) {
            // Separators do not reset ultima, so in "hh:mm" the colon is skipped and mm prints
            // minutes. After another letter, as in "dd mm", it prints months.
            if (token == 'M' && ultima == 'H') token = 'N';
            ultima = token;
        }
        const Date& d = dt.data;
        const Time& t = dt.hora;
        switch (token) {
            case 'D': {
                if (n <= 2) {
                    out += pad(d.dia, static_cast<int>(n));
                } else if (n <= 4) {
                    // Worked: to_days 0 gives (0+11)%7 = 4, "qui"; day -1 gives -1%7 = -1, then
                    // 10%7 = 3, "qua". Adding 11 keeps negative remainders non-negative.
                    const auto dia_semana = static_cast<size_t>(((d.to_days() % 7) + 11) % 7);  // 1970-01-01: Thursday
                    out += n == 3 ? kDiasAbreviados[dia_semana] : kDiasExtenso[dia_semana];
                } else {
                    // Five or more d's print the whole date in the short form.
                    out += format_datetime(DateTime{d, {}}, "dd/mm/yyyy");
                }
                break;
            }
            case 'M':
                if (n <= 2)
                    out += pad(d.mes, static_cast<int>(n));
                else
                    out += n == 3 ? mes_abreviado(d.mes) : mes_extenso(d.mes);
                break;
            case 'Y':
                // One or two y's print the last two digits of the year; three or more print four.
                out += n <= 2 ? pad(d.ano % 100, 2) : pad(d.ano, 4);
                break;
            case 'H':
                out += pad(t.hora, n >= 2 ? 2 : 1);
                break;
            case 'N':
                out += pad(t.minuto, n >= 2 ? 2 : 1);
                break;
            case 'S':
                out += pad(t.segundo, n >= 2 ? 2 : 1);
                break;
            case 'Z':
                // Only three or more z's zero-pad to three; "z" and "zz" print the value unpadded.
                out += pad(t.milis, n >= 3 ? 3 : 1);
                break;
            default:
                // Unknown letters, including runs such as "AA", and punctuation are copied
                // unchanged.
                out.append(pattern.substr(i, n));
                break;
        }
        i += n;
    }
    return out;
}

std::string format_date(const Date& d, std::string_view pattern) {
    return format_datetime(DateTime{d, {}}, pattern);
}

std::string format_time(const Time& t, std::string_view pattern) {
    // The date half is kDiaZero, so date tokens in a time pattern print the parts of 30/12/1899.
    return format_datetime(DateTime{kDiaZero, t}, pattern);
}

std::string format_datetime(const DateTime& dt) {
    return format_datetime(dt, "dd/mm/yyyy hh:nn:ss");
}

std::string format_number(double v, int decimals, bool thousands) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (decimals < 0) decimals = 0;
    // Fifteen significant digits, then decimal rounding half away from zero: 2,675 shows as 2,68
    // as the citizens expect, not as the binary value would round.
    std::string digitos = "0";
    int ponto = 1;  // digits before the decimal point
    const double a = std::fabs(v);
    if (a != 0) {
        char buf[64];
        // %.14e gives fifteen significant digits with one before the point. The digits are
        // collected without the point, and ponto is the exponent plus one.
        std::snprintf(buf, sizeof buf, "%.14e", a);
        std::string s = buf;
        const size_t e = s.find('e');
        digitos.clear();
        for (size_t k = 0; k < e; ++k)
            if (is_digit(s[k])) digitos += s[k];
        ponto = std::atoi(s.c_str() + e + 1) + 1;
    }
    // manter counts the digits kept: the integer digits plus the decimals asked for. Worked: 2.675
    // with 2 decimals gives digitos "267500000000000", ponto 1 and manter 3; the '5' at index 3
    // rounds "267" up to "268", printed "2,68".
    const int manter = ponto + decimals;
    // All kept digits lie above the rounding position, as with 0.0001 and 2 decimals (ponto -3,
    // manter -1), so the value rounds to zero.
    if (manter < 0) {
        digitos = "0";
        ponto = 1;
    } else if (manter < static_cast<int>(digitos.size())) {
        const bool sobe = digitos[static_cast<size_t>(manter)] >= '5';
        digitos.resize(static_cast<size_t>(manter));
        if (sobe) {
            int k = manter - 1;
            while (k >= 0 && digitos[static_cast<size_t>(k)] == '9') digitos[static_cast<size_t>(k--)] = '0';
            if (k >= 0) {
                ++digitos[static_cast<size_t>(k)];
            } else {
                digitos.insert(0, 1, '1');
                ++ponto;
            }
        }
    }
    // Lay the digits out around the decimal point.
    if (ponto <= 0) {
        // Values below one get leading zeros so the integer part is "0": 0.006 with 2 decimals
        // rounds to "1" with ponto -1, becomes "001", and prints "0,01".
        digitos.insert(0, static_cast<size_t>(-ponto + 1), '0');
        ponto = 1;
    }
    if (static_cast<int>(digitos.size()) < ponto + decimals)
        digitos.append(static_cast<size_t>(ponto + decimals) - digitos.size(), '0');
    std::string inteira = digitos.substr(0, static_cast<size_t>(ponto));
    const std::string fracao = digitos.substr(static_cast<size_t>(ponto), static_cast<size_t>(decimals));
    while (inteira.size() > 1 && inteira[0] == '0') inteira.erase(0, 1);

    std::string out;
    if (thousands) {
        for (size_t k = 0; k < inteira.size(); ++k) {
            // A dot goes before each digit whose remaining count is a multiple of three, so
            // "1234567" becomes "1.234.567".
            if (k > 0 && (inteira.size() - k) % 3 == 0) out += '.';
            out += inteira[k];
        }
    } else {
        out = inteira;
    }
    if (decimals > 0) out += ',' + fracao;
    // The sign is dropped when the shown digits are all zero, so -0.001 with 2 decimals prints
    // "0,00".
    const bool zero = (inteira + fracao).find_first_not_of('0') == std::string::npos;
    if (v < 0 && !zero) out.insert(0, 1, '-');
    return out;
}

// ---- Parsing ----------------------------------------------------------------------------------

std::optional<DateTime> parse_datetime(std::string_view text) {
    const std::string_view s = aparado(text);
    size_t pos = 0;
    const auto d = scan_date(s, pos);
    if (!d) return std::nullopt;
    skip_blanks(s, pos);
    // A date alone is accepted with a zero time. Trailing blanks were trimmed already, so only a
    // time may follow the blanks.
    if (pos == s.size()) return DateTime{*d, {}};
    const auto t = scan_time(s, pos);
    // Anything left after the time refuses the whole text.
    if (!t || pos != s.size()) return std::nullopt;
    return DateTime{*d, *t};
}

std::optional<Date> parse_date(std::string_view text) {
    // Reuses parse_datetime, so a date followed by a time is accepted and the time is discarded.
    const auto dt = parse_datetime(text);
    if (!dt) return std::nullopt;
    return dt->data;
}

std::optional<Time> parse_time(std::string_view text) {
    const std::string_view s = aparado(text);
    size_t pos = 0;
    const auto t = scan_time(s, pos);
    if (!t || pos != s.size()) return std::nullopt;
    return t;
}

// ---- Value ------------------------------------------------------------------------------------

int64_t Value::as_int() const {
    if (is_null()) return 0;
    if (is<int64_t>()) return get<int64_t>();
    if (is<bool>()) return get<bool>() ? 1 : 0;
    if (is<double>()) {
        const double r = std::nearbyint(get<double>());  // ties to even, like the datasets
        // The bounds are -2^63 inclusive and 2^63 exclusive, the range int64 can hold. NaN fails
        // both comparisons, so it is refused too.
        if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
            fail(float_to_str(get<double>()), "integer value");
        return static_cast<int64_t>(r);
    }
    if (is<std::string>()) {
        if (const auto v = parse_int(get<std::string>())) return *v;
        fail(get<std::string>(), "integer value");
    }
    // Date, time and date-time values reach here and are refused, quoted in their text form.
    throw ConversionError("'" + as_string() + "' is not a valid integer value");
}

double Value::as_double() const {
    if (is_null()) return 0.0;
    if (is<double>()) return get<double>();
    if (is<int64_t>()) return static_cast<double>(get<int64_t>());
    if (is<bool>()) return get<bool>() ? 1.0 : 0.0;
    if (is<std::string>()) {
        if (const auto v = parse_decimal(get<std::string>())) return *v;
        fail(get<std::string>(), "floating point value");
    }
    // Only the date and time alternatives remain here, and they become the dataset serial, so
    // 01/01/1900 12:00 reads as 2.5.
    return serial(as_datetime());
}

bool Value::as_bool() const {
    if (is_null()) return false;
    if (is<bool>()) return get<bool>();
    if (is<int64_t>()) return get<int64_t>() != 0;
    if (is<double>()) return get<double>() != 0.0;
    if (is<std::string>()) {
        const std::string_view s = aparado(get<std::string>());
        std::string u;
        // Matching is done on the upper-cased text, so "true", "True" and "TRUE" all match. Any
        // integer text also counts, with nonzero meaning true.
        for (char c : s) u += maiuscula(c);
        if (u == "TRUE") return true;
        if (u == "FALSE") return false;
        if (const auto v = parse_int(s)) return *v != 0;
        fail(get<std::string>(), "boolean value");
    }
    throw ConversionError("'" + as_string() + "' is not a valid boolean value");
}

Date Value::as_date() const {
    if (is_null()) return kDiaZero;
    if (is<Date>()) return get<Date>();
    if (is<DateTime>()) return get<DateTime>().data;
    // A bare time has no date, so it reads as the date a time of day belongs to.
    if (is<Time>()) return kDiaZero;
    if (is<std::string>()) {
        if (const auto d = parse_date(get<std::string>())) return *d;
        fail(get<std::string>(), "date");
    }
    throw ConversionError("'" + as_string() + "' is not a valid date");
}

Time Value::as_time() const {
    // A Date carries no time of day, so it reads as midnight, like null.
    if (is_null() || is<Date>()) return Time{};
    if (is<Time>()) return get<Time>();
    if (is<DateTime>()) return get<DateTime>().hora;
    if (is<std::string>()) {
        // A bare time is tried first. A date with a time yields that time, and a date alone yields
        // midnight.
        if (const auto t = parse_time(get<std::string>())) return *t;
        if (const auto dt = parse_datetime(get<std::string>())) return dt->hora;
        fail(get<std::string>(), "time");
    }
    throw ConversionError("'" + as_string() + "' is not a valid time");
}

DateTime Value::as_datetime() const {
    if (is_null()) return DateTime{kDiaZero, {}};
    if (is<DateTime>()) return get<DateTime>();
    if (is<Date>()) return DateTime{get<Date>(), {}};
    if (is<Time>()) return DateTime{kDiaZero, get<Time>()};
    if (is<std::string>()) {
        // The full date form is tried before a bare time, and a bare time is placed on kDiaZero.
        if (const auto dt = parse_datetime(get<std::string>())) return *dt;
        if (const auto t = parse_time(get<std::string>())) return DateTime{kDiaZero, *t};
        fail(get<std::string>(), "date and time");
    }
    throw ConversionError("'" + as_string() + "' is not a valid date and time");
}

std::string Value::as_string() const {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return float_to_str(v); }
        // Booleans print as "True" and "False", which as_bool reads back. Dates and times use the
        // default dd/mm/yyyy and hh:nn:ss patterns.
        std::string operator()(bool v) const { return v ? "True" : "False"; }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const Date& v) const { return format_date(v); }
        std::string operator()(const Time& v) const { return format_time(v); }
        std::string operator()(const DateTime& v) const { return format_datetime(v); }
    };
    return std::visit(Visitor{}, m_v);
}

}  // namespace ondaria
