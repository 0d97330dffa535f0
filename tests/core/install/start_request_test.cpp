/*
 * Covers the two steps between a start request and an install: reading the JSON, then comparing
 * the user's consent with the stored plan. The reading tests run through one helper and look at
 * either the full value or a part of the error message. The consent test starts from a matching
 * consent and changes one field per case.
 */
#include "install/start_request.hpp"

#include <gtest/gtest.h>

namespace veltro {
namespace {

json::ReadResult<InstallStartReq> read(std::string_view text) {
  return json::read_document(text, deserialize_install_start_req);
}

// The values stand in the field order of InstallConsent, which the array form below relies on
// because it has no keys.
constexpr std::string_view kConsent =
    R"({"planId":"p1","sha256":"ab","licenseSpdx":"MIT","targetDir":"/x","acceptedAt":"now"})";

TEST(InstallStartRequest, ReadsObjectsAndArraysAndSkipsUnknownKeys) {
  const InstallStartReq want{"p1", InstallConsent{"p1", "ab", "MIT", "/x", "now"}};
  // The same request in four spellings: plain object, reversed keys with an extra one, nested
  // arrays read by position, and an extra key inside the consent.
  for (const std::string& text :
       {R"({"planId":"p1","consent":)" + std::string(kConsent) + "}",
        R"({"extra":[1,{"a":2}],"consent":)" + std::string(kConsent) + R"(,"planId":"p1"})",
        std::string(R"(["p1",["p1","ab","MIT","/x","now"]])"),
        std::string(
            R"({"planId":"p1","consent":{"planId":"p1","sha256":"ab","licenseSpdx":"MIT","targetDir":"/x","acceptedAt":"now","more":null}})")}) {
    auto req = read(text);
    ASSERT_TRUE(req) << text << ": " << req.error().message;
    EXPECT_EQ(*req, want) << text;
  }
}

TEST(InstallStartRequest, RefusesMissingRepeatedAndMistypedValues) {
  struct Case {
    std::string text;
    std::string message_part;
  };
  // With several fields absent the first is reported, so {} names planId and not consent. For
  // arrays the length in the message is the number of items found: four consent values give
  // "invalid length 4", while a sixth value is reported as trailing characters.
  const std::vector<Case> cases = {
      {R"({"consent":)" + std::string(kConsent) + "}", "missing field `planId`"},
      {R"({})", "missing field `planId`"},
      {R"({"planId":"p1"})", "missing field `consent`"},
      {R"({"planId":"p1","planId":"p2","consent":)" + std::string(kConsent) + "}", "duplicate field `planId`"},
      {R"({"planId":"p1","consent":{"planId":"p1","sha256":"ab","licenseSpdx":"MIT","targetDir":"/x"}})",
       "missing field `acceptedAt`"},
      {R"({"planId":"p1","consent":{"planId":"p1","sha256":1,"licenseSpdx":"MIT","targetDir":"/x","acceptedAt":""}})",
       "expected a string"},
      {R"({"planId":"p1","consent":"yes"})", "struct InstallConsent"},
      {R"(["p1"])", "invalid length 1"},
      {R"(["p1",["p1","ab","MIT","/x"]])", "invalid length 4"},
      {R"(["p1",["p1","ab","MIT","/x","now","later"]])", "trailing characters"},
  };
  for (const Case& c : cases) {
    auto req = read(c.text);
    ASSERT_FALSE(req) << c.text;
    EXPECT_NE(req.error().message.find(c.message_part), std::string::npos) << c.text << ": " << req.error().message;
  }
}

TEST(InstallStartRequest, TheConsentMustEchoThePlanWithOnlyTheChecksumCaseFree) {
  InstallPlanRecord record;
  record.plan.plan_id = "p1";
  record.plan.license.spdx = "GPL-3.0-or-later";
  record.plan.target.dir = "/home/a/Programme/blender/5.2.2";
  record.artifact.sha256 = "00aaff";
  // The acceptance time is empty and still passes, since it is not part of the comparison.
  const InstallConsent good{"p1", "00aaff", "GPL-3.0-or-later", "/home/a/Programme/blender/5.2.2", ""};
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(InstallConsent&);
    bool passes;
  };
  const Case cases[] = {
      {"as shown", [](InstallConsent&) {}, true},
      {"checksum in capitals", [](InstallConsent& c) { c.sha256 = "00AAFF"; }, true},
      {"any acceptance time", [](InstallConsent& c) { c.accepted_at = "yesterday"; }, true},
      {"checksum with a space", [](InstallConsent& c) { c.sha256 = "00aaff "; }, false},
      {"other checksum", [](InstallConsent& c) { c.sha256 = "00aafe"; }, false},
      {"other plan", [](InstallConsent& c) { c.plan_id = "p2"; }, false},
      {"licence in other case", [](InstallConsent& c) { c.license_spdx = "gpl-3.0-or-later"; }, false},
      {"folder with other separators", [](InstallConsent& c) { c.target_dir = "\\home\\a\\Programme\\blender\\5.2.2"; },
       false},
      {"folder in other case", [](InstallConsent& c) { c.target_dir = "/home/a/programme/blender/5.2.2"; }, false},
      {"folder with a final separator", [](InstallConsent& c) { c.target_dir += "/"; }, false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh copy, so a change cannot carry over and hide the effect of the next
    // one.
    InstallConsent consent = good;
    c.change(consent);
    auto checked = check_install_consent(consent, record);
    EXPECT_EQ(checked.has_value(), c.passes) << c.name;
    if (!checked) {
      // The error names the plan of the record: in the case "other plan" the consent says p2, yet
      // p1 is expected.
      EXPECT_EQ(checked.error(), (InstallError{InstallError::ConsentMismatch{"p1"}})) << c.name;
    }
  }
}

}  // namespace
}  // namespace veltro
