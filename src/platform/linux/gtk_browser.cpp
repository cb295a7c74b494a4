/*
 * Opens a URL in the user's default handler through GTK and turns a GTK failure into an error
 * result.
 */
#include <gtk/gtk.h>

#include <string>

#include "platform/browser.h"
#include "platform/linux/gobject_ptr.h"

namespace nuvrel {

namespace {

class GtkBrowser final : public Browser {
 public:
  Result<Unit> open(std::string_view url) override {
    const std::string text(url);
    GError* raw = nullptr;
    if (!gtk_show_uri_on_window(nullptr, text.c_str(), GDK_CURRENT_TIME, &raw)) {
      // GTK hands the error over on failure, so it is freed when this scope ends.
      gtk::GErrorPtr error(raw);
      return Error{error != nullptr ? error->message : "cannot open the browser"};
    }
    return Unit{};
  }
};

}  // namespace

std::unique_ptr<Browser> createBrowser() { return std::make_unique<GtkBrowser>(); }

}  // namespace nuvrel
