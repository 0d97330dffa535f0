/*
 * Connects a WebDriver session to the shell's main view and, in builds with VELTRO_E2E, adds the
 * tests' own ways in. The test messages work on a running GtkShell, and those that get a Responder
 * answer through it. apply_e2e_doors works earlier, on the start-up inputs, where it replaces
 * keys, HTTP options and the file system used for detection.
 */
#include "gtk/automation.hpp"

#include "gtk/gtk_shell.hpp"

#ifdef VELTRO_E2E
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include <cstdio>

#include <netdb.h>

#include "catalog/builtin.hpp"
#include "detect/fenced_fs.hpp"
#include "dispatcher.hpp"
#include "jobs/registry.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "net/url.hpp"
#include "updater/signature.hpp"
#include "util/fs.hpp"
#endif

namespace veltro::shell {

namespace {

// The returned view is the one the session drives. The data pointer is the one
// on_automation_started passed along, so it must be a GtkShell that outlives the session.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkShell*>(data)->create_main_view();
}

}  // namespace

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  // The driver matches the capabilities a test asks for against this name and version.
  webkit_application_info_set_name(info, kWindowTitle);
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference, so this one is given back.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

#ifdef VELTRO_E2E
// Builds a function that is called at once: names become its parameters, values its arguments,
// paired by position. The names call and envelope give
// (function(call,envelope){body})(value,value).
void e2e_deliver_as_source(GtkShell& shell, const PageDelivery& delivery) {
  if (shell.view() == nullptr) return;
  std::string script = "(function(";
  for (std::size_t i = 0; i < delivery.names.size(); ++i) {
    if (i > 0) script += ',';
    script += delivery.names[i];
  }
  script += "){";
  script += delivery.body;
  script += "})(";
  for (std::size_t i = 0; i < delivery.values.size(); ++i) {
    if (i > 0) script += ',';
    if (const auto* text = std::get_if<std::string>(&delivery.values[i])) {
      json::append_escaped(script, *text);
    } else {
      // std::to_string writes six decimals, so channel 7 appears as 7.000000, which JavaScript
      // reads as the number 7.
      script += std::to_string(std::get<double>(delivery.values[i]));
    }
  }
  script += ')';
  webkit_web_view_evaluate_javascript(shell.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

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
  // Copied before the handle moves into the thread, because the answer below still needs it.
  const std::string id = job->id();
  // Waiting for the cancellation blocks, so it gets a thread of its own and the caller returns at
  // once. The lambda is mutable because fail_job takes the handle by move.
  std::thread([handle = std::move(*job)]() mutable {
    while (!handle.token().wait_for(std::chrono::seconds(1))) {
    }
    fail_job(std::move(handle), AppError{AppError::Cancelled{}});
  }).detach();
  responder.resolve(json_string(id));
}

void e2e_drop_files(GtkShell& shell, std::string_view args_json, Responder& responder) {
  auto args = json::parse_value(args_json);
  // The order matters: the type and the key are checked before the value is looked up and read as
  // a string.
  if (!args || !args->is_object() || !args->contains("uriList") || !(*args)["uriList"].is_string()) {
    responder.reject(json_string("e2e drop needs {\"uriList\": text}"));
    return;
  }
  shell.on_files_dropped((*args)["uriList"].get<std::string>(), 24.0, 24.0);
  // The answer confirms the hand-over only; nothing that the drop leads to feeds into it.
  responder.resolve("null");
}

bool apply_e2e_doors(BootInputs& inputs, bool automation) {
  const auto key = inputs.env(kE2eCatalogKeyVar);
  const auto connect_to = inputs.env(kE2eConnectToVar);
  const auto ca_file = inputs.env(kE2eCaFileVar);
  const auto update_key = inputs.env(kE2eUpdateKeyVar);
  const auto detect_root = inputs.env(kE2eDetectRootVar);
  const auto offline = inputs.env(kE2eOfflineVar);
  // With no variable set the inputs stay untouched, with or without automation. Further down each
  // variable is applied as soon as it is checked, so after a false result the inputs may be partly
  // changed: a good catalog key stays in when the CA file then turns out unreadable.
  if (!key && !connect_to && !ca_file && !update_key && !detect_root && !offline) return true;
  if (!automation) {
    std::fprintf(stderr, "Veltro Studio: Testzugänge ohne --automation abgelehnt\n");
    return false;
  }
  if (key) {
    std::vector<std::string> texts;
    // The assignment below replaces the whole list, so the built-in texts are copied in first.
    for (auto builtin : builtin_catalog_key_texts()) texts.emplace_back(builtin);
    texts.push_back(*key);
    inputs.catalog_key_texts = std::move(texts);
  }
  if (connect_to) {
    // Loopback is admitted for this one address only; every other address
    // keeps the public-address rule.
    const auto colon = connect_to->rfind(':');
    const auto address = parse_ip_address(connect_to->substr(0, colon == std::string::npos ? 0 : colon));
    if (!address) {
      std::fprintf(stderr, "Veltro Studio: %s ist kein IP:PORT\n", kE2eConnectToVar);
      return false;
    }
    inputs.http_options.connect_to = *connect_to;
    // The lambdas outlive this function, so they capture a copy of the address.
    const IpAddress loopback = *address;
    inputs.http_options.address_allowed = [loopback](const IpAddress& a) { return a == loopback || is_public_ip(a); };
    // Every name stands for that address, so no name is looked up outside.
    inputs.http_options.resolve = [loopback](const std::string&) -> tl::expected<std::vector<IpAddress>, ResolveError> {
      return std::vector<IpAddress>{loopback};
    };
  }
  // Comes after the connect_to block on purpose of order: with both variables set, this failing
  // resolver replaces the one that answers with the loopback address.
  if (offline) {
    inputs.http_options.resolve = [](const std::string&) -> tl::expected<std::vector<IpAddress>, ResolveError> {
      return tl::unexpected(ResolveError{EAI_NONAME, ::gai_strerror(EAI_NONAME)});
    };
  }
  if (ca_file) {
    auto pem = read_file(*ca_file);
    if (!pem) {
      std::fprintf(stderr, "Veltro Studio: %s nicht lesbar\n", ca_file->c_str());
      return false;
    }
    inputs.http_options.ca_pem = std::move(*pem);
  }
  if (update_key) {
    // Decoded only to refuse a bad key at the start; the inputs keep the text form.
    if (!decode_update_public_key(*update_key)) {
      std::fprintf(stderr, "Veltro Studio: %s ist kein Update-Schlüssel\n", kE2eUpdateKeyVar);
      return false;
    }
    inputs.update_public_key = *update_key;
  }
  if (detect_root) inputs.detect_fs = fenced_detect_fs(*detect_root);
  return true;
}
#endif

}  // namespace veltro::shell
