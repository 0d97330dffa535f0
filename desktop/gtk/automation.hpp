#pragma once

// Driving the window through WebDriver (started with --automation, which only
// end-to-end builds accept): the session asks for the main view, and the
// tests' own door into the shell.

#include <webkit2/webkit2.h>

#ifdef VELTRO_E2E
#include <string_view>

#include "boot.hpp"
#include "gtk/bridge_text.hpp"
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

// TEST HOOK, end-to-end builds with --automation only: WebDriver cannot drag
// files from outside the window, so the tests hand the shell the URI list a
// drop would carry ({"uriList": "file:///..."}); it takes the road of a real
// drop from there (handles registered, "files:dropped" sent).
constexpr std::string_view kE2eDropFilesMessage = "__e2e_drop_files";

void e2e_drop_files(GtkShell& shell, std::string_view args_json, Responder& responder);

// TEST HOOK, end-to-end builds with --automation only: from this message on
// the answers go to the page written into script source, as the shell once
// sent them, so that the benchmark of the web process's memory measures that
// road beside the one the shell takes.
constexpr std::string_view kE2eRepliesAsSourceMessage = "__e2e_replies_as_source";

// The delivery as one script text with its arguments written into it.
void e2e_deliver_as_source(GtkShell& shell, const PageDelivery& delivery);

// TEST HOOK, end-to-end builds with --automation only: the whole install road
// runs against a loopback HTTPS server with a catalog the test signed. These
// variables name the test's catalog key (trusted beside the built-in one),
// the "IP:PORT" every HTTPS connection goes to, no name being looked up
// (URL rules, SNI and the certificate check stay those of the URL's name) and a PEM file of the
// certificates trusted instead of the system store. Without --automation
// they are refused: the start goes on as in production.
constexpr const char* kE2eCatalogKeyVar = "VELTRO_E2E_CATALOG_KEY";
constexpr const char* kE2eConnectToVar = "VELTRO_E2E_CONNECT_TO";
constexpr const char* kE2eCaFileVar = "VELTRO_E2E_CA_FILE";
// TEST HOOK, end-to-end builds with --automation only: the update road runs
// against the same loopback server with packages the test signed; this names
// the test's update key (base64 of its public-key file text), trusted in
// place of the built-in one. The signature check itself stays as it is.
constexpr const char* kE2eUpdateKeyVar = "VELTRO_E2E_UPDATE_KEY";
// TEST HOOK, end-to-end builds with --automation only: program detection
// looks at files inside this folder alone (the test's own), so the window
// finds only the programs the test prepared, never the machine's desktop
// entries or installations.
constexpr const char* kE2eDetectRootVar = "VELTRO_E2E_DETECT_ROOT";
// TEST HOOK, end-to-end builds with --automation only: any value makes every
// name lookup fail as on a machine without a network (getaddrinfo's "name
// not known", with its own text), so no request leaves the process.
constexpr const char* kE2eOfflineVar = "VELTRO_E2E_OFFLINE";

// Applies the variables above to the start-up inputs; false (with the reason
// on standard error) when one is given but refused or unreadable.
bool apply_e2e_doors(BootInputs& inputs, bool automation);
#endif

}  // namespace veltro::shell
