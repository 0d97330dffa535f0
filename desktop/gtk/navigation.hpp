#pragma once

// Where the page may go and what it may ask for: the navigation policy (the
// app's own pages only; links meant for a new window to the web, mail or
// phone go to the system's handler), no new windows, no permissions, and a
// context menu with the editing entries only.

#include <string_view>

#include <webkit2/webkit2.h>

namespace veltro::shell {

// The app's origin or a page below it.
bool is_app_uri(std::string_view uri);

// "decide-policy" of the view; `data` is the GtkShell.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data);
// "create": no new web views.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);
// "permission-request": every request denied.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data);
// "context-menu".
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                         gpointer data);

}  // namespace veltro::shell
