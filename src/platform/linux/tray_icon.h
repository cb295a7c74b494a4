#pragma once

#include <cstdint>
#include <vector>

#include "page/asset_table.h"

namespace nuvrel {

// The program's logo, `size` pixels square, in the tray item's pixel format (ARGB32, network
// byte order); empty when it cannot be drawn, and the icon goes without an image.
std::vector<uint8_t> trayIconPixels(const AssetTable& assets, int size);

}  // namespace nuvrel
