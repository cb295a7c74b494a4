#include "platform/linux/tray_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/linux/gobject_ptr.h"

namespace nuvrel {

std::vector<uint8_t> trayIconPixels(const AssetTable& assets, int size) {
  Result<ServedAsset> logo = assets.serve("/logo.svg");
  if (!logo) return {};
  auto loader = gtk::adopt(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_set_size(loader.get(), size, size);
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(logo->body.data()), logo->body.size(), nullptr);
  if (!gdk_pixbuf_loader_close(loader.get(), nullptr) || !written) return {};
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (image == nullptr || gdk_pixbuf_get_width(image) != size ||
      gdk_pixbuf_get_height(image) != size || gdk_pixbuf_get_bits_per_sample(image) != 8) {
    return {};
  }
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::vector<uint8_t> argb;
  argb.reserve(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const guchar* pixel = pixels + y * stride + x * channels;
      argb.push_back(channels == 4 ? pixel[3] : 0xFF);
      argb.insert(argb.end(), {pixel[0], pixel[1], pixel[2]});
    }
  }
  return argb;
}

}  // namespace nuvrel
