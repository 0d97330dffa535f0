// The native dialogs of the window layer: file choosers for the commands,
// message boxes for the page's alert and confirm, and the start-up failure box.

#include <future>
#include <memory>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "gtk/gtk_shell.hpp"
#include "gtk/main_queue.hpp"
#include "gtk/scripted_dialogs.hpp"
#include "platform/known_folders.hpp"

namespace veltro::shell {

namespace {

#ifndef VELTRO_E2E
using DialogPromise = std::promise<DialogResult>;

std::optional<std::filesystem::path> chosen_path(GtkFileChooser* chooser) {
  // GTK hands over a newly allocated string; the path copies it before g_free.
  if (char* file = gtk_file_chooser_get_filename(chooser)) {
    std::filesystem::path path(file);
    g_free(file);
    return path;
  }
  // A choice that is no local file counts as no choice.
  return std::nullopt;
}

// Opens the chooser on the main thread; `done` gets the outcome when it closes.
void open_chooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
                  const std::optional<std::string>& proposed, const std::vector<FileFilter>& filters,
                  std::function<void(DialogResult)> done) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  // The underscore marks the mnemonic letter. An action that is neither save nor open, here the
  // folder choice, gets the last label.
  const char* accept = save                                    ? "_Speichern"
                       : action == GTK_FILE_CHOOSER_ACTION_OPEN ? "_Öffnen"
                                                                : "_Auswählen";
  // GtkFileChooserNative is no widget, so no parent owns it: the reference returned here keeps it
  // alive until the response handler drops it.
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Abbrechen");
  // Without a parent there is no window to block, so the dialog is then not modal.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), parent != nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) {
    // The chooser itself asks about replacing an existing file, before it reports the accept
    // response.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (proposed && !proposed->empty()) {
      // A whole path is a file offered again by name: the dialog opens in its
      // folder with it selected, and asks before replacing it.
      if (std::filesystem::path(*proposed).is_absolute()) {
        gtk_file_chooser_set_filename(chooser, proposed->c_str());
      } else {
        // Only fills the name field: "bild.png" comes here and leaves the folder to the chooser,
        // while "/tmp/bild.png" is absolute and takes the branch above.
        gtk_file_chooser_set_current_name(chooser, proposed->c_str());
      }
    }
  }
  for (const auto& filter : filters) {
    // A filter without patterns would match no file at all, so it is not offered.
    if (filter.extensions.empty()) continue;
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const auto& ext : filter.extensions) {
      // Patterns are case-sensitive; offer the usual spellings.
      gtk_file_filter_add_pattern(file_filter, ("*." + ext).c_str());
      // For "png" the filter ends up with "*.png" and "*.PNG". g_ascii_strup returns a new string,
      // which is freed once the pattern is added.
      gchar* upper = g_ascii_strup(ext.c_str(), -1);
      gtk_file_filter_add_pattern(file_filter, (std::string("*.") + upper).c_str());
      g_free(upper);
    }
    gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
  }

  // The signal passes on a bare pointer, so the callback moves to the heap. The response handler
  // deletes it and releases the dialog, which means it must run only once per dialog.
  auto* callback = new std::function<void(DialogResult)>(std::move(done));
  // The lambda captures nothing, so the unary plus can turn it into the plain function pointer
  // G_CALLBACK needs; its state comes in through `data`.
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* cb = static_cast<std::function<void(DialogResult)>*>(data);
                     std::optional<std::filesystem::path> path;
                     // Cancelling or closing the dialog leaves the path empty. That is a
                     // successful result without a choice, not an error.
                     if (response == GTK_RESPONSE_ACCEPT) path = chosen_path(GTK_FILE_CHOOSER(dialog));
                     (*cb)(DialogResult(std::move(path)));
                     delete cb;
                     g_object_unref(dialog);
                   }),
                   callback);
  // Returns at once; the outcome arrives later through the main loop, so a caller that needs it
  // must wait by itself.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// The multi-select open dialog; `done` gets the chosen local files.
void open_multi_chooser(GtkWindow* parent, const std::string& title, const std::vector<FileFilter>& filters,
                        std::function<void(MultiDialogResult)> done) {
  // Ownership is as in open_chooser: the response handler deletes the callback and drops the
  // dialog's reference.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Öffnen", "_Abbrechen");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), parent != nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, TRUE);
  for (const auto& filter : filters) {
    if (filter.extensions.empty()) continue;
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const auto& ext : filter.extensions) {
      gtk_file_filter_add_pattern(file_filter, ("*." + ext).c_str());
      gchar* upper = g_ascii_strup(ext.c_str(), -1);
      gtk_file_filter_add_pattern(file_filter, (std::string("*.") + upper).c_str());
      g_free(upper);
    }
    gtk_file_chooser_add_filter(chooser, file_filter);
  }
  auto* callback = new std::function<void(MultiDialogResult)>(std::move(done));
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* cb = static_cast<std::function<void(MultiDialogResult)>*>(data);
                     // Stays empty when the dialog is cancelled, so `done` sees an empty list and
                     // no error.
                     std::vector<std::filesystem::path> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // Entries that are no local files (URLs) are left out.
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* it = files; it != nullptr; it = it->next) {
                         paths.emplace_back(static_cast<char*>(it->data));
                       }
                       // Each name has been copied into a path by now, so the list and its strings
                       // are freed together.
                       g_slist_free_full(files, g_free);
                     }
                     (*cb)(MultiDialogResult(std::move(paths)));
                     delete cb;
                     g_object_unref(dialog);
                   }),
                   callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

#else
std::filesystem::path scripted_folder() {
  auto folders = platform::xdg_known_folders();
  // The argument of value_or is evaluated in any case, so the temporary directory is looked up
  // even when there is a configuration folder.
  return folders->config_home().value_or(std::filesystem::temp_directory_path());
}
#endif

}  // namespace

// Blocks its caller until the dialog is answered and may be called from any thread. GTK is touched
// on the main thread only: a caller there runs a nested loop, a caller elsewhere posts the dialog
// and waits on a future.
DialogResult GtkShell::run_file_dialog(GtkFileChooserAction action, std::string title,
                                       std::optional<std::string> proposed, std::vector<FileFilter> filters) {
#ifdef VELTRO_E2E
  // End-to-end builds answer from the test's queue instead of a native dialog.
  const auto folder = scripted_folder();
  // Open requests are recorded with all their filters, save and folder requests with the first one
  // at most.
  if (action == GTK_FILE_CHOOSER_ACTION_OPEN) {
    record_open_dialog_request(folder, title, filters);
  } else {
    const auto filter = filters.empty() ? std::nullopt : std::optional<FileFilter>(filters.front());
    record_dialog_request(folder, action == GTK_FILE_CHOOSER_ACTION_SAVE ? "save" : "folder", title, proposed,
                          filter);
  }
  return DialogResult(take_scripted_answer(folder));
#else
  if (on_main_thread()) {
    // Not the way commands come (they use the blocking pool), but must not
    // wait for itself: a nested loop runs until the dialog closes.
    auto result = std::make_shared<std::optional<DialogResult>>();
    // The arguments can be passed by reference because open_chooser is done with them when it
    // returns. The outcome is shared with the callback, and gtk_main_iteration sleeps until there
    // is an event, so the loop does not spin.
    open_chooser(main_window(), action, title, proposed, filters, [result](DialogResult r) { *result = std::move(r); });
    while (!result->has_value()) gtk_main_iteration();
    return std::move(**result);
  }
  // std::function needs a copyable callable and a std::promise can only be moved, so the posted
  // task and the dialog's callback share it through a pointer.
  auto promise = std::make_shared<DialogPromise>();
  auto future = promise->get_future();
  // The task owns its title, proposal and filters, but holds `this` as a bare pointer: the shell
  // must still exist when the task runs.
  post_to_main([this, action, title = std::move(title), proposed = std::move(proposed), filters = std::move(filters),
                promise]() mutable {
    open_chooser(main_window(), action, title, proposed, filters,
                 [promise](DialogResult r) { promise->set_value(std::move(r)); });
  });
  // Waits without a time limit, as long as the user leaves the dialog open. The main loop has to
  // keep running meanwhile, since both the posted task and the response come from it.
  return future.get();
#endif
}

// The proposal may be a bare name or an absolute path, which open_chooser treats differently; an
// empty one leaves the name field alone.
DialogResult GtkShell::save_file_dialog(std::string title, std::string proposed_name, FileFilter filter) {
  std::vector<FileFilter> filters;
  filters.push_back(std::move(filter));
  return run_file_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, std::move(title), std::move(proposed_name),
                         std::move(filters));
}

DialogResult GtkShell::pick_folder_dialog(std::string title) {
  // No proposal and no filters: open_chooser reads a proposal only when saving.
  return run_file_dialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::move(title), std::nullopt, {});
}

DialogResult GtkShell::open_file_dialog(std::string title, std::vector<FileFilter> filters) {
  // The optional inside the result is empty when the user picks nothing, so callers must check it
  // as well as the error.
  return run_file_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, std::move(title), std::nullopt, std::move(filters));
}

MultiDialogResult GtkShell::open_files_dialog(std::string title, std::vector<FileFilter> filters) {
#ifdef VELTRO_E2E
  // Scripted answers hold one path each: a multi-select pick answers one file.
  auto one = open_file_dialog(std::move(title), std::move(filters));
  // A failure of the single pick is passed on with its own error.
  if (!one) return tl::unexpected(std::move(one.error()));
  std::vector<std::filesystem::path> paths;
  // A pick without a choice adds nothing: the result is then an empty list, as from the native
  // dialog.
  if (*one) paths.push_back(std::move(**one));
  return paths;
#else
  // The same two ways of waiting as in run_file_dialog, repeated here because the result type
  // differs.
  if (on_main_thread()) {
    auto result = std::make_shared<std::optional<MultiDialogResult>>();
    open_multi_chooser(main_window(), title, filters, [result](MultiDialogResult r) { *result = std::move(r); });
    while (!result->has_value()) gtk_main_iteration();
    return std::move(**result);
  }
  auto promise = std::make_shared<std::promise<MultiDialogResult>>();
  auto future = promise->get_future();
  // The arguments move into the task, and the calling thread then only waits for the promise that
  // the dialog's callback fulfils.
  post_to_main([this, title = std::move(title), filters = std::move(filters), promise]() mutable {
    open_multi_chooser(main_window(), title, filters,
                       [promise](MultiDialogResult r) { promise->set_value(std::move(r)); });
  });
  return future.get();
#endif
}

// --- alert and confirm -----------------------------------------------------------------

namespace {

// TRUE tells WebKit that the shell shows this dialog and will answer it later from the response
// handler; FALSE leaves it to WebKit's default.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  // Under automation the session answers the page's dialogs itself through
  // WebKit's own; prompts and leave-page questions keep WebKit's boxes too.
  if (webkit_web_view_is_controlled_by_automation(view) ||
      (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)) {
    return FALSE;
  }
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // The page's message is passed as an argument of "%s", so a percent sign in it is not read as a
  // format. A confirm starts without buttons because its two are added below with their own
  // labels.
  GtkWidget* box = gtk_message_dialog_new(shell->main_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          confirm ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
                                          webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), "Veltro Studio");
  if (confirm) {
    gtk_dialog_add_buttons(GTK_DIALOG(box), "_Abbrechen", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    // Makes Enter answer with OK.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }
  // The extra reference keeps the dialog open after this handler returns. Without it WebKit would
  // finish the dialog at once and the page would go on before the user has answered.
  webkit_script_dialog_ref(dialog);
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* widget, gint response, gpointer user) {
                     auto* d = static_cast<WebKitScriptDialog*>(user);
                     // Only OK confirms; Cancel, Escape and closing the box answer false.
                     if (webkit_script_dialog_get_dialog_type(d) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                       // Allowed for confirm dialogs only, hence the type test. It has to come
                       // before webkit_script_dialog_close, which ends the dialog and lets the
                       // page's script continue with the answer.
                       webkit_script_dialog_confirm_set_confirmed(d, response == GTK_RESPONSE_OK);
                     }
                     webkit_script_dialog_close(d);
                     // Gives back the reference taken before the box was shown; `d` must not be
                     // used after this.
                     webkit_script_dialog_unref(d);
                     // GTK does not destroy a dialog on its response, so the box has to be removed
                     // here.
                     gtk_widget_destroy(GTK_WIDGET(widget));
                   }),
                   dialog);
  gtk_widget_show(box);
  return TRUE;
}

}  // namespace

// Needs view_ to exist already and is meant for one call per view: a second one would connect the
// handler twice and show two boxes for one dialog. The shell is passed as a bare pointer and must
// outlive the connection.
void GtkShell::connect_script_dialogs() { g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this); }

// --- The start-up failure ---------------------------------------------------------------

void GtkShell::show_startup_failure(std::string title, std::string text) {
  // GTK accepts a null parent, so the box can be shown even without a main window.
  GtkWidget* box = gtk_message_dialog_new(main_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  // The response value is ignored: however the box is closed, the program ends with exit code 1.
  // The function itself has returned long before that, so its caller must not take the return for
  // the end of the program.
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* widget, gint, gpointer data) {
                     gtk_widget_destroy(GTK_WIDGET(widget));
                     static_cast<GtkShell*>(data)->exit(1);
                   }),
                   this);
  gtk_widget_show(box);
}

// --- The web process that keeps ending --------------------------------------------------

namespace {

// Positive, because GTK keeps the negative response ids for its own, such as GTK_RESPONSE_CLOSE.
constexpr gint kReloadResponse = 1;

}  // namespace

void GtkShell::show_web_process_failure() {
  GtkWidget* box = gtk_message_dialog_new(
      main_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
      GTK_BUTTONS_NONE, "%s", "Die Oberfläche ist mehrmals kurz nacheinander abgestürzt.");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(box), "%s",
      "Veltro Studio lädt sie nicht mehr von selbst neu. Du kannst sie noch einmal laden oder Veltro Studio "
      "beenden.");
  gtk_window_set_title(GTK_WINDOW(box), kWindowTitle);
  gtk_dialog_add_buttons(GTK_DIALOG(box), "_Beenden", GTK_RESPONSE_CLOSE, "Neu _laden", kReloadResponse, nullptr);
  // Enter reloads the page, so quitting takes a deliberate choice of the other button.
  gtk_dialog_set_default_response(GTK_DIALOG(box), kReloadResponse);
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* widget, gint response, gpointer data) {
                     auto* shell = static_cast<GtkShell*>(data);
                     // Removed before the choice is carried out: destroying the main window
                     // further down would otherwise take this box along, as it was made with
                     // GTK_DIALOG_DESTROY_WITH_PARENT.
                     gtk_widget_destroy(GTK_WIDGET(widget));
                     // Only the button quits; a box closed otherwise leaves
                     // no dead window behind either.
                     if (response != GTK_RESPONSE_CLOSE) {
                       // Escape and the window frame arrive as GTK_RESPONSE_DELETE_EVENT, which
                       // differs from GTK_RESPONSE_CLOSE and therefore reloads too.
                       shell->reload_after_failure();
                     } else if (shell->main_window() != nullptr) {
                       // As the window's close: with the page gone nobody is asked.
                       gtk_widget_destroy(GTK_WIDGET(shell->main_window()));
                     }
                   }),
                   this);
  // Does not wait for the answer; the main loop goes on and the handler above acts on it.
  gtk_widget_show(box);
}

void GtkShell::reload_after_failure() {
  // Reset before the page loads, so that earlier restarts do not count against the load the user
  // has just asked for.
  restarts_.reset();
  load_page();
}

}  // namespace veltro::shell
