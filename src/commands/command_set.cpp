#include "commands/command_set.h"

#include <memory>

#include "commands/kdf_argon2id.h"
#include "commands/offline_copy.h"
#include "commands/secure_store.h"
#include "commands/settings_page.h"

namespace nuvrel {

std::string notAvailableYet(std::string_view command) {
  return "the command \"" + std::string(command) + "\" is not available yet";
}

void registerHostCommands(Dispatcher& dispatcher, const CommandSettings& settings,
                          CommandPlatform platform) {
  using enum CommandKind;
  constexpr ArgumentType kText = ArgumentType::Text;
  auto store = std::make_shared<SecureStoreCommands>(platform.credentials, settings.identifier);
  auto cache =
      std::make_shared<OfflineCopyCommands>(platform.dataDir, platform.files, settings.identifier);

  dispatcher.add({"store_get", Synchronous, {{"key", kText}}, [store](const Json& args) {
                    return store->get(textArgument(args, "key"));
                  }});
  dispatcher.add(
      {"store_set", Synchronous, {{"key", kText}, {"value", kText}}, [store](const Json& args) {
         return store->set(textArgument(args, "key"), textArgument(args, "value"));
       }});
  dispatcher.add({"store_delete", Synchronous, {{"key", kText}}, [store](const Json& args) {
                    return store->remove(textArgument(args, "key"));
                  }});
  dispatcher.add({"cache_read", Synchronous, {}, [cache](const Json&) { return cache->read(); }});
  dispatcher.add({"cache_write", Synchronous, {{"value", kText}}, [cache](const Json& args) {
                    return cache->write(textArgument(args, "value"));
                  }});
  dispatcher.add(
      {"cache_delete", Synchronous, {}, [cache](const Json&) { return cache->remove(); }});
  dispatcher.add({"clipboard_copy",
                  Synchronous,
                  {{"text", kText}},
                  [&clipboard = platform.clipboard](const Json& args) {
                    return clipboard.copy(textArgument(args, "text"));
                  }});
  dispatcher.add({"open_settings_page",
                  Synchronous,
                  {},
                  [&browser = platform.browser, origin = settings.serviceOrigin](const Json&) {
                    return openSettingsPage(browser, origin);
                  }});

  // Registered with their argument rules so that the page already meets the final contract.
  const auto later = [](std::string_view name) {
    return [message = notAvailableYet(name)](const Json&) -> Answer { return Error{message}; };
  };
  dispatcher.add({"tray_labels",
                  Synchronous,
                  {{"open", kText}, {"lock", kText}, {"quit", kText}},
                  later("tray_labels")});
  dispatcher.add({"hello_available", Asynchronous, {}, later("hello_available")});
  dispatcher.add({"hello_create", Asynchronous, {}, later("hello_create")});
  dispatcher.add(
      {"hello_sign", Asynchronous, {{"challenge", ArgumentType::Bytes}}, later("hello_sign")});
  dispatcher.add({"update_check", Asynchronous, {}, later("update_check")});
  dispatcher.add({"update_install", Asynchronous, {}, later("update_install")});
  registerKdfCommand(dispatcher);
}

}  // namespace nuvrel
