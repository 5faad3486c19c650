#include "reports/qrcode.hpp"

#include <cairo.h>
#include <qrencode.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace ondaria {

namespace {

constexpr int kZonaLivre = 4;  // modules of white around the symbol

cairo_status_t acrescenta(void* destino, const unsigned char* dados, unsigned int n) {
    static_cast<std::string*>(destino)->append(reinterpret_cast<const char*>(dados), n);
    return CAIRO_STATUS_SUCCESS;
}

std::string gera(const std::string& texto, int pixels_por_modulo) {
    // Case-sensitive, with the encoder choosing numeric, alphanumeric or byte segments: a link
    // keeps its lower-case letters and its upper-case key packs tighter.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeString(texto.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!qr) return {};
    const int lado = (qr->width + 2 * kZonaLivre) * pixels_por_modulo;
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> sup(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, lado, lado), &cairo_surface_destroy);
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(sup.get()), &cairo_destroy);
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            if (qr->data[y * qr->width + x] & 1)  // bit 0: dark module
                cairo_rectangle(cr.get(), (x + kZonaLivre) * pixels_por_modulo, (y + kZonaLivre) * pixels_por_modulo,
                                pixels_por_modulo, pixels_por_modulo);
    cairo_fill(cr.get());
    cairo_surface_flush(sup.get());
    std::string png;
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_write_to_png_stream(sup.get(), &acrescenta, &png) != CAIRO_STATUS_SUCCESS)
        return {};
    return png;
}

}  // namespace

std::string qrcode_png(const std::string& texto, int pixels_por_modulo) {
    if (texto.empty() || texto.find('\0') != std::string::npos || pixels_por_modulo < 1 || pixels_por_modulo > 64)
        return {};
    // A few dozen recent pictures, forgotten all at once when full: bounded, and enough for
    // the receipts' one link while guides (one link each) come and go.
    constexpr size_t kGuardados = 64;
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, std::string> guardados;
    auto chave = std::make_pair(texto, pixels_por_modulo);
    {
        std::lock_guard lk(mutex);
        if (auto it = guardados.find(chave); it != guardados.end()) return it->second;
    }
    std::string png = gera(texto, pixels_por_modulo);
    std::lock_guard lk(mutex);
    if (guardados.size() >= kGuardados) guardados.clear();
    guardados.emplace(std::move(chave), png);
    return png;
}

}  // namespace ondaria
