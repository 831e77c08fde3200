// POSIX: a GTK message dialog stands in for the Windows message box.
#include "platform/message_box.hpp"

#include <gtk/gtk.h>

#include <iostream>
#include <string>

namespace velto::platform {

void show_message(std::string_view text) {
    const std::string message(text);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "Velto Setup: " << message << '\n';
        return;
    }
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Velto Setup");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));  // however it is closed
    gtk_widget_destroy(dialog);
    // Let the box vanish from the screen before whatever comes next.
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

}  // namespace velto::platform
