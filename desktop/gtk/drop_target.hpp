#pragma once

// The web view as a drop target for files: file drags belong to the shell,
// so the page gets "files:dropped" (GtkShell::on_files_dropped) and not the
// drag events (the web view would otherwise try to open the file). Reading
// the dropped URI list is drop_uris.hpp.

#include <gtk/gtk.h>

namespace veltro::shell {

// The view's drag signals; `data` is the GtkShell.
gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data);
void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer data);
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data);
void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection,
                           guint info, guint time, gpointer data);

}  // namespace veltro::shell
