#include "commands/command_set.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/file_save.h"
#include "commands/hello_commands.h"
#include "commands/kdf_argon2id.h"
#include "commands/main_loop_probe.h"
#include "commands/offline_copy.h"
#include "commands/secure_store.h"
#include "commands/settings_page.h"
#include "commands/shortcut_trigger.h"
#include "commands/tray_menu.h"

namespace nuvrel {

namespace {

// Adds each command of the table with its handler: the name, where it runs and the arguments the
// dispatcher checks come from the table the page is typed from.
class TableBinder {
 public:
  TableBinder(Dispatcher& dispatcher, bool testBuild)
      : dispatcher_(dispatcher), testBuild_(testBuild) {}

  void bind(std::string_view name, CommandHandler handler) {
    for (const CommandSpec& spec : command_table::kCommands) {
      if (spec.name != name) continue;
      if (spec.testBuildOnly && !testBuild_) return;
      dispatcher_.add({std::string(spec.name), spec.kind,
                       std::vector<ArgumentSpec>(spec.arguments.begin(), spec.arguments.end()),
                       std::move(handler)});
      bound_.emplace_back(name);
      return;
    }
    throw std::logic_error("the command \"" + std::string(name) + "\" is not in the table");
  }

  // Every command of the table has its handler, or the host does not start.
  void requireAll() const {
    for (const CommandSpec& spec : command_table::kCommands) {
      if (spec.testBuildOnly && !testBuild_) continue;
      if (std::find(bound_.begin(), bound_.end(), spec.name) == bound_.end()) {
        throw std::logic_error("the command \"" + std::string(spec.name) + "\" has no handler");
      }
    }
  }

 private:
  Dispatcher& dispatcher_;
  bool testBuild_;
  std::vector<std::string> bound_;
};

}  // namespace

// One line per command: its name and its handler. A command's own file holds its handler.
RegisteredCommands registerHostCommands(Dispatcher& dispatcher, const CommandSettings& settings,
                                        const CommandPlatform& platform) {
  TableBinder table(dispatcher, settings.testBuild);
  const auto add = [&table](std::string_view name, CommandHandler handler) {
    table.bind(name, std::move(handler));
  };
  auto store = std::make_shared<SecureStoreCommands>(platform.credentials, settings.identifier);
  auto cache = std::make_shared<OfflineCopyWriter>(
      OfflineCopyCommands{platform.dataDir, platform.files, settings.identifier}, platform.workers,
      platform.scheduler);
  ClipboardGuard& clipboard = platform.clipboard;
  Browser& browser = platform.browser;
  Authenticator& authenticator = platform.authenticator;
  Tray& tray = platform.tray;
  const GlobalShortcut& shortcut = platform.shortcut;
  Updater& updater = platform.updater;
  FileSaver& saver = platform.saver;
  FileStore& files = platform.files;

  add("store_get", [store](const Json& a) { return store->get(textArgument(a, "key")); });
  add("store_set", [store](const Json& a) {
    return store->set(textArgument(a, "key"), textArgument(a, "value"));
  });
  add("store_delete", [store](const Json& a) { return store->remove(textArgument(a, "key")); });
  add("cache_read", [cache](const Json&) { return cache->read(); });
  // Answered at once: the copy is written by the workers after the window that gathers writes.
  // Safe on any thread, so a copy parsed by a worker is kept there.
  add("cache_write", [cache](const Json& a) { return cache->write(textArgument(a, "value")); });
  add("cache_delete", [cache](const Json&) { return cache->remove(); });
  add("clipboard_copy",
      [&clipboard](const Json& a) { return clipboard.copy(textArgument(a, "text")); });
  add("open_settings_page", [&browser, origin = settings.serviceOrigin](const Json&) {
    return openSettingsPage(browser, origin);
  });
  add("open_legal_page", [&browser, origin = settings.serviceOrigin](const Json& a) {
    return openLegalPage(browser, origin, textArgument(a, "page"));
  });
  add("tray_labels", [&tray](const Json& a) { return setTrayLabels(tray, a); });
  add("shortcut_trigger", [&shortcut](const Json&) { return shortcutTrigger(shortcut); });
  add("hello_available", [&authenticator](const Json&) { return helloAvailable(authenticator); });
  add("hello_create", [&authenticator](const Json&) { return helloCreate(authenticator); });
  add("hello_sign", [&authenticator](const Json& a) { return helloSign(authenticator, a); });
  add("update_check", [&updater](const Json&) { return updater.check(); });
  add("update_install", [&updater](const Json&) { return updater.install(); });
  add("file_save", [&saver, &files](const Json& a) { return saveFile(saver, files, a); });
  add("kdf_argon2id", kdfArgon2id);
  auto probe = std::make_shared<MainLoopProbe>(platform.scheduler);
  add("main_loop_probe", [probe](const Json&) { return probe->read(); });
  table.requireAll();
  return {cache};
}

}  // namespace nuvrel
