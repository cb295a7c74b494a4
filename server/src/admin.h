// What the website does in the real service and this desktop client never does: sharing key
// pairs, collections and their members, suspending accounts. The sealed material is made by the
// caller; the service stores it and checks only its shape.
#pragma once

#include "db.h"

#include <nlohmann/json.hpp>

#include <string>

namespace nuvrel::server {

// Commands: verify-email, set-admin, set-keys, create-collection, add-member, remove-member,
// set-permission, replace-key, suspend, compact-feed. `now_iso` stamps new records.
Result<nlohmann::json> run_admin(Db& db, const std::string& command, const nlohmann::json& args,
                                 const std::string& now_iso);

}  // namespace nuvrel::server
