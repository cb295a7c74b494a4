/*
 * Draws the logo with cairo at the requested size and returns its pixels as bytes for the tray.
 * drawLogo() works in a 32 × 32 grid that the context scales, and trayIconPixels() then converts
 * cairo's pixels one by one.
 */
#include "platform/linux/tray_icon.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace nuvrel {
namespace {

struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextFree {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

constexpr double kPi = std::numbers::pi;

// Splits 0xRRGGBB into channels: 0x047857 gives 4, 120 and 87, each divided by 255. Filling also
// clears the path, so the next shape starts afresh.
void fill(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
  cairo_fill(cr);
}

// The geometry of logo.svg on its 32 × 32 grid, drawn with cairo: rasterising the SVG itself would
// load an SVG library into the program for one small picture.
void drawLogo(cairo_t* cr) {
  // Cairo joins consecutive arcs with straight lines, so four quarter circles of radius 9 make the
  // whole rounded square. The first runs from (0, 9) to (9, 0).
  cairo_new_sub_path(cr);
  cairo_arc(cr, 9, 9, 9, kPi, 1.5 * kPi);
  cairo_arc(cr, 23, 9, 9, -0.5 * kPi, 0);
  cairo_arc(cr, 23, 23, 9, 0, 0.5 * kPi);
  cairo_arc(cr, 9, 23, 9, 0.5 * kPi, kPi);
  cairo_close_path(cr);
  fill(cr, 0x047857);

  cairo_new_sub_path(cr);
  cairo_arc(cr, 9, 9, 9, kPi, 1.5 * kPi);
  cairo_arc(cr, 23, 9, 9, -0.5 * kPi, 0);
  cairo_line_to(cr, 32, 16);
  cairo_line_to(cr, 0, 16);
  cairo_close_path(cr);
  fill(cr, 0x059669);

  cairo_move_to(cr, 8.5, 6.5);
  cairo_line_to(cr, 23.5, 6.5);
  cairo_line_to(cr, 17.4, 14);
  cairo_line_to(cr, 17.4, 24.6);
  // Rounds off the lower end, from (17.4, 24.6) through the bottom to (14.6, 24.6).
  cairo_arc(cr, 16, 24.6, 1.4, 0, kPi);
  cairo_line_to(cr, 14.6, 14);
  cairo_close_path(cr);
  fill(cr, 0xFFFFFF);

  cairo_arc(cr, 16, 9.4, 1.7, 0, 2 * kPi);
  fill(cr, 0x047857);
}

}  // namespace

std::vector<uint8_t> trayIconPixels(int size) {
  if (size <= 0) return {};
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
  {
    std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
    // At size 22 the factor is 0.6875, which takes grid point 32 to the far edge.
    cairo_scale(cr.get(), size / 32.0, size / 32.0);
    drawLogo(cr.get());
  }
  // Cairo may hold drawing back; the flush completes it before the memory is read directly.
  cairo_surface_flush(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  std::vector<uint8_t> argb;
  argb.reserve(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    // Rows are stepped by the stride, which cairo chooses and which may exceed size × 4.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < size; ++x) {
      // Cairo keeps native-endian premultiplied words; the tray wants straight bytes A, R, G, B.
      const uint32_t pixel = row[x];
      const uint32_t alpha = pixel >> 24;
      // Undoes the premultiplication with rounding: channel 60 at alpha 128 gives (15300 + 64) /
      // 128 = 120. A channel never exceeds its alpha, so the result fits a byte; alpha 0 would
      // divide by zero.
      const auto straight = [alpha](uint32_t channel) -> uint8_t {
        return alpha == 0 ? 0 : static_cast<uint8_t>((channel * 255 + alpha / 2) / alpha);
      };
      argb.insert(argb.end(), {static_cast<uint8_t>(alpha), straight((pixel >> 16) & 0xFF),
                               straight((pixel >> 8) & 0xFF), straight(pixel & 0xFF)});
    }
  }
  return argb;
}

}  // namespace nuvrel
