#pragma once

#include <array>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "commands/clipboard_copy.h"
#include "platform/app_data_dir.h"
#include "platform/browser.h"
#include "platform/credential_store.h"
#include "platform/file_store.h"

namespace nuvrel {

// Every host command the page may send.
inline constexpr std::array<std::string_view, 15> kHostCommandNames{
    "store_get",    "store_set",      "store_delete",       "cache_read",     "cache_write",
    "cache_delete", "clipboard_copy", "open_settings_page", "tray_labels",    "hello_available",
    "hello_create", "hello_sign",     "update_check",       "update_install", "kdf_argon2id",
};

struct CommandSettings {
  std::string identifier;
  std::string serviceOrigin;
};

// The platform facilities the commands run on; owned by the caller and outliving the dispatcher.
struct CommandPlatform {
  CredentialStore& credentials;
  AppDataDir& dataDir;
  FileStore& files;
  ClipboardGuard& clipboard;
  Browser& browser;
};

// Registers every command. Those whose facility is not built yet (authenticator, tray,
// updates) answer an error that says so.
void registerHostCommands(Dispatcher& dispatcher, const CommandSettings& settings,
                          CommandPlatform platform);

// The error text of a command whose facility is not part of this build yet.
std::string notAvailableYet(std::string_view command);

}  // namespace nuvrel
