#pragma once

// Throwaway OpenPGP keys and detached signatures for the signature-check
// tests, made with librnp in memory. No key store on disk is read or written.

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <string>

namespace veltro::test {

// Owns one librnp handle, so a failed step (thrown as an exception that the
// test reports) leaks nothing.
template <class Handle, auto Destroy>
struct RnpOwned {
  struct Deleter {
    void operator()(Handle h) const noexcept { Destroy(h); }
  };
  std::unique_ptr<std::remove_pointer_t<Handle>, Deleter> ptr;
  Handle get() const { return ptr.get(); }
  // Out-parameter for the librnp call that creates the handle.
  struct Out {
    RnpOwned& owner;
    Handle raw = nullptr;
    ~Out() { owner.ptr.reset(raw); }
    operator Handle*() { return &raw; }
  };
  Out out() { return Out{*this}; }
};

class PgpTestSigner {
 public:
  struct KeyOptions {
    std::uint32_t created_at = 0;  // 0: now
    std::uint32_t expiration = 0;  // seconds after creation, 0: never
    bool signing_subkey = true;
    std::uint32_t subkey_expiration = 0;
    std::string user_id = "Test <test@example.org>";
  };
  struct Key {
    std::string primary;  // fingerprints, upper-case hex
    std::string subkey;   // empty without subkey
    std::string subkey_id;
  };

  PgpTestSigner() { check(rnp_ffi_create(&ffi_, "GPG", "GPG"), "rnp_ffi_create"); }
  ~PgpTestSigner() { rnp_ffi_destroy(ffi_); }
  PgpTestSigner(const PgpTestSigner&) = delete;
  PgpTestSigner& operator=(const PgpTestSigner&) = delete;

  Key generate(const KeyOptions& options) {
    check(rnp_set_timestamp(ffi_, options.created_at), "rnp_set_timestamp");
    Key key;
    Generate op;
    check(rnp_op_generate_create(op.out(), ffi_, "EDDSA"), "generate primary");
    check(rnp_op_generate_set_userid(op.get(), options.user_id.c_str()), "set userid");
    check(rnp_op_generate_set_expiration(op.get(), options.expiration), "set expiration");
    check(rnp_op_generate_execute(op.get()), "generate primary");
    KeyHandle primary;
    check(rnp_op_generate_get_key(op.get(), primary.out()), "get primary");
    key.primary = text(primary.get(), rnp_key_get_fprint);

    if (options.signing_subkey) {
      Generate sub_op;
      check(rnp_op_generate_subkey_create(sub_op.out(), ffi_, primary.get(), "EDDSA"), "generate subkey");
      check(rnp_op_generate_add_usage(sub_op.get(), "sign"), "subkey usage");
      check(rnp_op_generate_set_expiration(sub_op.get(), options.subkey_expiration), "subkey expiration");
      check(rnp_op_generate_execute(sub_op.get()), "generate subkey");
      KeyHandle sub;
      check(rnp_op_generate_get_key(sub_op.get(), sub.out()), "get subkey");
      key.subkey = text(sub.get(), rnp_key_get_fprint);
      key.subkey_id = text(sub.get(), rnp_key_get_keyid);
    }
    check(rnp_set_timestamp(ffi_, 0), "rnp_set_timestamp");
    return key;
  }

  // The public key with its subkeys, as it stands now.
  std::string public_key_text(const std::string& fingerprint, bool armored = true) {
    KeyHandle key = locate(fingerprint);
    Output out;
    check(rnp_output_to_memory(out.out(), 0), "output");
    std::uint32_t flags = RNP_KEY_EXPORT_PUBLIC | RNP_KEY_EXPORT_SUBKEYS;
    if (armored) flags |= RNP_KEY_EXPORT_ARMORED;
    check(rnp_key_export(key.get(), out.get(), flags), "export");
    return memory(out.get());
  }

  // Revokes a primary key or a subkey (the revocation is dated now). librnp
  // signs with neither afterwards.
  void revoke(const std::string& fingerprint) {
    KeyHandle key = locate(fingerprint);
    check(rnp_key_revoke(key.get(), 0, "SHA256", "retired", "test"), "revoke");
  }

  // A detached signature of the file by the key (primary or subkey).
  // `created_at` 0 signs now; another value is written as the signature's
  // creation time, even one after the key's expiry.
  std::string sign(const std::filesystem::path& file, const std::string& fingerprint,
                                 const char* hash = "SHA256", std::uint32_t created_at = 0, bool armored = true) {
    KeyHandle key = locate(fingerprint);
    if (created_at != 0) {
      // librnp only signs with a key that is valid at its notion of now.
      std::uint32_t key_created = 0;
      check(rnp_key_get_creation(key.get(), &key_created), "key creation");
      check(rnp_set_timestamp(ffi_, key_created + 1), "rnp_set_timestamp");
    }
    Input input;
    check(rnp_input_from_path(input.out(), file.c_str()), "input");
    Output out;
    check(rnp_output_to_memory(out.out(), 0), "output");
    {
      Sign op;
      check(rnp_op_sign_detached_create(op.out(), ffi_, input.get(), out.get()), "sign");
      check(rnp_op_sign_add_signature(op.get(), key.get(), nullptr), "add signature");
      check(rnp_op_sign_set_hash(op.get(), hash), "hash");
      check(rnp_op_sign_set_armor(op.get(), armored), "armor");
      if (created_at != 0) check(rnp_op_sign_set_creation_time(op.get(), created_at), "creation time");
      check(rnp_op_sign_execute(op.get()), "sign");
    }
    std::string bytes = memory(out.get());
    check(rnp_set_timestamp(ffi_, 0), "rnp_set_timestamp");
    return bytes;
  }

 private:
  static void check(rnp_result_t result, const char* what) {
    if (result != RNP_SUCCESS) throw std::runtime_error(std::string(what) + ": " + rnp_result_to_string(result));
  }

  using KeyHandle = RnpOwned<rnp_key_handle_t, rnp_key_handle_destroy>;
  using Generate = RnpOwned<rnp_op_generate_t, rnp_op_generate_destroy>;
  using Sign = RnpOwned<rnp_op_sign_t, rnp_op_sign_destroy>;
  using Input = RnpOwned<rnp_input_t, rnp_input_destroy>;
  using Output = RnpOwned<rnp_output_t, rnp_output_destroy>;

  static std::string text(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, char**)) {
    char* raw = nullptr;
    check(get(key, &raw), "key property");
    std::string out(raw);
    rnp_buffer_destroy(raw);
    return out;
  }

  static std::string memory(rnp_output_t out) {
    std::uint8_t* buf = nullptr;
    std::size_t len = 0;
    check(rnp_output_memory_get_buf(out, &buf, &len, false), "output buffer");
    return std::string(reinterpret_cast<const char*>(buf), len);
  }

  KeyHandle locate(const std::string& fingerprint) {
    KeyHandle key;
    check(rnp_locate_key(ffi_, "fingerprint", fingerprint.c_str(), key.out()), "locate");
    if (key.get() == nullptr) throw std::runtime_error("no key " + fingerprint);
    return key;
  }

  rnp_ffi_t ffi_ = nullptr;
};

}  // namespace veltro::test
