// Bitmap images: PNG reading and writing, pixel access.
#include "platform/ui/Painter.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Files.h"

namespace ui {

// Moves bitmaps between PNG files and a packed array of premultiplied ARGB words, with a cairo
// surface as the go-between. Loading and saving both copy row by row, because a cairo row may end
// in padding while `pixels` has none. `pixel` reads one word back and divides the alpha out again.
// Loading reports failure with an empty optional, saving with false.
std::optional<Image> Image::loadPng(const std::string& path) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo returns an error surface rather than null, so the status is what tells.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return std::nullopt;
  }
  int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
  // Convert whatever format the file gave into ARGB32 by painting it.
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(argb);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(argb);
  Image img;
  img.width = w;
  img.height = h;
  img.pixels.resize(size_t(w) * size_t(h));
  const unsigned char* data = cairo_image_surface_get_data(argb);
  int stride = cairo_image_surface_get_stride(argb);
  for (int y = 0; y < h; ++y)
    std::memcpy(&img.pixels[size_t(y) * size_t(w)], data + size_t(y) * size_t(stride), size_t(w) * 4);
  cairo_surface_destroy(argb);
  cairo_surface_destroy(png);
  return img;
}

bool Image::writePng(const std::string& path) const {
  // The size check keeps the row copies below inside `pixels`.
  if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    std::memcpy(data + size_t(y) * size_t(stride), &pixels[size_t(y) * size_t(width)], size_t(width) * 4);
  }
  // Cairo must be told that its memory was written directly, or it may go on using cached
  // contents.
  cairo_surface_mark_dirty(s);
  const std::string temp = fnd::temporaryBeside(path).string();
  bool ok = cairo_surface_write_to_png(s, temp.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color::clear();
  std::uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
  double a = double(p >> 24) / 255.0;
  if (a <= 0) return Color::clear();
  // Takes the low byte and undoes the premultiplication. For 0x80400000 alpha is 128/255 and red
  // 64/255, which gives 0.5. The cap covers a channel larger than its alpha.
  auto un = [a](std::uint32_t c) { return std::min(1.0, double(c & 0xff) / 255.0 / a); };
  return {un(p >> 16), un(p >> 8), un(p), a};
}

}  // namespace ui
