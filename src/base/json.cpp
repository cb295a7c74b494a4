#include "base/json.h"

#include "base/secure_wipe.h"

namespace nuvrel {

void wipeJson(Json& value) {
  if (value.is_string()) {
    wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (Json& member : value) wipeJson(member);
  }
}

}  // namespace nuvrel
