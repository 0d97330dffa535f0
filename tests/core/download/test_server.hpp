#pragma once

// An HTTPS server inside the test process, on 127.0.0.1 and a free port, with
// a certificate made at start for the host names the tests use. The clients
// reach it through their connect-to option, so the real-name rules (port 443
// in the URL, SNI, the certificate check) stay in force.
//
// Use:
//   veltro::test::TestHttpsServer server;               // names: see below
//   server.routes().Get("/a", [](const httplib::Request&, httplib::Response& res) {...});
//   server.start();                                      // routes first, then start
//   auto clients = server.clients(policy, log);          // or server.client_options()
//
// Every request is recorded (path and headers) before its handler runs.
// Handlers that wait must poll stopping(), so the destructor never hangs.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "download/allowed_hosts.hpp"
#include "download/http_client.hpp"

namespace veltro::test {

// A host name off every allowed list, for mirror redirects.
inline constexpr const char* kTestMirrorHost = "mirror.example.net";
// A mirror name whose (fake) resolution is a private address only.
inline constexpr const char* kTestPrivateMirrorHost = "intern.example.net";

// The names the default certificate covers: the built-in allowed hosts and
// the two mirror names above.
inline std::vector<std::string> default_test_host_names() {
  std::vector<std::string> names;
  for (const auto& entry : kBuiltinAllowedHosts) names.emplace_back(entry.host);
  names.emplace_back(kTestMirrorHost);
  names.emplace_back(kTestPrivateMirrorHost);
  return names;
}

struct RecordedRequest {
  std::string method;
  std::string host;  // the Host header
  std::string path;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// The server answers Range requests of set_content bodies by itself. A
// handler that builds its own partial answers (or ignores Range on purpose)
// calls this first.
inline void answer_ranges_myself(const httplib::Request& req) {
  const_cast<httplib::Request&>(req).ranges.clear();
}

class TestHttpsServer {
 public:
  explicit TestHttpsServer(std::vector<std::string> host_names = default_test_host_names()) {
    make_certificate(host_names);
    server_ = std::make_unique<httplib::SSLServer>(cert_, key_);
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex_);
      requests_.push_back({req.method, req.get_header_value("Host"), req.path, req.headers});
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }

  ~TestHttpsServer() {
    stopping_ = true;
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }

  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  // Register handlers here before start().
  httplib::Server& routes() { return *server_; }

  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) std::abort();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  int port() const { return port_; }
  // The certificate, to be trusted by the clients.
  const std::string& ca_pem() const { return ca_pem_; }
  bool stopping() const { return stopping_; }

  // Options that send every connection here: trust the certificate, admit
  // 127.0.0.1 besides public addresses, and resolve names without DNS
  // (every name gets one public address, kTestPrivateMirrorHost 10.0.0.5).
  HttpClientOptions client_options(std::chrono::milliseconds read_timeout = std::chrono::seconds(10)) const {
    HttpClientOptions options;
    options.connect_timeout = std::chrono::seconds(5);
    options.read_timeout = read_timeout;
    options.connect_to = "127.0.0.1:" + std::to_string(port_);
    options.ca_pem = ca_pem_;
    options.address_allowed = [](const IpAddress& address) {
      return address == IpAddress{Ipv4Address{{127, 0, 0, 1}}} || is_public_ip(address);
    };
    options.resolve = [](const std::string& host) -> tl::expected<std::vector<IpAddress>, ResolveError> {
      if (host == kTestPrivateMirrorHost) return std::vector<IpAddress>{Ipv4Address{{10, 0, 0, 5}}};
      return std::vector<IpAddress>{Ipv4Address{{93, 184, 216, 34}}};
    };
    return options;
  }

  // Both clients built with client_options().
  HttpClients clients(SharedDownloadPolicy policy, std::shared_ptr<RequestLog> log,
                      std::chrono::milliseconds read_timeout = std::chrono::seconds(10)) const {
    auto built = build_http_clients("VeltroStudio/0.0.0-test", std::move(policy), std::move(log),
                                    client_options(read_timeout));
    if (!built) std::abort();
    return std::move(*built);
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

 private:
  void make_certificate(const std::vector<std::string>& names) {
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    cert_ = X509_new();
    if (!key_ || !cert_) std::abort();
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 7 * 24 * 3600);
    X509_set_pubkey(cert_, key_);
    X509_NAME* subject = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(names.front().c_str()), -1, -1, 0);
    X509_set_issuer_name(cert_, subject);
    std::string san;
    for (const auto& name : names) san += (san.empty() ? "DNS:" : ",DNS:") + name;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair<int, std::string>{NID_subject_alt_name, san},
                                     {NID_basic_constraints, "critical,CA:TRUE"},
                                     {NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
      if (!ext) std::abort();
      X509_add_ext(cert_, ext, -1);
      X509_EXTENSION_free(ext);
    }
    if (X509_sign(cert_, key_, EVP_sha256()) == 0) std::abort();
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert_);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    ca_pem_.assign(data, static_cast<std::size_t>(length));
    BIO_free(bio);
  }

  X509* cert_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::string ca_pem_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace veltro::test
