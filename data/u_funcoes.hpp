#pragma once
// The stateless routines the forms share: the national health card check, date and age
// arithmetic, text clean-up and version texts. Dates are read with the process formats.

#include <cstdint>
#include <string>
#include <string_view>

#include "data/valor.hpp"

namespace ondaria {

/// True for a valid national health card (CNS) number; when invalid and avisa is set, the
/// citizen is told so.
bool ValidaCNS(std::string_view numero, bool avisa);
/// Whole years from the birth date to the reference date; 0 when either is blank or no date.
int CalculaIdade(std::string_view dataRef, std::string_view dataNasc);
/// Age between two dates as "34A 2M 5D", in either order; "0A 0M 0D" when either is blank or no date.
std::string IdadeExtenso(std::string_view data1, std::string_view data2);
/// The date as a quoted SQL literal, month first: '03/05/2024'.
std::string DataSQL(const Date& data);
/// True for a blank or masked-empty date text and for the placeholder dates of 30/12/1899.
bool DataVazia(std::string_view texto);
/// True when the text reads as a date (optionally followed by a time) with the process formats.
bool EhData(std::string_view texto);
std::string SoNumeros(std::string_view texto);
/// The trimmed text with the accented letters replaced by their plain letters.
std::string RemoveAcentos(std::string_view texto);
/// The text on one line: each line break becomes one blank.
std::string LinhaUnica(std::string_view texto);
/// The trimmed text as an integer; 0 when it is blank or no integer.
int64_t StrParaInt(std::string_view texto);
std::string AposUltimaBarra(std::string_view texto);
/// Version "major.minor.release.build" of a file; only the program's own file carries one.
std::string VersaoArquivo(const std::string& arquivo);
/// The program's version, as "prefix (version)" when the prefix is not blank.
std::string VersaoModulo(std::string_view prefixo);

}  // namespace ondaria
