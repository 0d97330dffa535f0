/*
 * Lets a test install a small made-up program through the application's own interface.
 * prepare_environment() packs the program, serves the archive from a local HTTPS server, writes a
 * signed catalog that describes it and adds key, address and CA file to the environment. That
 * order matters, because the catalog carries the archive's size and hash and the address needs the
 * server's port. start_road_install() then clicks from the program list to the start button, while
 * the fail and hold members steer how the server answers the download.
 */
#include "install_road.hpp"

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace veltro::e2e {

namespace fs = std::filesystem;

namespace {

// Shared by the server route, the catalog URL and artifact_requested(), which must agree on it.
constexpr const char* kArtifactPath = "/e2e/blender-e2e-linux-x64.tar.xz";
// The download is sent in pieces with a pause between them, so that the
// dialog's running phases can be seen; nothing is timed on it.
constexpr std::size_t kPiece = 16 * 1024;

// A file that cannot be opened gives an empty string, not an error.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_all(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // tar or another reader opens it.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Two lowercase digits per byte, high half first: 0xA7 becomes "a7", and the 32 bytes give 64
  // characters.
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

// Noise that xz cannot shrink, so the archive is large enough to arrive in
// several pieces.
std::string noise(std::size_t size) {
  std::string out(size, '\0');
  // A fixed seed gives the same bytes on every run; it must not be 0, since shifts and xors would
  // then yield only zeros.
  std::uint32_t x = 2463534242u;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xff);
  }
  return out;
}

}  // namespace

const std::map<std::string, std::string>& InstallRoad::program_files() {
  // Built once and kept until the process ends, so callers may hold the reference. The launcher
  // script leaves a file "launched" in HOME as proof that it ran.
  static const std::map<std::string, std::string> files = {
      {"blender", "#!/bin/sh\necho started > \"$HOME/launched\"\n"},
      {"readme.txt", "Veltro E2E\n"},
      {"data/blob.bin", noise(256 * 1024)},
  };
  return files;
}

// Starts from the repository's catalog and replaces the releases of kRoadProgram only; the other
// programs keep their entries.
void write_road_catalog(const fs::path& data_dir, const test::MinisignKeyPair& key, const std::string& artifact) {
  auto catalog = nlohmann::json::parse(read_all(fs::path(VELTRO_SOURCE_DIR) / "resources/catalog/catalog.json"));
  catalog["sequence"] = 1000;
  for (auto& program : catalog["programs"]) {
    if (program["id"] != kRoadProgram) continue;
    nlohmann::json entry = {
        {"os", "linux"},
        {"arch", "x86_64"},
        {"kind", "tarXz"},
        {"url", std::string("https://download.blender.org") + kArtifactPath},
        {"fileName", "blender-e2e-linux-x64.tar.xz"},
        {"size", artifact.size()},
        {"sha256", sha256_hex(artifact)},
        {"checksumSource", "https://download.blender.org/e2e/blender-e2e.sha256"},
        {"stripComponents", 1},
        {"unpackedSizeMax", 64 * 1024 * 1024},
        {"launch", {{"exe", "blender"}, {"fileArgs", "append"}}},
    };
    program["releases"] = nlohmann::json::array(
        {{{"version", kRoadVersion}, {"channel", "stable"}, {"releasedAt", "2026-05-01"},
          {"artifacts", nlohmann::json::array({entry})}}});
  }
  // The same string is written and signed, final newline included; a signature over differently
  // formatted JSON would not match the file.
  const std::string text = catalog.dump(1) + "\n";
  write_all(data_dir / "catalog" / "catalog.json", text);
  write_all(data_dir / "catalog" / "catalog.json.minisig", key.sign(text));
}

// Looks at the path alone, so the status of the answer plays no part.
bool InstallRoad::artifact_requested() const {
  for (const auto& request : server_->requests()) {
    if (request.path == kArtifactPath) return true;
  }
  return false;
}

// Returns once the start button is clicked, without waiting for the install to finish. A failed
// ASSERT leaves only this function, so the calling test goes on unless it checks for fatal
// failures.
void InstallRoad::start_road_install() {
  auto clicked = click("[data-testid=\"rail-programs\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(R"(
    const r = document.querySelector('[data-testid="program-row-blender"]');
    return !!r && r.getAttribute('data-status') === 'notInstalled';
  )",
                         std::chrono::seconds(20)))
      << run("return document.body.innerText;").dump();
  clicked = click("[data-testid=\"row-action-blender\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"install-review\"]');",
                         std::chrono::seconds(20)))
      << run("return document.body.innerText;").dump();
  clicked = click("[data-testid=\"install-start\"]");
  ASSERT_TRUE(clicked) << clicked.error();
}

fs::path InstallRoad::data_dir() const { return dir_.path() / "data" / "de.veltro.studio"; }

void InstallRoad::prepare_environment(std::map<std::string, std::string>& env) {
  // The program: one top folder (the catalog strips it), the launcher executable.
  const fs::path work = dir_.path() / "artifact";
  const fs::path top = work / "blender-e2e";
  for (const auto& [rel, content] : program_files()) write_all(top / rel, content);
  // tar records these mode bits, which is how the unpacked launcher comes to be executable.
  fs::permissions(top / "blender", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  const fs::path archive = work / "out.tar.xz";
  // With -C the entries begin at "blender-e2e/", so stripping one component turns
  // "blender-e2e/data/blob.bin" into "data/blob.bin".
  const std::string command = "tar -C '" + work.string() + "' -cJf '" + archive.string() + "' blender-e2e";
  // The shell runs with this process's own PATH, not with the one in `env`, so tar and xz are
  // found on the machine.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  artifact_ = read_all(archive);

  server_ = std::make_unique<test::TestHttpsServer>();
  server_->routes().Get(kArtifactPath, [this](const httplib::Request&, httplib::Response& res) {
    // Counts down per request: with 2, the first two get a 503 and the third gets the archive.
    if (fail_artifact_ > 0) {
      --fail_artifact_;
      res.status = 503;
      return;
    }
    // The provider runs after this handler has returned, so it carries its own copy of the bytes.
    const std::string body = artifact_;
    res.set_content_provider(body.size(), "application/x-xz",
                             [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (server_->stopping()) return false;
                               // One flag holds the download before its first byte, the other
                               // after it has begun. Checking stopping() in the loop keeps a held
                               // download from blocking the server's shutdown.
                               while ((offset > 0 ? hold_artifact_ : hold_artifact_start_) && !server_->stopping()) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               }
                               std::this_thread::sleep_for(std::chrono::milliseconds(40));
                               // At 16 KiB per call and 40 ms before each, the 256 KiB of noise
                               // alone takes about 16 calls, or 0.6 seconds. The last piece may be
                               // shorter.
                               const std::size_t n = std::min(length, kPiece);
                               sink.write(body.data() + offset, n);
                               return true;
                             });
  });
  server_->start();

  write_road_catalog(data_dir(), key_, artifact_);

  const fs::path ca = dir_.path() / "test-ca.pem";
  write_all(ca, server_->ca_pem());
  env["VELTRO_E2E_CATALOG_KEY"] = key_.public_key_text();
  // The catalog's URL names a public host; this gives the local server's address, with the port
  // read after start().
  env["VELTRO_E2E_CONNECT_TO"] = "127.0.0.1:" + std::to_string(server_->port());
  env["VELTRO_E2E_CA_FILE"] = ca.string();
}

}  // namespace veltro::e2e
