#pragma once
// Deterministic citizens for demonstrations and benchmarks.

#include <cstdint>
#include <string>

#include "data/fb.hpp"

namespace ondaria {

/// A valid national health card number (15 digits) drawn from a seed.
std::string cns_valido(uint64_t semente);

/// Inserts `quantos` citizens into CADSOCIAL starting at register number `primeiro`, with valid
/// card numbers, birth dates, and a CPF or a cell phone (every 50th has neither).
void semeia_pacientes(fb::Attachment& att, int64_t primeiro, int64_t quantos, uint64_t semente = 1);

/// Inserts `quantos` active products into CADEST with codes "9NN.NNN.NNN" from `primeiro` on,
/// each with a positive balance in one of the units 1 to 8 (ESTOQUE) and one batch
/// (LOTE_UNIDADE): a stock as large as a big municipality's, for measurements.
void semeia_produtos(fb::Attachment& att, int64_t primeiro, int64_t quantos, uint64_t semente = 1);

}  // namespace ondaria
