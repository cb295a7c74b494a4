/*
 * Asks the user where to save a file, using GTK's native save dialog, and waits for the answer.
 * The result is the chosen path, an empty optional when the user cancels, or an error when the
 * place has no local path. Nothing is written to disk here.
 */
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/file_saver.h"
#include "platform/linux/gobject_ptr.h"

namespace nuvrel {

namespace {

class GtkFileSaver final : public FileSaver {
 public:
  Result<std::optional<std::filesystem::path>> choosePath(std::string_view suggestedName) override {
#ifdef NUVREL_TEST_SAVE_DIALOG
    // Test builds only: a desktop test answers the dialog through the environment, "" cancels.
    if (const char* answer = std::getenv("NUVREL_TEST_SAVE_PATH"); answer != nullptr) {
      if (*answer == '\0') return std::optional<std::filesystem::path>{};
      return std::optional<std::filesystem::path>(std::filesystem::path(answer));
    }
#endif
    // Without a running GTK application or an active window the parent stays null, and the dialog
    // opens on its own.
    GApplication* application = g_application_get_default();
    GtkWindow* parent = application != nullptr && GTK_IS_APPLICATION(application)
                            ? gtk_application_get_active_window(GTK_APPLICATION(application))
                            : nullptr;
    // The native dialog goes through the desktop portal where there is one (sandboxed desktops).
    auto dialog = gtk::adopt(gtk_file_chooser_native_new(
        nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, std::string(suggestedName).c_str());
    // This spins a nested main loop, so other GTK callbacks can run before it returns.
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get()));
    // Closing the dialog counts as cancelling too, and is not an error.
    if (response != GTK_RESPONSE_ACCEPT) return std::optional<std::filesystem::path>{};
    gtk::GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
    if (chosen == nullptr) return Error{"the chosen place is not a local file"};
    return std::optional<std::filesystem::path>(std::filesystem::path(chosen.get()));
  }
};

}  // namespace

std::unique_ptr<FileSaver> createFileSaver() { return std::make_unique<GtkFileSaver>(); }

}  // namespace nuvrel
