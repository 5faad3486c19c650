#pragma once
// QR codes for printed documents: a text (usually a link back to the portal) as a PNG picture
// that an image component of a report prints.

#include <string>

namespace ondaria {

/// The QR code of a text as a PNG picture (medium error correction): black modules on white,
/// with the four-module quiet zone a reader needs, `pixels_por_modulo` pixels per module (four
/// print sharp at the sizes of receipts and guides, about 280 dpi at 16 mm).
/// Empty when the text cannot be encoded (empty, holding a NUL byte, or too long for a QR code).
/// The latest pictures are kept, so that the same link (every receipt's) is made once.
std::string qrcode_png(const std::string& texto, int pixels_por_modulo = 4);

}  // namespace ondaria
