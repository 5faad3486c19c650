#pragma once
// Database and run-time errors are never shown raw: their texts are matched and replaced by
// Portuguese explanations for the citizen.

#include <exception>
#include <optional>
#include <string_view>

#include "data/u_mensagens.hpp"

namespace ondaria {

/// The family an error belongs to, which decides the rules its text is matched against.
enum class ClasseErro { Banco, Conversao, ViolacaoAcesso, Outro };

/// The message for an error of the given family and text; nullopt when nothing is to be shown.
std::optional<MensagemTraduzida> TraduzErro(ClasseErro classe, std::string_view mensagem);
/// Same, classifying the exception: DatabaseError is Banco; ConversionError, std::invalid_argument
/// and std::out_of_range are Conversao; everything else is Outro.
std::optional<MensagemTraduzida> TraduzErro(const std::exception& e);
/// The message for a failed write (provider update errors, client-dataset post errors).
MensagemTraduzida TraduzErroGravacao(std::string_view texto);

/// Shows the translation of the error in the current session.
void MostraErro(const std::exception& e);
/// Shows the translation of a failed write in the current session.
void MostraErroGravacao(std::string_view texto);

}  // namespace ondaria
