#include "commands/tray_menu.h"

namespace nuvrel {

std::string firstCodePoints(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    // Each code point begins with a byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      if (seen == count) return std::string(text.substr(0, at));
      ++seen;
    }
  }
  return std::string(text);
}

void quitWithLock(const TrayActions& actions) {
  actions.lock("quit");
  actions.quit();
}

bool runMenuItem(std::string_view id, const TrayActions& actions) {
  if (id == "open") {
    actions.bringForward();
  } else if (id == "lock") {
    actions.lock("tray");
  } else if (id == "quit") {
    quitWithLock(actions);
  } else {
    return false;
  }
  return true;
}

void registerTrayCommands(Dispatcher& dispatcher, Tray& tray) {
  dispatcher.add(
      {"tray_labels",
       CommandKind::Synchronous,
       {{"open", ArgumentType::Text}, {"lock", ArgumentType::Text}, {"quit", ArgumentType::Text}},
       [&tray](const Json& args) -> Answer {
         const std::pair<TrayItem, const char*> items[] = {
             {TrayItem::Open, "open"}, {TrayItem::Lock, "lock"}, {TrayItem::Quit, "quit"}};
         for (const auto& [item, name] : items) {
           const std::string label =
               firstCodePoints(textArgument(args, name), kTrayLabelMaxCodePoints);
           if (Result<Unit> set = tray.setLabel(item, label); !set) return set.error();
         }
         return Json(nullptr);
       }});
}

}  // namespace nuvrel
