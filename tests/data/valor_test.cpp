/*
 * Checks the date and time types, text formatting and parsing, and Value's conversions. Dates
 * count days from 1970-01-01. The zero date of Value's conversions is 1899-12-30, returned for an
 * empty Value or a time alone. As text, numbers use a comma for decimals and a dot for thousands,
 * and dates are written dd/mm/yyyy.
 */
#include "data/valor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ondaria {
namespace {

TEST(Date, DaysRoundTripAndValidity) {
    EXPECT_EQ((Date{1970, 1, 1}).to_days(), 0);
    EXPECT_EQ((Date{1899, 12, 30}).to_days(), -25569);
    EXPECT_EQ((Date{2000, 3, 1}).to_days(), 11017);
    // Stepping 997 days from year 1 to year 9999 round-trips about 3,660 sample days through
    // from_days and to_days.
    for (int64_t d = (Date{1, 1, 1}).to_days(); d <= (Date{9999, 12, 31}).to_days(); d += 997) {
        const Date x = Date::from_days(d);
        ASSERT_TRUE(x.valid());
        ASSERT_EQ(x.to_days(), d);
    }
    EXPECT_FALSE((Date{2023, 2, 29}).valid());
    EXPECT_TRUE((Date{2024, 2, 29}).valid());
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2024 does.
    EXPECT_FALSE((Date{1900, 2, 29}).valid());
    EXPECT_FALSE((Date{2024, 13, 1}).valid());
    EXPECT_FALSE((Time{24, 0, 0, 0}).valid());
}

// Tokens ignore case. "mm" means minutes only right after an hour token, and "n" always means
// minutes. "z" prints milliseconds unpadded (45) and "zzz" pads them to three digits (045). "mmm",
// "mmmm", "ddd" and "dddd" write month and weekday names, and quoted text is copied as is.
TEST(Format, Patterns) {
    const DateTime dt{{2024, 3, 5}, {9, 7, 3, 45}};
    struct Row {
        const char *pattern, *texto;
    } rows[] = {
        {"dd/mm/yyyy", "05/03/2024"},
        {"d/m/yy", "5/3/24"},
        {"hhmmss.zzz", "090703.045"},  // "mm" after the hour is minutes
        {"hh:mm", "09:07"},
        {"DDMMHHNNSS", "0503090703"},
        {"dd mmm yyyy", "05 MAR 2024"},
        {"mmmm 'de' yyyy", "MARÇO de 2024"},
        {"h:n:s.z", "9:7:3.45"},
        {"hh dd/mm", "09 05/03"},  // a day token in between makes "mm" the month again
        {"ddd dddd", "ter terça-feira"},
    };
    for (const auto& r : rows) EXPECT_EQ(format_datetime(dt, r.pattern), r.texto) << r.pattern;
    // Without a pattern, dates use dd/mm/yyyy and times hh:mm:ss.
    EXPECT_EQ(format_date(dt.data), "05/03/2024");
    EXPECT_EQ(format_time(dt.hora), "09:07:03");
    EXPECT_EQ(format_datetime(dt), "05/03/2024 09:07:03");
}

TEST(Format, MonthNames) {
    EXPECT_EQ(mes_abreviado(1), "JAN");
    EXPECT_EQ(mes_abreviado(2), "FEV");
    EXPECT_EQ(mes_abreviado(12), "DEZ");
    EXPECT_EQ(mes_extenso(3), "MARÇO");
    EXPECT_EQ(mes_extenso(8), "AGOSTO");
    EXPECT_EQ(mes_extenso(0), "");
    EXPECT_EQ(mes_abreviado(13), "");
}

// Halves round away from zero: 2.675 gives 2,68 even though its double lies just below 2.675, and
// 0.5 gives 1. A value that rounds to zero loses its sign, so -0.001 gives 0,00.
TEST(Format, Numbers) {
    struct Row {
        double v;
        int decimals;
        bool thousands;
        const char* texto;
    } rows[] = {
        {1234.5, 2, true, "1.234,50"}, {1234567.891, 2, false, "1234567,89"},
        {2.675, 2, true, "2,68"},      {999.995, 2, true, "1.000,00"},
        {-0.001, 2, true, "0,00"},     {-1234.5, 0, true, "-1.235"},
        {0.5, 0, true, "1"},           {0.0, 3, true, "0,000"},
        {1e-7, 2, true, "0,00"},       {123456789012.0, 0, true, "123.456.789.012"},
    };
    for (const auto& r : rows) EXPECT_EQ(format_number(r.v, r.decimals, r.thousands), r.texto) << r.v;
}

// Two-digit years expand: 24 becomes 2024 and 90 becomes 1990. A missing year takes the current
// one, and a time after a space is ignored. Any other trailing character, an ISO form or digits
// without slashes give nullopt.
TEST(Parse, Dates) {
    const int ano = Date::today().ano;
    struct Row {
        const char* texto;
        std::optional<Date> data;
    } rows[] = {
        {"05/03/2024", Date{2024, 3, 5}}, {"5/3/2024", Date{2024, 3, 5}}, {"  05/03/2024 ", Date{2024, 3, 5}},
        {"05/03/24", Date{2024, 3, 5}},   {"05/03/90", Date{1990, 3, 5}}, {"05/03/2024 10:00", Date{2024, 3, 5}},
        {"05/03", Date{ano, 3, 5}},       {"29/02/2023", std::nullopt},   {"05/13/2024", std::nullopt},
        {"2024-03-05", std::nullopt},     {"05032024", std::nullopt},     {"05/03/20245", std::nullopt},
        {"05/03/2024x", std::nullopt},    {"  /  /    ", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(parse_date(r.texto), r.data) << r.texto;

    EXPECT_EQ(parse_datetime("05/03/2024 10:30:15"), (DateTime{{2024, 3, 5}, {10, 30, 15, 0}}));
    EXPECT_EQ(parse_time("10:30"), (Time{10, 30, 0, 0}));
    EXPECT_EQ(parse_time("10:30:15.250"), (Time{10, 30, 15, 250}));
    EXPECT_EQ(parse_time("24:00"), std::nullopt);
    EXPECT_EQ(parse_time("10"), std::nullopt);
}

// Doubles use a decimal comma, and 1e20 is written as 1E20. Booleans are written True or False,
// and an empty Value as an empty string.
TEST(Value, AsString) {
    struct Row {
        Value v;
        const char* texto;
    } rows[] = {
        {Value{}, ""},
        {Value{42}, "42"},
        {Value{int64_t{-9000000000}}, "-9000000000"},
        {Value{3.5}, "3,5"},
        {Value{0.1}, "0,1"},
        {Value{1e20}, "1E20"},
        {Value{true}, "True"},
        {Value{false}, "False"},
        {Value{"texto"}, "texto"},
        {Value{Date{2024, 3, 5}}, "05/03/2024"},
        {Value{Time{9, 30, 5, 0}}, "09:30:05"},
        {Value{DateTime{{2024, 3, 5}, {9, 30, 5, 0}}}, "05/03/2024 09:30:05"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.v.as_string(), r.texto) << r.texto;
}

TEST(Value, Conversions) {
    EXPECT_EQ(Value(" 42 ").as_int(), 42);
    // as_int rounds ties to the even integer in these cases (2.5 gives 2, 3.5 gives 4), unlike
    // format_number, which turns 0.5 into 1.
    EXPECT_EQ(Value(2.5).as_int(), 2);
    EXPECT_EQ(Value(3.5).as_int(), 4);
    EXPECT_DOUBLE_EQ(Value("1.234,56").as_double(), 1234.56);
    EXPECT_DOUBLE_EQ(Value("3,5").as_double(), 3.5);
    EXPECT_TRUE(Value("true").as_bool());
    EXPECT_EQ(Value("05/03/2024").as_date(), (Date{2024, 3, 5}));
    EXPECT_EQ(Value(DateTime{{2024, 3, 5}, {9, 0, 0, 0}}).as_date(), (Date{2024, 3, 5}));
    EXPECT_EQ(Value("10:30").as_datetime(), (DateTime{{1899, 12, 30}, {10, 30, 0, 0}}));
    EXPECT_EQ(Value().as_date(), (Date{1899, 12, 30}));
    EXPECT_EQ(Value().as_int(), 0);
    EXPECT_DOUBLE_EQ(Value(Date{1900, 1, 1}).as_double(), 2.0);

    // The exact ConversionError text for a string that is not a whole integer, including one with
    // trailing garbage.
    struct Falha {
        Value v;
        const char* mensagem;
    } falhas[] = {
        {Value("abc"), "'abc' is not a valid integer value"},
        {Value("4x"), "'4x' is not a valid integer value"},
    };
    for (const auto& f : falhas) {
        try {
            f.v.as_int();
            ADD_FAILURE() << f.mensagem;
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), f.mensagem);
        }
    }
    EXPECT_THROW(Value("x").as_double(), ConversionError);
    EXPECT_THROW(Value("31/02/2024").as_date(), ConversionError);
    EXPECT_THROW(Value("talvez").as_bool(), ConversionError);
    // An integer Value does not convert to a date.
    EXPECT_THROW(Value(7).as_date(), ConversionError);
}

}  // namespace
}  // namespace ondaria
