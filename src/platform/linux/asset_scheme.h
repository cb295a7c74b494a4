#pragma once

#include <webkit2/webkit2.h>

#include "page/asset_table.h"

namespace nuvrel {

// Serves `assets` to the views of `context` under the program's private scheme, which is made
// secure (WebCrypto) and CORS-enabled (module scripts). `assets` must outlive the context.
void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace nuvrel
