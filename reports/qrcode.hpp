#pragma once
// QR codes for printed documents: a text (usually a link back to the portal) as a PNG picture
// that an image component of a report prints.

#include <string>

namespace ondaria {

/// The QR code of a text as a PNG picture (medium error correction): black modules on white,
/// with the four-module quiet zone a reader needs, `pixels_por_modulo` pixels per module.
/// Empty when the text cannot be encoded (empty, holding a NUL byte, or too long for a QR code).
std::string qrcode_png(const std::string& texto, int pixels_por_modulo = 8);

}  // namespace ondaria
