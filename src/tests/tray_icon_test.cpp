// The tray icon is drawn from the logo's geometry in code; it must stay the picture logo.svg shows.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "page/asset_table.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/tray_icon.h"

namespace nuvrel {
namespace {

// logo.svg rasterised by the SVG loader, in the tray's byte order; the test's own reference only.
std::vector<uint8_t> svgPixels(int size) {
  Result<ServedAsset> logo = embeddedAssets().serve("/logo.svg");
  if (!logo) return {};
  auto loader = gtk::adopt(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_set_size(loader.get(), size, size);
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(logo->body.data()), logo->body.size(), nullptr);
  if (!gdk_pixbuf_loader_close(loader.get(), nullptr) || !written) return {};
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (image == nullptr || gdk_pixbuf_get_n_channels(image) != 4) return {};
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::vector<uint8_t> argb;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const guchar* pixel = pixels + y * stride + x * 4;
      argb.insert(argb.end(), {pixel[3], pixel[0], pixel[1], pixel[2]});
    }
  }
  return argb;
}

TEST(TrayIcon, DrawsTheLogoSvgAtTraySizes) {
  for (const int size : {16, 32, 64}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> drawn = trayIconPixels(size);
    const std::vector<uint8_t> reference = svgPixels(size);
    ASSERT_EQ(drawn.size(), static_cast<size_t>(size) * size * 4);
    ASSERT_EQ(reference.size(), drawn.size()) << "the SVG loader could not draw logo.svg";
    // Anti-aliased edges may differ a little; a misplaced shape differs by whole colours.
    long total = 0;
    int largest = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      const int difference = std::abs(int{drawn[i]} - int{reference[i]});
      total += difference;
      largest = std::max(largest, difference);
    }
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(drawn.size()), 2.0);
    EXPECT_LT(largest, 128);
  }
}

TEST(TrayIcon, ColoursAndTransparentCorners) {
  const std::vector<uint8_t> pixels = trayIconPixels(32);
  ASSERT_EQ(pixels.size(), 32u * 32u * 4u);
  const auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 32 + x) * 4;
    return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  };
  EXPECT_EQ(at(0, 0)[0], 0);                                        // outside the rounded corner
  EXPECT_EQ(at(3, 12), (std::vector<int>{255, 0x05, 0x96, 0x69}));  // upper band
  EXPECT_EQ(at(3, 28), (std::vector<int>{255, 0x04, 0x78, 0x57}));  // body
  EXPECT_EQ(at(16, 20), (std::vector<int>{255, 255, 255, 255}));    // the white stem
  EXPECT_TRUE(trayIconPixels(0).empty());
}

}  // namespace
}  // namespace nuvrel
