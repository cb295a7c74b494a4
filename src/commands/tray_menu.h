#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/tray.h"

namespace nuvrel {

// Labels longer than this many code points are cut.
inline constexpr size_t kTrayLabelMaxCodePoints = 40;

// The first `count` code points of valid UTF-8 text.
std::string firstCodePoints(std::string_view text, size_t count);

// "tray_labels": sets the three items' labels in menu order, stopping at the first failure.
Answer setTrayLabels(Tray& tray, const Json& arguments);

}  // namespace nuvrel
