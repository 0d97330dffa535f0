/*
 * Claims drags that offer text/uri-list and turns a drop into one app event. on_drag_drop stores
 * the position, sets drop_requested and asks for the data; on_drag_data_received clears the flag
 * and hands the text to GtkShell::on_files_dropped, which registers each path as a file handle.
 * Drags without a URI list are left to the other handlers.
 */
#include "gtk/drop_target.hpp"

#include <string>
#include <utility>

#include "events.hpp"
#include "files/handles.hpp"
#include "gtk/drop_uris.hpp"
#include "gtk/gtk_shell.hpp"

namespace veltro::shell {

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

}  // namespace

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!offers_uri_list(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  // Keeps the handlers that would run after this one from seeing the leave of a drag
  // on_drag_motion has claimed.
  if (offers_uri_list(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!offers_uri_list(context)) return FALSE;
  auto* shell = static_cast<GtkShell*>(data);
  // Set before gtk_drag_get_data, so that on_drag_data_received can tell the shell's own request
  // from another handler's.
  shell->drop_requested = true;
  shell->drop_x = x;
  shell->drop_y = y;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                           guint, guint time, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (!shell->drop_requested) {
    if (offers_uri_list(context)) g_signal_stop_emission_by_name(widget, "drag-data-received");
    return;
  }
  shell->drop_requested = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const gint length = gtk_selection_data_get_length(selection);
  const guchar* bytes = gtk_selection_data_get_data(selection);
  std::string text;
  // GTK reports a failed transfer with length -1: the text then stays empty and the drag is
  // finished as unsuccessful.
  if (length > 0 && bytes != nullptr) text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  gtk_drag_finish(context, length > 0, FALSE, time);
  shell->on_files_dropped(text, shell->drop_x, shell->drop_y);
}

void GtkShell::on_files_dropped(const std::string& uri_list, double x, double y) {
  auto shell_state = state();
  if (!shell_state) return;
  FilesDropped event;
  for (const auto& path : parse_uri_list(uri_list)) {
    if (auto info = register_file_handle(shell_state->app->file_handles, path, FileSource::Drop)) {
      event.handles.push_back(std::move(*info));
    }
  }
  // Paths that could not be registered are left out; with none left the page hears nothing.
  if (event.handles.empty()) return;
  // GTK reports widget coordinates in logical pixels already.
  event.x = x;
  event.y = y;
  emit_app_event(*this, AppEvent{std::move(event)});
}

}  // namespace veltro::shell
