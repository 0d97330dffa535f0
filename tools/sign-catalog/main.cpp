// sign-catalog: signs the built-in program catalog with the project's minisign
// key, or makes a new key pair.
//
//   sign-catalog [--repo DIR] SECRET_KEY_FILE
//       Signs DIR/resources/catalog/catalog.json (pre-hashed form, trusted
//       comment "timestamp:<unix time>\tfile:catalog.json\thashed") and
//       replaces DIR/resources/catalog/catalog.json.minisig. The key must
//       match DIR/resources/catalog/catalog.pub, the key the build trusts.
//
//   sign-catalog [--repo DIR] --new-key OUT_DIR
//       Makes a new key pair: the secret key goes to OUT_DIR/catalog.key
//       (mode 0600, never inside the repository), the public key replaces
//       DIR/resources/catalog/catalog.pub. Sign afterwards with the new key.
//
// DIR defaults to the source tree the tool was built from. The secret key file
// is minisign's unencrypted format (as `minisign -G -W` writes it), so the
// minisign command-line tool can read it as well.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "verify/minisign.hpp"

#ifndef VELTRO_SOURCE_DIR
#define VELTRO_SOURCE_DIR "."
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCatalogName = "catalog.json";
constexpr std::string_view kSecretKeyName = "catalog.key";

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "sign-catalog: %s\n", message.c_str());
  std::exit(1);
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
  std::vector<unsigned char> out(text.size());
  std::size_t size = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written next to the target and renamed over it, so a failed run leaves the
// old file in place.
void write_file_replacing(const fs::path& path, std::string_view text) {
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) die("cannot write " + tmp.string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) die("cannot write " + tmp.string());
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) die("cannot replace " + path.string() + ": " + ec.message());
}

// The key id as minisign prints it: the 8 id bytes as a little-endian number.
std::string key_id_text(const unsigned char* id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 7; i >= 0; --i) {
    out.push_back(kHex[id[i] >> 4]);
    out.push_back(kHex[id[i] & 0x0f]);
  }
  return out;
}

// minisign's secret key layout: algorithm "Ed", KDF algorithm (zero bytes
// when unencrypted), checksum algorithm "B2", KDF salt, ops and memory
// limits, then key id, Ed25519 secret key and a BLAKE2b-256 checksum over
// algorithm, key id and secret key.
constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kSecretBlobBytes = 2 + 2 + 2 + kSaltBytes + 8 + 8 + 8 + crypto_sign_SECRETKEYBYTES + 32;

struct SecretKey {
  unsigned char id[8];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
};

unsigned char* checksum(const SecretKey& key, unsigned char (&out)[32]) {
  crypto_generichash_state st;
  crypto_generichash_init(&st, nullptr, 0, sizeof out);
  crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>("Ed"), 2);
  crypto_generichash_update(&st, key.id, sizeof key.id);
  crypto_generichash_update(&st, key.sk, sizeof key.sk);
  crypto_generichash_final(&st, out, sizeof out);
  return out;
}

std::string secret_key_text(const SecretKey& key) {
  std::vector<unsigned char> blob(kSecretBlobBytes, 0);
  std::size_t at = 0;
  auto put = [&](const void* p, std::size_t n) {
    std::memcpy(blob.data() + at, p, n);
    at += n;
  };
  put("Ed", 2);
  at += 2;  // no KDF: the file itself is protected by its mode
  put("B2", 2);
  at += kSaltBytes + 8 + 8;
  put(key.id, sizeof key.id);
  put(key.sk, sizeof key.sk);
  unsigned char sum[32];
  put(checksum(key, sum), sizeof sum);
  std::string text = "untrusted comment: minisign secret key " + key_id_text(key.id) + "\n" +
                     base64(blob.data(), blob.size()) + "\n";
  sodium_memzero(blob.data(), blob.size());
  return text;
}

SecretKey read_secret_key(const fs::path& path) {
  std::string text = read_file(path);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  if (lines.size() < 2) die(path.string() + " is not a minisign secret key file");
  auto blob = unbase64(lines[1]);
  sodium_memzero(text.data(), text.size());
  if (!blob || blob->size() != kSecretBlobBytes) die(path.string() + " is not a minisign secret key file");
  const unsigned char* b = blob->data();
  if (std::memcmp(b, "Ed", 2) != 0 || std::memcmp(b + 4, "B2", 2) != 0) {
    die(path.string() + ": unsupported key algorithm");
  }
  if (b[2] != 0 || b[3] != 0) {
    die(path.string() + " is password-protected; this tool reads unencrypted keys only");
  }
  SecretKey key{};
  const unsigned char* k = b + 6 + kSaltBytes + 16;
  std::memcpy(key.id, k, sizeof key.id);
  std::memcpy(key.sk, k + sizeof key.id, sizeof key.sk);
  unsigned char sum[32];
  if (std::memcmp(checksum(key, sum), k + sizeof key.id + sizeof key.sk, sizeof sum) != 0) {
    die(path.string() + ": checksum of the secret key does not match");
  }
  sodium_memzero(blob->data(), blob->size());
  return key;
}

std::string public_key_text(const SecretKey& key) {
  veltro::MinisignKeyId id;
  std::memcpy(id.data(), key.id, id.size());
  const std::span<const unsigned char, veltro::kMinisignPublicKeyBytes> pk(key.sk + crypto_sign_SEEDBYTES,
                                                                           veltro::kMinisignPublicKeyBytes);
  return veltro::minisign_public_key_text(id, pk, "minisign public key " + key_id_text(key.id));
}

bool inside(const fs::path& dir, const fs::path& root) {
  const fs::path d = fs::weakly_canonical(dir);
  const fs::path r = fs::weakly_canonical(root);
  auto [r_end, d_it] = std::mismatch(r.begin(), r.end(), d.begin(), d.end());
  return r_end == r.end();
}

void make_new_key(const fs::path& repo, const fs::path& out_dir, const fs::path& pub_path) {
  if (inside(out_dir, repo)) die("refusing to write a secret key inside the repository: " + out_dir.string());
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) die("cannot create " + out_dir.string() + ": " + ec.message());
  ::chmod(out_dir.c_str(), 0700);

  SecretKey key{};
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(pk, key.sk);
  randombytes_buf(key.id, sizeof key.id);
  const std::string pub_text = public_key_text(key);

  const fs::path key_path = out_dir / kSecretKeyName;
  // O_EXCL: an existing key is never overwritten by accident.
  const int fd = ::open(key_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) die("cannot create " + key_path.string() + ": " + std::strerror(errno));
  std::string text = secret_key_text(key);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  sodium_memzero(text.data(), text.size());
  sodium_memzero(key.sk, sizeof key.sk);
  if (::fsync(fd) != 0 || ::close(fd) != 0 || !written) die("cannot write " + key_path.string());

  write_file_replacing(pub_path, pub_text);
  std::printf("secret key: %s\npublic key: %s (key id %s)\n", key_path.c_str(), pub_path.c_str(),
              key_id_text(key.id).c_str());
}

void sign(const fs::path& key_path, const fs::path& catalog_path, const fs::path& pub_path) {
  SecretKey key = read_secret_key(key_path);

  // Only a key the build trusts may sign: compare with the committed public key.
  const std::string pub_text = read_file(pub_path);
  const std::string_view pub_texts[] = {pub_text};
  auto trusted = veltro::parse_minisign_public_key(pub_texts);
  if (!trusted || trusted->size() != 1) die(pub_path.string() + " is not a minisign public key");
  const veltro::MinisignPublicKey& pub = trusted->front().public_key;
  const unsigned char* pk = key.sk + crypto_sign_SEEDBYTES;  // libsodium keeps the public key there
  if (std::memcmp(pub.key_id.data(), key.id, sizeof key.id) != 0 ||
      std::memcmp(pub.key.data(), pk, pub.key.size()) != 0) {
    sodium_memzero(key.sk, sizeof key.sk);
    die("the secret key does not belong to " + pub_path.string() + "; make a new pair with --new-key");
  }

  const std::string catalog = read_file(catalog_path);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // What minisign itself writes for a pre-hashed signature.
  const std::string trusted_comment =
      "timestamp:" + std::to_string(now) + "\tfile:" + std::string(kCatalogName) + "\thashed";
  veltro::MinisignKeyId id;
  std::memcpy(id.data(), key.id, id.size());
  const std::string signature =
      veltro::sign_minisign(std::span<const unsigned char, veltro::kMinisignSecretKeyBytes>(
                                key.sk, veltro::kMinisignSecretKeyBytes),
                            id, catalog, trusted_comment, "signature from minisign secret key");
  sodium_memzero(key.sk, sizeof key.sk);

  // Read back the way the program reads it before the old signature is replaced.
  auto parsed = veltro::parse_minisign_signature(*trusted, signature);
  if (!parsed) die("the new signature does not read back: " + veltro::verify_error_text(parsed.error()));
  if (auto ok = veltro::minisign_verify(parsed->key.get().public_key, catalog, parsed->signature, false);
      !ok) {
    die("the new signature does not verify: " + veltro::minisign_error_text(ok.error()));
  }
  const fs::path sig_path = catalog_path.string() + ".minisig";
  write_file_replacing(sig_path, signature);
  std::printf("signed %s (%zu bytes) -> %s\n", catalog_path.c_str(), catalog.size(), sig_path.c_str());
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: sign-catalog [--repo DIR] SECRET_KEY_FILE\n"
               "       sign-catalog [--repo DIR] --new-key OUT_DIR\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) die("libsodium could not be initialised");
  fs::path repo = VELTRO_SOURCE_DIR;
  std::optional<fs::path> new_key_dir;
  std::optional<fs::path> key_file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--repo" && i + 1 < argc) {
      repo = argv[++i];
    } else if (arg == "--new-key" && i + 1 < argc) {
      new_key_dir = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      usage();
    } else if (!arg.empty() && arg[0] != '-' && !key_file) {
      key_file = fs::path(arg);
    } else {
      usage();
    }
  }
  if (new_key_dir.has_value() == key_file.has_value()) usage();

  const fs::path dir = repo / "resources" / "catalog";
  if (!fs::is_directory(dir)) die("no catalog folder at " + dir.string() + " (use --repo)");
  const fs::path pub_path = dir / "catalog.pub";
  if (new_key_dir) {
    make_new_key(repo, *new_key_dir, pub_path);
  } else {
    sign(*key_file, dir / kCatalogName, pub_path);
  }
  return 0;
}
