#include "gtk/automation.hpp"

#include "gtk/gtk_shell.hpp"

#ifdef VELTRO_E2E
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "dispatcher.hpp"
#include "jobs/registry.hpp"
#endif

namespace veltro::shell {

namespace {

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkShell*>(data)->create_main_view();
}

}  // namespace

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kWindowTitle);
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

#ifdef VELTRO_E2E
void start_e2e_hold_job(GtkShell& shell, Responder& responder) {
  auto shell_state = shell.state();
  if (!shell_state) {
    responder.reject(json_string(state_not_managed_text(kE2eHoldJobMessage)));
    return;
  }
  auto job = start_job(shell_state->app->jobs, JobKind::LibraryScan, "E2E-Auftrag", "e2e-hold-job", true);
  if (!job) {
    responder.reject(json_string("e2e hold job not started"));
    return;
  }
  const std::string id = job->id();
  std::thread([handle = std::move(*job)]() mutable {
    while (!handle.token().wait_for(std::chrono::seconds(1))) {
    }
    fail_job(std::move(handle), AppError{AppError::Cancelled{}});
  }).detach();
  responder.resolve(json_string(id));
}
#endif

}  // namespace veltro::shell
