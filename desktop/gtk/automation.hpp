#pragma once

// Driving the window through WebDriver (started with --automation, which only
// end-to-end builds accept): the session asks for the main view, and the
// tests' own door into the shell.

#include <webkit2/webkit2.h>

#ifdef VELTRO_E2E
#include <string_view>
#endif

namespace veltro::shell {

#ifdef VELTRO_E2E
class GtkShell;
class Responder;
#endif

// "automation-started" of the web context; `data` is the GtkShell.
void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer data);

#ifdef VELTRO_E2E
// TEST HOOK, end-to-end builds with --automation only: no command starts a
// job on demand, so the tests ask for one with this message, outside the
// dispatcher's fixed list. The job runs until it is cancelled, then ends as
// cancelled.
constexpr std::string_view kE2eHoldJobMessage = "__e2e_hold_job";

void start_e2e_hold_job(GtkShell& shell, Responder& responder);
#endif

}  // namespace veltro::shell
