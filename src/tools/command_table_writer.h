#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace nuvrel::tools {

// Both tables written from commands.json. A table that breaks a rule (a name twice, an unknown
// type, a missing member) throws std::runtime_error naming what is wrong, failing the build.
struct CommandTables {
  std::string hostHeader;  // C++: the specs the dispatcher checks against, and the KDF bounds
  std::string pageModule;  // TypeScript: the page's command names, argument types and KDF bounds
};

CommandTables commandTables(const nlohmann::json& table);

}  // namespace nuvrel::tools
