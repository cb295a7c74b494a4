#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <string>

#include "base/secure_wipe.h"
#include "platform/clipboard.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/wayland_data_control.h"

namespace nuvrel {

namespace {

enum TargetInfo : guint { kTextTarget = 1, kPasswordHintTarget = 2 };

// Clipboard managers that honour this target (KDE's Klipper and others) keep the text out of
// their history.
constexpr const char* kPasswordHint = "x-kde-passwordManagerHint";

class GtkSecretClipboard;

// One copy placed by this program: the text it serves until someone else takes the clipboard.
struct PlacedCopy {
  GtkSecretClipboard* owner;
  std::string text;
};

class GtkSecretClipboard final : public Clipboard {
 public:
  Result<Unit> placeSecret(std::string_view text) override {
    GtkClipboard* clipboard = systemClipboard();
    if (clipboard == nullptr) return Error{kClipboardBusy};
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, kTextTarget);
    gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordHint), 0, kPasswordHintTarget);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);

    auto* copy = new PlacedCopy{this, std::string(text)};
    // Any earlier copy of ours is released inside this call (its clear callback runs).
    const gboolean placed = gtk_clipboard_set_with_data(
        clipboard, targets, static_cast<guint>(count), onGet, onClear, copy);
    gtk_target_table_free(targets, count);
    if (!placed) {
      // GTK drops the callbacks when it cannot take the clipboard.
      wipe(copy->text);
      delete copy;
      return Error{"cannot take ownership of the clipboard"};
    }
    holding_ = true;
    ++sequence_;
    return Unit{};
  }

  Result<Unit> empty() override {
    GtkClipboard* clipboard = systemClipboard();
    if (clipboard == nullptr) return Error{kClipboardBusy};
    // On Wayland the compositor refuses a plain client's clipboard request made before another
    // program's latest copy; the clipboard managers' protocol has no such condition.
    if (WaylandDataControl* control = dataControl()) {
      if (holding_) gtk_clipboard_clear(clipboard);
      return control->clear();
    }
    // Taking the selection with an empty text ends any other owner's, and our own copy's clear
    // callback wipes its text; then the selection is released.
    gtk_clipboard_set_text(clipboard, "", 0);
    gtk_clipboard_clear(clipboard);
    gdk_display_flush(gdk_display_get_default());
    return Unit{};
  }

  Result<std::optional<std::string>> readText() override {
    GtkClipboard* clipboard = systemClipboard();
    if (clipboard == nullptr) return Error{kClipboardBusy};
    // Our own copy is read from ourselves; another program's through the managers' protocol,
    // where there is one, or else as the compositor shows it to a focused window only.
    if (!holding_) {
      if (WaylandDataControl* control = dataControl()) return control->readText();
      if (onWayland() && !anyWindowFocused()) return Error{kClipboardUnreadable};
    }
    gtk::GCharPtr text(gtk_clipboard_wait_for_text(clipboard));
    if (!text) return std::optional<std::string>{};
    std::optional<std::string> copy(std::string(text.get()));
    wipe(text.get(), copy->size());
    return copy;
  }

  uint64_t sequenceNumber() override { return sequence_; }

 private:
  // GTK owns the clipboard object; there is none without a display.
  static GtkClipboard* systemClipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display == nullptr ? nullptr
                              : gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  }

  static bool onWayland() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
  }

  static bool anyWindowFocused() {
    GList* windows = gtk_window_list_toplevels();
    bool focused = false;
    for (GList* item = windows; item != nullptr; item = item->next) {
      focused = focused || gtk_window_is_active(GTK_WINDOW(item->data));
    }
    g_list_free(windows);
    return focused;
  }

  // Opened at first use, when GTK's display is there.
  WaylandDataControl* dataControl() {
    if (!dataControlOpened_) {
      dataControlOpened_ = true;
      dataControl_ = WaylandDataControl::open(gdk_display_get_default());
    }
    return dataControl_.get();
  }

  static void onGet(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
    auto* copy = static_cast<PlacedCopy*>(data);
    if (info == kPasswordHintTarget) {
      static constexpr char kSecret[] = "secret";
      gtk_selection_data_set(selection, gdk_atom_intern_static_string(kPasswordHint), 8,
                             reinterpret_cast<const guchar*>(kSecret), sizeof(kSecret) - 1);
      return;
    }
    gtk_selection_data_set_text(selection, copy->text.data(), static_cast<gint>(copy->text.size()));
  }

  // Runs when our copy stops being the clipboard's content, whoever replaced or cleared it.
  static void onClear(GtkClipboard*, gpointer data) {
    auto* copy = static_cast<PlacedCopy*>(data);
    copy->owner->holding_ = false;
    ++copy->owner->sequence_;
    wipe(copy->text);
    delete copy;
  }

  uint64_t sequence_ = 0;
  // A copy of ours is the clipboard's content.
  bool holding_ = false;
  bool dataControlOpened_ = false;
  std::unique_ptr<WaylandDataControl> dataControl_;
};

class GlibScheduler final : public Scheduler {
 public:
  void runAfter(std::chrono::milliseconds delay, std::function<void()> work) override {
    auto* owned = new std::function<void()>(std::move(work));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
};

}  // namespace

std::unique_ptr<Clipboard> createClipboard() { return std::make_unique<GtkSecretClipboard>(); }
std::unique_ptr<Scheduler> createScheduler() { return std::make_unique<GlibScheduler>(); }

}  // namespace nuvrel
