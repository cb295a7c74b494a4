/*
 * Derives per-user paths from GLib's data and cache folders. The free functions append the
 * identifier, while XdgDataDir returns the bare parent folder; none of them creates anything on
 * disk.
 */
#include "platform/app_data_dir.h"

#include <glib.h>

namespace nuvrel {

// GLib applies XDG_DATA_HOME / XDG_CACHE_HOME with their home-folder defaults.
std::filesystem::path appDataDir(std::string_view identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

std::filesystem::path appCacheDir(std::string_view identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / identifier;
}

namespace {

class XdgDataDir final : public AppDataDir {
 public:
  Result<std::filesystem::path> localDataFolder() override {
    const char* folder = g_get_user_data_dir();
    // Checked before the path is built, because a std::filesystem::path cannot be constructed from
    // a null pointer.
    if (folder == nullptr || folder[0] == '\0') return Error{"no local data folder"};
    return std::filesystem::path(folder);
  }
};

}  // namespace

std::unique_ptr<AppDataDir> createAppDataDir() { return std::make_unique<XdgDataDir>(); }

}  // namespace nuvrel
