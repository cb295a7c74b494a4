// The reference for start-up: the most trivial GTK window with a WebKitGTK view, showing one
// block in the logo's colour from an in-memory page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<body style='margin:0'><div style='width:36px;height:36px;"
                            "background:#047857'></div></body>",
                            "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
