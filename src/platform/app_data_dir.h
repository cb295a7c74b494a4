#pragma once

#include <filesystem>
#include <string_view>

namespace nuvrel {

// Per-user folder for the program's local data, named by the identifier.
std::filesystem::path appDataDir(std::string_view identifier);

// Per-user folder for data that may be thrown away (the web view's caches).
std::filesystem::path appCacheDir(std::string_view identifier);

}  // namespace nuvrel
