/*
 * Shortens the labels found in a command's arguments and hands them to the tray one at a time.
 */
#include "commands/tray_menu.h"

#include <utility>

#include "bridge/arguments.h"

namespace nuvrel {

std::string firstCodePoints(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    // Each code point begins with a byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      // The cut falls before the code point that exceeds the limit, so none is split: with count
      // 2, "aéb" gives "aé", three bytes.
      if (seen == count) return std::string(text.substr(0, at));
      ++seen;
    }
  }
  return std::string(text);
}

Answer setTrayLabels(Tray& tray, const Json& arguments) {
  const std::pair<TrayItem, const char*> items[] = {
      {TrayItem::Open, "open"}, {TrayItem::Lock, "lock"}, {TrayItem::Quit, "quit"}};
  for (const auto& [item, name] : items) {
    const std::string label =
        firstCodePoints(textArgument(arguments, name), kTrayLabelMaxCodePoints);
    // Nothing is rolled back: if Lock fails, Open keeps its new label.
    if (Result<Unit> set = tray.setLabel(item, label); !set) return set.error();
  }
  return Json(nullptr);
}

}  // namespace nuvrel
