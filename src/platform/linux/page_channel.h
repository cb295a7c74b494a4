#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "base/result.h"
#include "platform/desktop_shell.h"

namespace nuvrel {

// The two ways between the page and the host: the page's messages, each answered exactly once
// with the bridge's envelope, and host events pushed into the page. Used on the UI thread.
class PageChannel {
 public:
  explicit PageChannel(PageConnection& connection) : connection_(connection) {}
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Registers the page's message handler on the view's content manager, within reach of the top
  // frame's document alone, never of a frame inside it.
  Result<Unit> listen(WebKitUserContentManager* content);

  // The view whose page alone may talk to the host; set once it exists.
  void setView(WebKitWebView* view) { view_ = view; }

  // Calls the page's event receiver with the name and the payload's JSON text. `done` runs on
  // the UI thread once the page's listener has returned, or at once when there is no page.
  void deliverEvent(const std::string& name, const std::string& payload,
                    std::function<void()> done);

 private:
  static gboolean onPageMessage(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self);
  bool showsOurPage() const;

  PageConnection& connection_;
  WebKitWebView* view_ = nullptr;  // owned by the window
};

}  // namespace nuvrel
