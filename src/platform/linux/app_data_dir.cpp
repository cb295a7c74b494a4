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

}  // namespace nuvrel
