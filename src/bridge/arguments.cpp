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
    case ArgumentType::Base64:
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
    case ArgumentType::Base64:
      return "a text";
    case ArgumentType::Bytes:
      return "an array of integers 0 to 255";
  }
  return "";
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Whether the argument is over its limit, and its size as the limit counts it. A base64 text is
// measured by what it decodes to, without decoding it: an encoding longer than the limit's is too
// large whatever it holds, and a padded one is exactly as large as its length says. A text that
// is not base64 within that length is left to its handler to refuse.
struct Measure {
  bool over = false;
  uint64_t size = 0;
};

Measure measure(const Json& value, ArgumentType type, uint64_t maxBytes) {
  switch (type) {
    case ArgumentType::Text: {
      const uint64_t size = value.get_ref<const std::string&>().size();
      return {size > maxBytes, size};
    }
    case ArgumentType::Bytes:
      return {value.size() > maxBytes, value.size()};
    case ArgumentType::Base64: {
      const std::string& text = value.get_ref<const std::string&>();
      uint64_t size = text.size() / 4 * 3;
      if (text.size() % 4 == 0) {
        if (text.ends_with("==")) {
          size -= 2;
        } else if (text.ends_with('=')) {
          size -= 1;
        }
      }
      const bool longerThanEncoding = text.size() > (maxBytes + 2) / 3 * 4;
      return {longerThanEncoding || (text.size() % 4 == 0 && size > maxBytes), size};
    }
  }
  return {};
}

std::string replaced(std::string text, std::string_view placeholder, uint64_t number) {
  if (const size_t at = text.find(placeholder); at != std::string::npos) {
    text.replace(at, placeholder.size(), std::to_string(number));
  }
  return text;
}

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
  for (const ArgumentSpec& spec : specs) {
    if (spec.maxBytes == 0) continue;
    const Measure measured =
        measure(arguments.at(std::string(spec.name)), spec.type, spec.maxBytes);
    if (measured.over) {
      return Error{replaced(replaced(std::string(spec.tooLarge), "{max}", spec.maxBytes), "{size}",
                            measured.size)};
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
