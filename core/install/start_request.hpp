#pragma once

// The request of install_start: a previewed plan's id and what the user
// consented to. The consent echoes the plan; any difference refuses the start.

#include <string>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "install/plan_record.hpp"
#include "json/reader.hpp"

namespace veltro {

struct InstallConsent {
  std::string plan_id;
  std::string sha256;
  std::string license_spdx;
  std::string target_dir;   // display form, compared as written
  std::string accepted_at;  // the front end's time text; neither compared nor kept
  bool operator==(const InstallConsent&) const = default;
};

struct InstallStartReq {
  std::string plan_id;
  InstallConsent consent;
  bool operator==(const InstallStartReq&) const = default;
};

// {"planId", "consent"} with consent {"planId", "sha256", "licenseSpdx",
// "targetDir", "acceptedAt"}: every key required and a string (consent an
// object), other keys skipped, a key twice refused; each record may also be
// an array of its values in this order (2 and 5 elements).
json::ReadResult<InstallConsent> read_install_consent(json::Reader& reader);
json::ReadResult<InstallStartReq> deserialize_install_start_req(json::Reader& reader);

// planId and licenseSpdx and targetDir byte for byte, sha256 ignoring the case
// of ASCII letters, in that order; the first difference is ConsentMismatch
// with the plan's id.
tl::expected<void, InstallError> check_install_consent(const InstallConsent& consent, const InstallPlanRecord& record);

}  // namespace veltro
