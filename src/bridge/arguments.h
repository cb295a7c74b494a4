#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "bridge/command_spec.h"

namespace nuvrel {

// Checks a command's arguments by member name before its handler runs. The arguments must be a
// JSON object (absent or null counts as an empty one); members not listed are ignored. The error
// names the argument and the command.
Result<Unit> checkArguments(std::string_view command, const Json& arguments,
                            std::span<const ArgumentSpec> specs);

// Readers for arguments that checkArguments has accepted.
const std::string& textArgument(const Json& arguments, std::string_view name);
std::vector<uint8_t> bytesArgument(const Json& arguments, std::string_view name);

}  // namespace nuvrel
