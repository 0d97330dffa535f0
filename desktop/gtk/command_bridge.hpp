#pragma once

// The command bridge: calls from the page reach the dispatcher here, either
// as script messages (window.__veltro.invoke) or as commands POSTed to the app
// scheme (raw bytes in the body). Every call is answered exactly once.

#include <string_view>

#include <webkit2/webkit2.h>

namespace veltro::shell {

class GtkShell;

// "script-message-with-reply-received" of the bridge's handler; `data` is the
// GtkShell.
gboolean on_bridge_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data);

// A POST to the app scheme's command path; `name` is the path after the
// prefix.
void handle_command_post(GtkShell& shell, WebKitURISchemeRequest* request, std::string_view name);

}  // namespace veltro::shell
