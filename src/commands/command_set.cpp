#include "commands/command_set.h"

#include <memory>

#include "commands/file_save.h"
#include "commands/hello_commands.h"
#include "commands/kdf_argon2id.h"
#include "commands/offline_copy.h"
#include "commands/secure_store.h"
#include "commands/settings_page.h"
#include "commands/shortcut_trigger.h"
#include "commands/tray_menu.h"

namespace nuvrel {

// The list of what the page may ask, one line per command: its name, where it runs, its
// arguments and its handler. A command's own file holds its handler.
RegisteredCommands registerHostCommands(Dispatcher& dispatcher, const CommandSettings& settings,
                                        const CommandPlatform& platform) {
  using enum CommandKind;
  constexpr ArgumentType kText = ArgumentType::Text;
  constexpr ArgumentType kBytes = ArgumentType::Bytes;
  const auto add = [&dispatcher](std::string name, CommandKind kind,
                                 std::vector<ArgumentSpec> arguments, CommandHandler handler) {
    dispatcher.add({std::move(name), kind, std::move(arguments), std::move(handler)});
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

  add("store_get", Synchronous, {{"key", kText}},
      [store](const Json& a) { return store->get(textArgument(a, "key")); });
  add("store_set", Synchronous, {{"key", kText}, {"value", kText}}, [store](const Json& a) {
    return store->set(textArgument(a, "key"), textArgument(a, "value"));
  });
  add("store_delete", Synchronous, {{"key", kText}},
      [store](const Json& a) { return store->remove(textArgument(a, "key")); });
  add("cache_read", Synchronous, {}, [cache](const Json&) { return cache->read(); });
  // Answered at once: the copy is written by the workers after the window that gathers writes.
  // Safe on any thread, so a copy parsed by a worker is kept there.
  add("cache_write", AnyThread, {{"value", kText}},
      [cache](const Json& a) { return cache->write(textArgument(a, "value")); });
  add("cache_delete", Synchronous, {}, [cache](const Json&) { return cache->remove(); });
  add("clipboard_copy", Synchronous, {{"text", kText}},
      [&clipboard](const Json& a) { return clipboard.copy(textArgument(a, "text")); });
  add("open_settings_page", Synchronous, {},
      [&browser, origin = settings.serviceOrigin](const Json&) {
        return openSettingsPage(browser, origin);
      });
  add("open_legal_page", Synchronous, {{"page", kText}},
      [&browser, origin = settings.serviceOrigin](const Json& a) {
        return openLegalPage(browser, origin, textArgument(a, "page"));
      });
  add("tray_labels", Synchronous, {{"open", kText}, {"lock", kText}, {"quit", kText}},
      [&tray](const Json& a) { return setTrayLabels(tray, a); });
  add("shortcut_trigger", Synchronous, {},
      [&shortcut](const Json&) { return shortcutTrigger(shortcut); });
  add("hello_available", Asynchronous, {},
      [&authenticator](const Json&) { return helloAvailable(authenticator); });
  add("hello_create", Asynchronous, {},
      [&authenticator](const Json&) { return helloCreate(authenticator); });
  add("hello_sign", Asynchronous, {{"challenge", kBytes}},
      [&authenticator](const Json& a) { return helloSign(authenticator, a); });
  add("update_check", Asynchronous, {}, [&updater](const Json&) { return updater.check(); });
  add("update_install", Asynchronous, {}, [&updater](const Json&) { return updater.install(); });
  add("file_save", Synchronous, {{"name", kText}, {"data", kText}},
      [&saver, &files](const Json& a) { return saveFile(saver, files, a); });
  add("kdf_argon2id", Asynchronous, {{"password", kText}, {"salt", kText}}, kdfArgon2id);
  return {cache};
}

}  // namespace nuvrel
