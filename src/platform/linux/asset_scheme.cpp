/*
 * Connects WebKit's custom URI scheme to the asset table. registerAssetScheme() installs
 * onAssetRequest(), which then runs for each request, asks the table for the asset and finishes
 * the request with a response built from a memory stream and explicit headers.
 */
#include "platform/linux/asset_scheme.h"

#include <memory>
#include <string>

#include "page/content_policy.h"
#include "platform/linux/gobject_ptr.h"

namespace nuvrel {
namespace {

// Runs when the last reference to the bytes goes; the unique_ptr deletes the string that release()
// gave up.
void freeOwnedString(gpointer owned) {
  std::unique_ptr<std::string> release(static_cast<std::string*>(owned));
}

void onAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetTable*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  Result<ServedAsset> asset = assets->serve(path != nullptr ? path : "/");
  // Any error from serve(), a failed decompression as well as an unknown path, is answered as a
  // 404.
  const bool found = asset.ok();
  auto body = std::make_unique<std::string>(found ? std::move(asset->body) : "404 not found\n");
  // Size and pointer are read before the call that releases the body: argument order is
  // unspecified, so body could already be null there. The pointer stays valid because the string
  // object itself does not move.
  const gsize size = body->size();
  const char* bytesData = body->data();
  // The bytes hand the body to WebKit without a copy and free it when WebKit is done with it.
  gtk::GBytesPtr bytes(
      g_bytes_new_with_free_func(bytesData, size, freeOwnedString, body.release()));
  auto stream = gtk::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response =
      gtk::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The content type travels in the headers too: WebKit reads it from there once they are set.
  const char* contentType = found ? asset->contentType.c_str() : "text/plain";
  soup_message_headers_append(headers, "Content-Type", contentType);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (found && asset->contentSecurityPolicy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                asset->contentSecurityPolicy->c_str());
  }
  if (!found) webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  // The response owns the headers from here on, so they are complete by now and are not freed
  // here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_response_set_content_type(response.get(), contentType);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets) {
  const std::string scheme(kAssetScheme);
  // The table is passed as a bare pointer without a destroy function, so the context does not free
  // it. The cast only fits the C signature; the callback reads it as const again.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), onAssetRequest,
                                         const_cast<AssetTable*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace nuvrel
