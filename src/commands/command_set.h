#pragma once

#include <string>

#include "bridge/dispatcher.h"
#include "commands/clipboard_copy.h"
#include "platform/app_data_dir.h"
#include "platform/authenticator.h"
#include "platform/browser.h"
#include "platform/credential_store.h"
#include "platform/file_store.h"
#include "platform/tray.h"
#include "update/updater.h"

namespace nuvrel {

struct CommandSettings {
  std::string identifier;
  std::string serviceOrigin;
};

// The facilities the commands run on; owned by the caller and outliving the dispatcher.
struct CommandPlatform {
  CredentialStore& credentials;
  AppDataDir& dataDir;
  FileStore& files;
  ClipboardGuard& clipboard;
  Browser& browser;
  Authenticator& authenticator;
  Tray& tray;
  Updater& updater;
};

// Adds every command the page may send, each with its handler.
void registerHostCommands(Dispatcher& dispatcher, const CommandSettings& settings,
                          const CommandPlatform& platform);

}  // namespace nuvrel
