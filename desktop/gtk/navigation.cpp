/*
 * Signal handlers that each settle one question for the web view at once and answer through their
 * return value: TRUE ends the signal's handling, FALSE leaves it to WebKit. A navigation is sorted
 * by its address and by how it came about, then handed to the desktop, loaded in the view or
 * dropped. The handlers keep no state of their own; the one outside value they read is the shell's
 * automation flag.
 */
#include "gtk/navigation.hpp"

#include <string>

#include <spdlog/spdlog.h>

#include "gtk/bridge_text.hpp"
#include "gtk/gtk_shell.hpp"

namespace veltro::shell {

namespace {

bool is_external_scheme(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    // The length test comes first because the view need not end in a NUL; an address shorter than
    // the scheme is never read past its end.
    if (uri.size() >= scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) {
      return true;
    }
  }
  return false;
}

void open_externally(const char* uri) {
  GError* error = nullptr;
  // A failed launch is only logged, and the GError it leaves belongs to this function, which frees
  // it.
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    spdlog::warn("Adresse nicht geöffnet: {}", error != nullptr ? error->message : "unbekannt");
    if (error != nullptr) g_error_free(error);
  }
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix || uri == kAppOrigin;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the default: show what may load

  // This cast holds only because response decisions have already returned; the two types left both
  // carry a navigation decision.
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri_text = webkit_uri_request_get_uri(request);
  // A missing address becomes an empty text, which no external scheme matches, so uri_text is
  // never null when it is handed to open_externally.
  const std::string_view uri = uri_text != nullptr ? uri_text : "";

  const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const bool modified = (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;

  // A link meant for a new window (target _blank, Ctrl or Shift held) to the
  // web or a mail or phone address goes to the system's handler.
  if (link && (new_window || modified) && is_external_scheme(uri) &&
      webkit_navigation_action_is_user_gesture(action)) {
    webkit_policy_decision_ignore(decision);
    open_externally(uri_text);
    return TRUE;
  }
  // A new window is refused even for the app's own pages. The blank page passes only under
  // automation.
  if (!new_window && (is_app_uri(uri) || (shell->automation() && uri == "about:blank"))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out: no other sites, no file URLs, no new windows.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Only the editing entries stay; navigation entries would lead the page away.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Removing an entry changes the menu's own list, so the loop walks a copy whose links stay
  // valid. The copy is shallow: the items still belong to the menu, and only the list nodes are
  // freed afterwards.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
        break;
      // Separators report no stock action and custom entries report their own kind, so both are
      // removed here too.
      default:
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  // Separators left at either end look broken; an empty menu is not shown.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace veltro::shell
