/*
 * Checks a detached OpenPGP signature over a file with librnp and returns the fingerprint of the
 * primary key behind it. verify_pgp_signature reads the facts of the first signature packet, loads
 * each key text into its own keyring, passes over keys that are not listed, revoked or expired at
 * signing time, and lets librnp verify with the primary key and then its subkeys. librnp's JSON
 * dumps become plain PgpSignatureInfo values, so the validity rules work without handles. A
 * keyring must live as long as its keys are being tried, since every attempt goes through its ffi.
 */
#include "verify/openpgp.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "error/os_error.hpp"
#include "util/time.hpp"

namespace veltro {
namespace {

// --- librnp handles -------------------------------------------------------------

template <class Handle, auto Destroy>
struct RnpDeleter {
  void operator()(Handle handle) const noexcept { Destroy(handle); }
};
// librnp's handle types are pointers already, while unique_ptr asks for the type pointed to, hence
// the remove_pointer_t. The destroy function is part of the type, so two kinds of handle cannot be
// mixed up.
template <class Handle, auto Destroy>
using RnpPtr = std::unique_ptr<std::remove_pointer_t<Handle>, RnpDeleter<Handle, Destroy>>;

// librnp writes the diagnostics of an ffi to its log stream, the standard
// error unless told otherwise. Each ffi gets an in-memory file instead; what
// librnp wrote there goes to our log once the ffi (and with it librnp's
// stream) is gone. Writing to it never blocks and no descriptor outlives the
// ffi.
struct FfiDeleter {
  // -1 means that no log file is attached, and the deleter then only destroys the ffi.
  int log_fd = -1;
  void operator()(rnp_ffi_t ffi) const noexcept;
};
using Ffi = std::unique_ptr<std::remove_pointer_t<rnp_ffi_t>, FfiDeleter>;
using Input = RnpPtr<rnp_input_t, rnp_input_destroy>;
using KeyHandle = RnpPtr<rnp_key_handle_t, rnp_key_handle_destroy>;
using SigHandle = RnpPtr<rnp_signature_handle_t, rnp_signature_handle_destroy>;
using UidHandle = RnpPtr<rnp_uid_handle_t, rnp_uid_handle_destroy>;
using VerifyOp = RnpPtr<rnp_op_verify_t, rnp_op_verify_destroy>;

// A string that librnp allocated.
class RnpString {
 public:
  RnpString() = default;
  ~RnpString() { rnp_buffer_destroy(text_); }
  RnpString(const RnpString&) = delete;
  RnpString& operator=(const RnpString&) = delete;

  // Gives librnp the slot to write its allocated pointer into. Use each object for one call only:
  // a second result would overwrite the first pointer without freeing it.
  char** out() { return &text_; }
  bool empty() const { return text_ == nullptr || *text_ == '\0'; }
  std::string str() const { return text_ ? std::string(text_) : std::string(); }

 private:
  char* text_ = nullptr;
};

// Closes its descriptor on every way out of a scope. A negative number from a failed open is kept
// for the caller to test and is not closed. Copying is ruled out because two owners would close
// the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr std::string_view kNoFingerprints = "Für diese Signatur ist kein Fingerabdruck als vertrauenswürdig hinterlegt";
constexpr std::string_view kNoListedKey =
    "Keiner der hinterlegten öffentlichen Schlüssel passt zu den erlaubten Fingerabdrücken";
constexpr std::string_view kRevoked = "der Schlüssel ist widerrufen";
constexpr std::string_view kExpired = "der Schlüssel war zum Zeitpunkt der Signatur abgelaufen";

// More than librnp writes for any one ffi; the rest is dropped.
constexpr std::size_t kMaxRnpLog = 64 * 1024;

// Both descriptors of the in-memory file share one file position, which stands behind librnp's
// last write. pread with an offset of its own reads from the beginning regardless of it.
void log_rnp_diagnostics(int fd) {
  std::string text;
  char buffer[4096];
  off_t offset = 0;
  // The limit is tested before a read, so the text can exceed it by less than one buffer.
  while (text.size() < kMaxRnpLog) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a line feed makes find return npos, which min turns into the end of the
    // text. Empty lines are passed over.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) spdlog::info("librnp: {}", std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

void FfiDeleter::operator()(rnp_ffi_t ffi) const noexcept {
  rnp_ffi_destroy(ffi);  // flushes and closes librnp's stream
  if (log_fd < 0) return;
  log_rnp_diagnostics(log_fd);
  ::close(log_fd);
}

// Null only when librnp cannot create the ffi. If the in-memory file, its duplicate or the
// redirection fails, the ffi is still returned, with log_fd at -1, so a logging problem does not
// stop a verification.
Ffi make_ffi() {
  rnp_ffi_t raw = nullptr;
  if (rnp_ffi_create(&raw, "GPG", "GPG") != RNP_SUCCESS) return nullptr;
  FfiDeleter deleter;
  const int ours = ::memfd_create("veltro-rnp-log", MFD_CLOEXEC);
  if (ours >= 0) {
    // librnp takes this second descriptor over and closes it with the ffi.
    const int theirs = ::fcntl(ours, F_DUPFD_CLOEXEC, 0);
    // From here on each descriptor has one owner: ours goes to the deleter, which reads and closes
    // it, theirs to librnp. In the other branch nobody has taken them, so both are closed on the
    // spot.
    if (theirs >= 0 && rnp_ffi_set_log_fd(raw, theirs) == RNP_SUCCESS) {
      deleter.log_fd = ours;
    } else {
      if (theirs >= 0) ::close(theirs);
      ::close(ours);
    }
  }
  return Ffi(raw, deleter);
}

Input memory_input(const void* data, std::size_t size) {
  rnp_input_t raw = nullptr;
  // The last argument tells librnp not to copy, so the bytes must stay valid and unchanged for as
  // long as the Input exists.
  if (rnp_input_from_memory(&raw, static_cast<const std::uint8_t*>(data), size, false) != RNP_SUCCESS) {
    return nullptr;
  }
  return Input(raw);
}

// The reader librnp calls for file content. The end of the file is a success with *read at 0;
// false is kept for real errors. A read interrupted by a signal is repeated, or a stray signal
// would look like a damaged file.
bool read_descriptor(void* context, void* buffer, std::size_t length, std::size_t* read) {
  const int fd = *static_cast<const int*>(context);
  for (;;) {
    const ssize_t n = ::read(fd, buffer, length);
    if (n >= 0) {
      *read = static_cast<std::size_t>(n);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

Input callback_input(rnp_input_reader_t* reader, void* context) {
  rnp_input_t raw = nullptr;
  // No close function is passed, so the descriptor stays with the caller, and context must outlive
  // the Input.
  if (rnp_input_from_callback(&raw, reader, nullptr, context) != RNP_SUCCESS) return nullptr;
  return Input(raw);
}

// Changes ASCII letters only, independent of the locale. Ids and fingerprints taken from librnp
// pass through here, so that they can be compared byte by byte.
std::string upper_hex(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string rnp_text(rnp_result_t result) { return rnp_result_to_string(result); }

// --- signature facts --------------------------------------------------------------

std::optional<std::uint64_t> json_unsigned(const nlohmann::json& object, const char* name) {
  // A missing name, a string, a fraction or a negative number all give none. Asking for the number
  // without this test would throw on a value of another type.
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

PgpSignatureInfo unreadable_signature() {
  PgpSignatureInfo info;
  info.readable = false;
  return info;
}

// The facts of one signature packet as librnp dumps it. Version 3 keeps
// creation time and issuer in the packet body; they are read through the
// handle when there is one.
PgpSignatureInfo signature_facts(const nlohmann::json& doc, rnp_signature_handle_t handle) {
  // Also covers text that was not valid JSON: the parser is called without exceptions and returns
  // a discarded value, which is no object.
  if (!doc.is_object()) return unreadable_signature();

  const auto version = json_unsigned(doc, "version");
  const auto type = json_unsigned(doc, "type");
  // The type must fit one byte before it is narrowed. Otherwise 0x110 would turn into 0x10 and
  // pass for a user id certification.
  if (!version || !type || *type > 0xFF) return unreadable_signature();

  PgpSignatureInfo info;
  info.type = static_cast<std::uint8_t>(*type);
  // A missing or oversized hash id does not make the signature unreadable. The field stays empty,
  // and verify_pgp_signature refuses that where the hash strength matters.
  if (const auto hash = json_unsigned(doc, "hash algorithm"); hash && *hash <= 0xFF) {
    info.hash_algorithm = static_cast<std::uint8_t>(*hash);
  }

  if (*version < 4) {
    // read_pgp_signature has only a packet dump and passes no handle, so the same two facts are
    // taken from the JSON. A creation time of 0 counts as absent in both branches.
    if (handle == nullptr) {
      if (const auto created = json_unsigned(doc, "creation time"); created && *created != 0) {
        info.created = static_cast<std::int64_t>(*created);
      }
      if (const auto it = doc.find("signer"); it != doc.end() && it->is_string() && !it->get<std::string>().empty()) {
        info.issuer_key_ids.push_back(upper_hex(it->get<std::string>()));
      }
      return info;
    }
    std::uint32_t created = 0;
    if (rnp_signature_get_creation(handle, &created) == RNP_SUCCESS && created != 0) info.created = created;
    RnpString key_id;
    if (rnp_signature_get_keyid(handle, key_id.out()) == RNP_SUCCESS && !key_id.empty()) {
      info.issuer_key_ids.push_back(upper_hex(key_id.str()));
    }
    return info;
  }

  const auto subpackets = doc.find("subpackets");
  if (subpackets == doc.end() || !subpackets->is_array()) return info;
  for (const nlohmann::json& sub : *subpackets) {
    if (!sub.is_object()) continue;
    const auto sub_type = json_unsigned(sub, "type");
    if (!sub_type) continue;
    const auto hashed_it = sub.find("hashed");
    // Only hashed subpackets are covered by the signature. Creation time and key expiration decide
    // about validity, so they are taken from there alone, and the first one found stays. Issuer
    // entries are accepted from either area, since they only help choose a key and the
    // cryptographic check still follows.
    const bool hashed = hashed_it != sub.end() && hashed_it->is_boolean() && hashed_it->get<bool>();
    switch (*sub_type) {
      case 2:  // signature creation time
        if (hashed && !info.created) {
          if (const auto t = json_unsigned(sub, "creation time")) info.created = static_cast<std::int64_t>(*t);
        }
        break;
      case 9:  // key expiration time
        if (hashed && !info.key_expiration) {
          // The value counts seconds from the creation of the key, not from the epoch; the
          // validity functions add the two.
          if (const auto t = json_unsigned(sub, "key expiration"); t && *t <= 0xFFFFFFFFu) {
            info.key_expiration = static_cast<std::uint32_t>(*t);
          }
        }
        break;
      case 16:  // issuer key id
        if (const auto it = sub.find("issuer keyid"); it != sub.end() && it->is_string()) {
          info.issuer_key_ids.push_back(upper_hex(it->get<std::string>()));
        }
        break;
      case 33:  // issuer fingerprint
        if (const auto it = sub.find("fingerprint"); it != sub.end() && it->is_string()) {
          info.issuer_fingerprints.push_back(upper_hex(it->get<std::string>()));
        }
        break;
      default:
        break;
    }
  }
  return info;
}

PgpSignatureInfo signature_info(rnp_signature_handle_t handle) {
  RnpString json;
  if (rnp_signature_packet_to_json(handle, 0, json.out()) != RNP_SUCCESS) return unreadable_signature();
  nlohmann::json doc = nlohmann::json::parse(json.str(), nullptr, false);
  // The dump is a list, and the first element is the signature. nlohmann's assignment takes its
  // argument by value, so the element has been moved out before the list around it is released.
  if (doc.is_array() && !doc.empty()) doc = std::move(doc.front());
  return signature_facts(doc, handle);
}

// --- keys ---------------------------------------------------------------------------

std::string key_text_property(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, char**)) {
  // A property librnp cannot supply becomes an empty string, not an error; such a fingerprint
  // matches no real entry of an allowed list.
  RnpString text;
  if (get(key, text.out()) != RNP_SUCCESS) return {};
  return upper_hex(text.str());
}

std::vector<PgpSignatureInfo> key_signatures(rnp_key_handle_t key) {
  std::vector<PgpSignatureInfo> out;
  std::size_t count = 0;
  if (rnp_key_get_signature_count(key, &count) != RNP_SUCCESS) return out;
  for (std::size_t i = 0; i < count; ++i) {
    rnp_signature_handle_t raw = nullptr;
    // Signatures that cannot be fetched are left out, while those that can be fetched but not
    // understood stay in the list, marked unreadable.
    if (rnp_key_get_signature_at(key, i, &raw) != RNP_SUCCESS || raw == nullptr) continue;
    SigHandle signature(raw);
    out.push_back(signature_info(signature.get()));
  }
  return out;
}

std::vector<std::vector<PgpSignatureInfo>> user_id_certifications(rnp_key_handle_t key) {
  std::vector<std::vector<PgpSignatureInfo>> out;
  std::size_t uids = 0;
  if (rnp_key_get_uid_count(key, &uids) != RNP_SUCCESS) return out;
  for (std::size_t u = 0; u < uids; ++u) {
    rnp_uid_handle_t raw_uid = nullptr;
    if (rnp_key_get_uid_handle_at(key, u, &raw_uid) != RNP_SUCCESS || raw_uid == nullptr) continue;
    UidHandle uid(raw_uid);
    // The entry is added before the signatures are counted, so a user id whose count fails remains
    // as an empty list. The reference stays valid because out does not grow again until the next
    // round.
    std::vector<PgpSignatureInfo>& certifications = out.emplace_back();
    std::size_t count = 0;
    if (rnp_uid_get_signature_count(uid.get(), &count) != RNP_SUCCESS) continue;
    for (std::size_t i = 0; i < count; ++i) {
      rnp_signature_handle_t raw = nullptr;
      if (rnp_uid_get_signature_at(uid.get(), i, &raw) != RNP_SUCCESS || raw == nullptr) continue;
      SigHandle signature(raw);
      certifications.push_back(signature_info(signature.get()));
    }
  }
  return out;
}

// A primary key of a loaded text. Verification goes through the text's
// keyring, where librnp finds the key by the signature's issuer.
struct LoadedKey {
  PgpPublicKeyInfo info;
};

// Copies everything the validity rules need out of the handle. The result holds no handle, so it
// can be moved about freely; the fingerprint leads back to the key in the ring.
LoadedKey describe_key(const KeyHandle& primary) {
  LoadedKey key;
  key.info.fingerprint = key_text_property(primary.get(), rnp_key_get_fprint);
  key.info.key_id = key_text_property(primary.get(), rnp_key_get_keyid);
  std::uint32_t created = 0;
  if (rnp_key_get_creation(primary.get(), &created) == RNP_SUCCESS) key.info.created = created;
  key.info.key_signatures = key_signatures(primary.get());
  key.info.user_id_certifications = user_id_certifications(primary.get());

  std::size_t count = 0;
  if (rnp_key_get_subkey_count(primary.get(), &count) == RNP_SUCCESS) {
    for (std::size_t i = 0; i < count; ++i) {
      rnp_key_handle_t raw = nullptr;
      if (rnp_key_get_subkey_at(primary.get(), i, &raw) != RNP_SUCCESS || raw == nullptr) continue;
      KeyHandle handle(raw);
      PgpSubkeyInfo sub;
      sub.fingerprint = key_text_property(handle.get(), rnp_key_get_fprint);
      sub.key_id = key_text_property(handle.get(), rnp_key_get_keyid);
      std::uint32_t sub_created = 0;
      if (rnp_key_get_creation(handle.get(), &sub_created) == RNP_SUCCESS) sub.created = sub_created;
      sub.signatures = key_signatures(handle.get());
      key.info.subkeys.push_back(std::move(sub));
    }
  }
  return key;
}

// The keyring of one key text. Each text gets its own, so the same key given
// in two texts is tried twice, once per copy.
struct LoadedText {
  Ffi ffi;
  std::vector<LoadedKey> keys;
};

// Every failure gives a result without keys and no error, so one unreadable text does not keep the
// caller from trying the next. The ffi is handed over only at the end, together with the keys
// found.
LoadedText load_key_text(std::string_view text, bool lift_weak_hash_rules) {
  LoadedText loaded;
  if (text.empty()) return loaded;
  Ffi ffi = make_ffi();
  if (!ffi) return loaded;
  if (lift_weak_hash_rules) {
    // librnp refuses SHA-1 and MD5 data signatures made after fixed dates; for
    // artifacts whose digest the catalog pins itself no hash is refused.
    for (const char* hash : {"SHA1", "MD5"}) {
      // The rule starts at time 0 and thus covers every signature date, and the override flag puts
      // it ahead of the built-in rules. It is limited to data signatures, so librnp's judgement of
      // the signatures on the keys themselves is unchanged.
      rnp_add_security_rule(ffi.get(), RNP_FEATURE_HASH_ALG, hash, RNP_SECURITY_OVERRIDE | RNP_SECURITY_VERIFY_DATA,
                            0, RNP_SECURITY_DEFAULT);
    }
  }
  Input input = memory_input(text.data(), text.size());
  if (!input) return loaded;
  RnpString results;
  // The permissive flag lets librnp skip packets it cannot handle instead of rejecting the whole
  // text, so the usable keys beside them are still loaded.
  if (rnp_import_keys(ffi.get(), input.get(), RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_PERMISSIVE,
                      results.out()) != RNP_SUCCESS) {
    return loaded;
  }
  const nlohmann::json doc = nlohmann::json::parse(results.str(), nullptr, false);
  const auto list = doc.is_object() ? doc.find("keys") : doc.end();
  if (list == doc.end() || !list->is_array()) return loaded;

  std::vector<std::string> seen;
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto fp = entry.find("fingerprint");
    if (fp == entry.end() || !fp->is_string()) continue;
    const std::string fingerprint = upper_hex(fp->get<std::string>());
    // Keeps a primary key that the import result names more than once from being described, and
    // later tried, twice within one text.
    if (std::find(seen.begin(), seen.end(), fingerprint) != seen.end()) continue;
    rnp_key_handle_t raw = nullptr;
    if (rnp_locate_key(ffi.get(), "fingerprint", fingerprint.c_str(), &raw) != RNP_SUCCESS || raw == nullptr) {
      continue;
    }
    KeyHandle handle(raw);
    bool primary = false;
    // Subkeys can be named in the import result too. They are dropped here because describe_key
    // collects them under their primary key.
    if (rnp_key_is_primary(handle.get(), &primary) != RNP_SUCCESS || !primary) continue;
    seen.push_back(fingerprint);
    loaded.keys.push_back(describe_key(handle));
  }
  loaded.ffi = std::move(ffi);
  return loaded;
}

// --- verification with one key ---------------------------------------------------

bool names_key(const PgpSignatureInfo& signature, const std::string& fingerprint, const std::string& key_id) {
  // A signature that names no issuer fits every key, and the cryptographic check decides alone.
  // Otherwise one matching fingerprint or key id is enough.
  if (signature.issuer_fingerprints.empty() && signature.issuer_key_ids.empty()) return true;
  return std::find(signature.issuer_fingerprints.begin(), signature.issuer_fingerprints.end(), fingerprint) !=
             signature.issuer_fingerprints.end() ||
         std::find(signature.issuer_key_ids.begin(), signature.issuer_key_ids.end(), key_id) !=
             signature.issuer_key_ids.end();
}

std::string issuer_mismatch(const std::string& key_id) { return "signature was not issued by key " + key_id; }

// None when the signature verifies with this key over the file's content,
// otherwise why not. The file is opened afresh for every attempt.
std::optional<std::string> verify_with_key(rnp_ffi_t ffi, const std::string& fingerprint,
                                           const std::string& key_id, const PgpSignatureInfo& facts,
                                           const std::filesystem::path& file, std::string_view signature) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  // Nothing may run between open and this line that could change errno, as the reason given to the
  // user is read from it.
  if (fd.get() < 0) return OsError::last_errno().text();
  // A signature that names its issuer is refused for any other key before
  // the content is read.
  if (!names_key(facts, fingerprint, key_id)) return issuer_mismatch(key_id);

  // The reader gets a pointer to this variable. It is declared before data and therefore destroyed
  // after it, so the pointer holds for as long as librnp may read.
  int descriptor = fd.get();
  Input data = callback_input(read_descriptor, &descriptor);
  Input sig = memory_input(signature.data(), signature.size());
  if (!data || !sig) return rnp_text(RNP_ERROR_OUT_OF_MEMORY);
  rnp_op_verify_t raw = nullptr;
  if (const rnp_result_t r = rnp_op_verify_detached_create(&raw, ffi, data.get(), sig.get()); r != RNP_SUCCESS) {
    return rnp_text(r);
  }
  VerifyOp op(raw);
  // The overall result is not the verdict, because it can also be an error for causes accepted
  // below, such as an expired signature. It serves only as the reason when there is no signature
  // to ask.
  const rnp_result_t run = rnp_op_verify_execute(op.get());
  std::size_t count = 0;
  if (rnp_op_verify_get_signature_count(op.get(), &count) != RNP_SUCCESS || count == 0) return rnp_text(run);
  // Index 0 is the signature whose facts were read beforehand. Judging another one here would
  // separate the signing time and hash already checked from the signature that is verified.
  rnp_op_verify_signature_t first = nullptr;
  if (const rnp_result_t r = rnp_op_verify_get_signature_at(op.get(), 0, &first); r != RNP_SUCCESS) {
    return rnp_text(r);
  }
  // The policy judges the key at signing time; the signature's own lifetime
  // (expired, or dated ahead of now) is not part of it.
  const rnp_result_t status = rnp_op_verify_signature_get_status(first);
  if (status != RNP_SUCCESS && status != RNP_ERROR_SIGNATURE_EXPIRED) return rnp_text(status);
  rnp_key_handle_t raw_signer = nullptr;
  if (rnp_op_verify_signature_get_key(first, &raw_signer) != RNP_SUCCESS || raw_signer == nullptr) {
    return rnp_text(RNP_ERROR_KEY_NOT_FOUND);
  }
  KeyHandle signer(raw_signer);
  // The ring holds the primary key and all subkeys, and librnp chooses among them by itself.
  // Without this comparison a success with one key could be credited to another, whose revocation
  // and expiry were the ones checked.
  if (key_text_property(signer.get(), rnp_key_get_fprint) != fingerprint) return issuer_mismatch(key_id);
  return std::nullopt;
}

// Newest by creation time; a signature without one is older than any with
// one, and among equal times the later in order wins.
const PgpSignatureInfo* newest_self_signature(const std::vector<const PgpSignatureInfo*>& signatures,
                                              const std::string& fingerprint, const std::string& key_id) {
  const PgpSignatureInfo* best = nullptr;
  for (const PgpSignatureInfo* signature : signatures) {
    if (!is_self_signature(*signature, fingerprint, key_id)) continue;
    // An empty optional compares less than any time, and "not older" lets an equal time replace
    // the earlier find. With times 5, none, 5 the third signature wins; with none, none the
    // second.
    if (best == nullptr || !(signature->created < best->created)) best = signature;
  }
  return best;
}

bool is_space(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

}  // namespace

// Brings fingerprints typed by people into one form: white space of any Unicode kind goes, letters
// become upper case. "ab cd 12" turns into "ABCD12". Nothing checks that the rest is hex or has a
// certain length.
std::string normalize_fingerprint(std::string_view text) {
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString kept;
  // Steps by whole code points, since one character can take two UTF-16 units. The root locale
  // keeps the upper-casing the same in every system language.
  for (int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1)) {
    const UChar32 c = source.char32At(i);
    if (!is_space(c)) kept.append(c);
  }
  kept.toUpper(icu::Locale::getRoot());
  std::string out;
  kept.toUTF8String(out);
  return out;
}

// Looks at the type and the named issuer only; it does no cryptographic check. The fingerprint or
// the key id is enough, and a signature that names no issuer is not a self-signature, unlike in
// names_key.
bool is_self_signature(const PgpSignatureInfo& signature, std::string_view primary_fingerprint,
                       std::string_view primary_key_id) {
  if (!signature.readable) return false;
  const std::uint8_t t = signature.type;
  const bool self_type = (t >= 0x10 && t <= 0x13) || t == kPgpSubkeyBinding || t == kPgpDirectKey;
  if (!self_type) return false;
  const std::string fingerprint = upper_hex(std::string(primary_fingerprint));
  const std::string key_id = upper_hex(std::string(primary_key_id));
  for (const std::string& issuer : signature.issuer_fingerprints) {
    if (issuer == fingerprint) return true;
  }
  for (const std::string& issuer : signature.issuer_key_ids) {
    if (issuer == key_id) return true;
  }
  return false;
}

// Revocation has no date here: a revoked key is refused even for signatures made earlier. The
// expiry comes from the newest self-signature alone, so a later one without an expiration lifts an
// earlier limit.
KeyValidity primary_key_validity(const PgpPublicKeyInfo& key) {
  KeyValidity validity;
  std::vector<const PgpSignatureInfo*> candidates;
  for (const PgpSignatureInfo& signature : key.key_signatures) {
    if (signature.readable && signature.type == kPgpKeyRevocation) validity.revoked = true;
    if (signature.type == kPgpDirectKey) candidates.push_back(&signature);
  }
  // The certifications of all user ids compete in one list with the direct-key signatures. The
  // pointers refer into key, which is not changed meanwhile.
  for (const auto& certifications : key.user_id_certifications) {
    for (const PgpSignatureInfo& signature : certifications) candidates.push_back(&signature);
  }
  const PgpSignatureInfo* newest = newest_self_signature(candidates, key.fingerprint, key.key_id);
  if (newest != nullptr && newest->key_expiration.value_or(0) != 0) {
    validity.expires = true;
    // A key created at 1000 with an expiration of 500 expires at 1500. Zero and a missing value
    // both mean that it does not expire.
    validity.expires_at = key.created + static_cast<std::int64_t>(*newest->key_expiration);
  }
  return validity;
}

// Follows the same rules with two differences: the self-signature must come from the primary key,
// and the lifetime counts from the creation of the subkey.
KeyValidity subkey_validity(const PgpPublicKeyInfo& primary, const PgpSubkeyInfo& subkey) {
  KeyValidity validity;
  std::vector<const PgpSignatureInfo*> candidates;
  for (const PgpSignatureInfo& signature : subkey.signatures) {
    if (signature.readable && signature.type == kPgpSubkeyRevocation) validity.revoked = true;
    candidates.push_back(&signature);
  }
  // The list still contains signatures of every kind; newest_self_signature drops those that are
  // unreadable, of an unsuitable type or from another issuer.
  const PgpSignatureInfo* binding = newest_self_signature(candidates, primary.fingerprint, primary.key_id);
  if (binding != nullptr && binding->key_expiration.value_or(0) != 0) {
    validity.expires = true;
    validity.expires_at = subkey.created + static_cast<std::int64_t>(*binding->key_expiration);
  }
  return validity;
}

// An allow list: SHA-224 (11) is missing because it is shorter than SHA-256, and an id that is not
// known here counts as weak.
bool is_strong_pgp_hash(std::uint8_t id) { return id == 8 || id == 9 || id == 10 || id == 12 || id == 14; }

// Serves only the refusal message. An id without a name appears as its number, so 99 gives "99".
std::string pgp_hash_name(std::uint8_t id) {
  switch (id) {
    case 0: return "NONE";
    case 1: return "MD5";
    case 2: return "SHA1";
    case 3: return "RIPEMD160";
    case 8: return "SHA256";
    case 9: return "SHA384";
    case 10: return "SHA512";
    case 11: return "SHA224";
    case 12: return "SHA3_256";
    case 14: return "SHA3_512";
    case 110: return "Private10";
    default: return std::to_string(id);
  }
}

tl::expected<PgpSignatureInfo, std::string> read_pgp_signature(std::string_view bytes) {
  if (bytes.empty()) return tl::unexpected(std::string("no OpenPGP signature found: empty input"));
  // The packets are only read. A verification without the key would have
  // librnp print "signer's key not found" to the standard error, which no
  // log setting of librnp redirects.
  Input sig = memory_input(bytes.data(), bytes.size());
  if (!sig) return tl::unexpected(rnp_text(RNP_ERROR_OUT_OF_MEMORY));
  RnpString json;
  if (const rnp_result_t r = rnp_dump_packets_to_json(sig.get(), 0, json.out()); r != RNP_SUCCESS) {
    return tl::unexpected("no OpenPGP signature found: " + rnp_text(r));
  }
  const nlohmann::json doc = nlohmann::json::parse(json.str(), nullptr, false);
  // Parsing yields no exception for malformed JSON but a value that is no array, which leads to
  // the error at the end.
  if (doc.is_array()) {
    for (const nlohmann::json& packet : doc) {
      const auto header = packet.is_object() ? packet.find("header") : packet.end();
      const auto tag = header != packet.end() && header->is_object() ? json_unsigned(*header, "tag") : std::nullopt;
      // Marker packets may stand before the signature, so the loop goes on past them. Any other
      // packet ends the search with the return above or the error below.
      if (tag == 10u) continue;  // a marker packet carries nothing
      // The first packet must be a signature librnp could parse (it leaves
      // out the version of one it could not).
      if (tag != 2u || !packet.contains("version")) break;
      return signature_facts(packet, nullptr);
    }
  }
  return tl::unexpected("no OpenPGP signature found: " + rnp_text(RNP_ERROR_BAD_FORMAT));
}

std::vector<PgpPublicKeyInfo> read_pgp_public_keys(std::string_view key_text) {
  // No data is verified here, so the hash rules stay as librnp sets them. The keyring goes away on
  // return, which the plain infos outlive.
  LoadedText loaded = load_key_text(key_text, false);
  std::vector<PgpPublicKeyInfo> out;
  out.reserve(loaded.keys.size());
  for (LoadedKey& key : loaded.keys) out.push_back(std::move(key.info));
  return out;
}

tl::expected<std::string, VerifyError> verify_pgp_signature(const std::filesystem::path& file,
                                                            std::string_view signature,
                                                            const std::vector<std::string>& public_keys,
                                                            const std::vector<std::string>& fingerprints,
                                                            ChecksumOrigin checksum_origin) {
  auto refuse = [](auto error) { return tl::unexpected(VerifyError{std::move(error)}); };

  // An empty list means that nobody is trusted, not that everybody is. It is settled first, before
  // file, signature or keys are touched.
  if (fingerprints.empty()) return refuse(VerifyError::KeyNotAllowed{std::string(kNoFingerprints)});

  std::error_code ec;
  // The overload with an error code returns false instead of throwing, so a missing file, a
  // directory and a path that cannot be examined all end in the same error.
  if (!std::filesystem::is_regular_file(file, ec)) {
    return refuse(io_error_read(file, OsError::custom(OsErrorKind::NotFound, "entity not found")));
  }

  std::vector<std::string> allowed;
  allowed.reserve(fingerprints.size());
  for (const std::string& entry : fingerprints) allowed.push_back(normalize_fingerprint(entry));

  const auto facts = read_pgp_signature(signature);
  if (!facts) return refuse(VerifyError::Signature{"Signaturdatei nicht lesbar: " + facts.error()});

  // Only for checksums of this origin does the strength of the signature's hash matter. The check
  // comes before any key is loaded; for the other origins load_key_text lifts librnp's own date
  // limits on SHA-1 and MD5 instead.
  if (checksum_origin == ChecksumOrigin::Upstream) {
    if (!facts->hash_algorithm || !is_strong_pgp_hash(*facts->hash_algorithm)) {
      const std::string name = facts->hash_algorithm ? pgp_hash_name(*facts->hash_algorithm) : "unbekannt";
      return refuse(VerifyError::Signature{"Die Signatur nutzt den Hash " + name +
                                           " (zu schwach; erlaubt sind SHA-256 und stärker)"});
    }
  }

  // Keys are judged at the time of signing, so software signed before its key expired remains
  // installable. A signature without a creation time is treated as made now, which is the stricter
  // reading for expired keys.
  const std::int64_t signed_at = facts->created.value_or(unix_seconds_now());

  std::optional<std::string> last_reason;
  bool listed_key_seen = false;
  for (const std::string& text : public_keys) {
    // The keyring lives for this round only. When it ends, the deleter destroys the ffi and passes
    // librnp's messages to the log.
    LoadedText loaded = load_key_text(text, checksum_origin != ChecksumOrigin::Upstream);
    for (const LoadedKey& key : loaded.keys) {
      const std::string primary = normalize_fingerprint(key.info.fingerprint);
      // The list is compared with primary keys only. A subkey's fingerprint in it has no effect,
      // while a listed primary key brings its subkeys along.
      if (std::find(allowed.begin(), allowed.end(), primary) == allowed.end()) continue;
      listed_key_seen = true;

      const KeyValidity validity = primary_key_validity(key.info);
      // Leaving the round here also passes over the subkeys: a revoked or expired primary key
      // cannot be replaced by a subkey that is still valid.
      if (validity.revoked) {
        last_reason = "Schlüssel " + primary + ": " + std::string(kRevoked);
        continue;
      }
      // The moment of expiry itself still counts as valid: with expires_at 1500 a signature of
      // 1500 passes and one of 1501 is refused.
      if (validity.expires && signed_at > validity.expires_at) {
        last_reason = "Schlüssel " + primary + ": " + std::string(kExpired);
        continue;
      }

      auto failure = verify_with_key(loaded.ffi.get(), key.info.fingerprint, key.info.key_id,
                                     *facts, file, signature);
      if (!failure) return primary;
      // Only the latest reason survives; later keys and subkeys overwrite it, so the final message
      // tells why the last candidate failed.
      last_reason = std::move(failure);

      // Publishers often sign with a subkey, so each one is tried after the primary key, with its
      // own revocation and expiry.
      for (const PgpSubkeyInfo& sub : key.info.subkeys) {
        const KeyValidity sub_validity = subkey_validity(key.info, sub);
        if (sub_validity.revoked) {
          last_reason = "Unterschlüssel von " + primary + ": " + std::string(kRevoked);
          continue;
        }
        if (sub_validity.expires && signed_at > sub_validity.expires_at) {
          last_reason = "Unterschlüssel von " + primary + ": " + std::string(kExpired);
          continue;
        }
        failure = verify_with_key(loaded.ffi.get(), sub.fingerprint, sub.key_id, *facts, file,
                                  signature);
        // The primary fingerprint is returned for a subkey as well, since that is the entry the
        // allowed list contains.
        if (!failure) return primary;
        last_reason = std::move(failure);
      }
    }
  }

  // Separates two situations for the user: an allowed key was present but none of the attempts
  // succeeded, or no key text held an allowed key at all, including the case that none could be
  // read.
  if (listed_key_seen) {
    return refuse(VerifyError::Signature{
        "Signatur passt nicht zur Datei oder stammt nicht von einem erlaubten Schlüssel (" +
        last_reason.value_or(std::string()) + ")"});
  }
  return refuse(VerifyError::KeyNotAllowed{std::string(kNoListedKey)});
}

}  // namespace veltro
