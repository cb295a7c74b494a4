#pragma once

#include <cstdint>
#include <vector>

namespace nuvrel {

// The program's logo, `size` pixels square, in the tray item's pixel format (ARGB32, network
// byte order, not premultiplied); empty when it cannot be drawn, and the icon goes without an
// image.
std::vector<uint8_t> trayIconPixels(int size);

}  // namespace nuvrel
