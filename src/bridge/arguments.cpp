#include "bridge/arguments.h"

namespace nuvrel {

namespace {

bool isByte(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= 255;
  // 3.0 is a number without fraction in JSON's sense; accepting it matches what a page sends
  // for an integer-valued double.
  if (value.is_number_integer()) return value.get<int64_t>() >= 0 && value.get<int64_t>() <= 255;
  if (value.is_number_float()) {
    const double number = value.get<double>();
    return number >= 0 && number <= 255 && number == static_cast<double>(static_cast<int>(number));
  }
  return false;
}

bool hasType(const Json& value, ArgumentType type) {
  switch (type) {
    case ArgumentType::Text:
      return value.is_string();
    case ArgumentType::Bytes:
      if (!value.is_array()) return false;
      for (const Json& element : value) {
        if (!isByte(element)) return false;
      }
      return true;
  }
  return false;
}

std::string_view describe(ArgumentType type) {
  switch (type) {
    case ArgumentType::Text:
      return "a text";
    case ArgumentType::Bytes:
      return "an array of integers 0 to 255";
  }
  return "";
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

Result<Unit> checkArguments(std::string_view command, const Json& arguments,
                            std::span<const ArgumentSpec> specs) {
  if (!arguments.is_null() && !arguments.is_object()) {
    return Error{"arguments of command " + quoted(command) + " must be a JSON object"};
  }
  for (const ArgumentSpec& spec : specs) {
    const auto member =
        arguments.is_object() ? arguments.find(std::string(spec.name)) : arguments.end();
    if (!arguments.is_object() || member == arguments.end()) {
      return Error{"missing argument " + quoted(spec.name) + " for command " + quoted(command)};
    }
    if (!hasType(*member, spec.type)) {
      return Error{"argument " + quoted(spec.name) + " of command " + quoted(command) +
                   " must be " + std::string(describe(spec.type))};
    }
  }
  return Unit{};
}

const std::string& textArgument(const Json& arguments, std::string_view name) {
  return arguments.at(std::string(name)).get_ref<const std::string&>();
}

std::vector<uint8_t> bytesArgument(const Json& arguments, std::string_view name) {
  std::vector<uint8_t> bytes;
  for (const Json& element : arguments.at(std::string(name))) {
    bytes.push_back(static_cast<uint8_t>(element.get<double>()));
  }
  return bytes;
}

}  // namespace nuvrel
