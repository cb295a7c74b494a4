/*
 * Bounds the nesting of a JSON text before it is parsed and erases the string values of a parsed
 * one; both work with loops, so deep input costs no call stack.
 */
#include "base/json.h"

#include <algorithm>
#include <vector>

#include "base/secure_wipe.h"

namespace nuvrel {

size_t jsonNestingDepth(std::string_view text) {
  size_t depth = 0;
  size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is skipped whatever it is, so the bracket in "a\"[" still
      // counts as text.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // For [{}] the depth goes 1, 2, 1, 0 and the result is 2.
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

void wipeJson(Json& value) {
  // A loop rather than recursion: the depth of a value is not ours to trust.
  std::vector<Json*> pending{&value};
  while (!pending.empty()) {
    Json* next = pending.back();
    pending.pop_back();
    if (next->is_string()) {
      wipe(next->get_ref<std::string&>());
    } else if (next->is_structured()) {
      for (Json& member : *next) pending.push_back(&member);
    }
  }
}

}  // namespace nuvrel
