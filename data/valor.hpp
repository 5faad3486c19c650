#pragma once
// Values that travel between the database, the in-memory datasets and the screens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ondaria {

/// A calendar date (proleptic Gregorian).
struct Date {
    int ano = 0, mes = 0, dia = 0;
    auto operator<=>(const Date&) const = default;
    bool valid() const;
    /// Days since 1970-01-01 (negative before).
    int64_t to_days() const;
    static Date from_days(int64_t days);
    static Date today();
};

/// A time of day with milliseconds.
struct Time {
    int hora = 0, minuto = 0, segundo = 0, milis = 0;
    auto operator<=>(const Time&) const = default;
    bool valid() const;
    static Time now();
};

struct DateTime {
    Date data;
    Time hora;
    auto operator<=>(const DateTime&) const = default;
    static DateTime now();
};

/// Field types of the in-memory datasets; the numbers match the type codes used by
/// AddFieldsCalculated (1 string, 3 integer, 5 Boolean, 6 float, 8 BCD, 11 date-time).
enum class FieldType {
    String = 1,
    Smallint = 2,
    Integer = 3,
    Largeint = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Memo = 12,
    Blob = 13,
    FixedChar = 14,
};

/// A nullable value. Blobs and memos are held as byte strings.
class Value {
public:
    using Storage = std::variant<std::monostate, int64_t, double, bool, std::string, Date, Time, DateTime>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : m_v(int64_t{v}) {}
    Value(int64_t v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(bool v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(std::string_view v) : m_v(std::string(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(Date v) : m_v(v) {}
    Value(Time v) : m_v(v) {}
    Value(DateTime v) : m_v(v) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(m_v); }
    const Storage& storage() const { return m_v; }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(m_v);
    }
    template <class T>
    const T& get() const {
        return std::get<T>(m_v);
    }

    /// Conversions; they throw ConversionError when the value cannot be read as asked.
    /// As in the datasets, null reads as 0, 0.0, false, 30/12/1899 and 00:00:00.
    int64_t as_int() const;
    double as_double() const;
    bool as_bool() const;
    Date as_date() const;
    Time as_time() const;
    DateTime as_datetime() const;
    /// Text in the process formats (dates dd/mm/yyyy, decimal comma); empty for null.
    std::string as_string() const;

    bool operator==(const Value& o) const { return m_v == o.m_v; }

private:
    Storage m_v;
};

/// A conversion that cannot be done (a text that is no date, no number).
struct ConversionError : std::exception {
    explicit ConversionError(std::string m) : msg(std::move(m)) {}
    const char* what() const noexcept override { return msg.c_str(); }
    std::string msg;
};

// Process formats: dates typed and shown day/month/year, decimal comma, thousands dot.
std::string format_date(const Date& d, std::string_view pattern = "dd/mm/yyyy");
std::string format_time(const Time& t, std::string_view pattern = "hh:nn:ss");
std::string format_datetime(const DateTime& dt);
/// Any pattern of the process formats: d, dd, m, mm, mmm ("MAR"), mmmm ("MARÇO"), yy, yyyy, h, hh,
/// n, nn, s, ss, z, zzz; "m"/"mm" right after an hour means minutes ("hhmmss.zzz"); letters are
/// case-insensitive and text in quotes is copied as is.
std::string format_datetime(const DateTime& dt, std::string_view pattern);
/// Reads a date typed day/month/year ("5/3/2024", "05/03/24", "05/03/2024 10:00"); nullopt when it is none.
std::optional<Date> parse_date(std::string_view text);
std::optional<Time> parse_time(std::string_view text);
/// A date, optionally followed by a time ("05/03/2024 10:30:00").
std::optional<DateTime> parse_datetime(std::string_view text);
/// Number with the process formats: "1.234,56"; decimals as asked, thousands dot when asked.
std::string format_number(double v, int decimals, bool thousands = true);

/// Upper-case Portuguese month names as the process formats give them.
std::string_view mes_abreviado(int mes);  // "JAN".."DEZ"
std::string_view mes_extenso(int mes);    // "JANEIRO".."DEZEMBRO"

}  // namespace ondaria
