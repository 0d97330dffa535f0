/*
 * Classifies an ICC profile by its data first and by its name last. The profile is opened from
 * memory and its description is read; CMYK and grey are then settled by the colour space alone.
 * For RGB, the three colourant tags are compared with a list of reference profiles that is built
 * once through the same library. Only an RGB profile without usable colourants is judged by words
 * in its description.
 */
#include "printcheck/icc.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include <lcms2.h>

#include "util/text.hpp"
#include "util/visible_text.hpp"
#include "util/unicode.hpp"

namespace veltro {

bool colorants_match(const Colorants& a, const Colorants& b) {
  for (int i = 0; i < 9; ++i) {
    // The negated test makes a NaN count as a mismatch. A difference of 0.004 passes, one of 0.007
    // does not.
    if (!(std::fabs(a.v[i] - b.v[i]) < 0.006)) return false;
  }
  return true;
}

namespace {

struct ProfileCloser {
  void operator()(void* h) const { cmsCloseProfile(h); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// lcms2 reports parse failures through a process-wide handler; a broken
// profile is an ordinary outcome here.
void quiet_lcms(cmsContext, cmsUInt32Number, const char*) {}

// Fills red X, Y, Z, then green, then blue. One missing tag gives none for the whole profile,
// which sends the classifier on to the description text.
std::optional<Colorants> colorants_of(cmsHPROFILE h) {
  Colorants c;
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  for (int i = 0; i < 3; ++i) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, tags[i]));
    if (xyz == nullptr) return std::nullopt;
    // An all-zero colourant says nothing about the colour space and is treated like a missing tag;
    // written this way, a NaN is too.
    if (!(std::fabs(xyz->X) + std::fabs(xyz->Y) + std::fabs(xyz->Z) > 0.0)) return std::nullopt;
    c.v[i * 3] = xyz->X;
    c.v[i * 3 + 1] = xyz->Y;
    c.v[i * 3 + 2] = xyz->Z;
  }
  return c;
}

// The colourants follow from the white point and the primaries; the tone curve does not affect the
// comparison.
Profile rgb_reference(const cmsCIExyYTRIPLE& primaries, bool srgb_curve) {
  cmsCIExyY d65{0.3127, 0.3290, 1.0};
  cmsToneCurve* curve = nullptr;
  if (srgb_curve) {
    // The order is g, a, b, c, d: (a*x + b)^g from d upwards and c*x below it.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    curve = cmsBuildParametricToneCurve(nullptr, 4, params);
  } else {
    curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
  }
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile p(cmsCreateRGBProfile(&d65, &primaries, curves));
  // All three channels share this one curve, so it is freed exactly once; the profile keeps its
  // own copy.
  cmsFreeToneCurve(curve);
  return p;
}

// sRGB, Adobe RGB (1998) and Display P3 in this order, made once.
const std::vector<std::pair<ImageColorProfile, Colorants>>& references() {
  // A local static is initialised once even when several threads arrive together. Only the numbers
  // are kept; the profiles close when the lambda returns.
  static const auto list = [] {
    std::vector<std::pair<ImageColorProfile, Colorants>> out;
    Profile srgb(cmsCreate_sRGBProfile());
    Profile adobe = rgb_reference({{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, false);
    Profile p3 = rgb_reference({{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}, true);
    for (auto& [kind, profile] : {std::pair{ImageColorProfile::Srgb, srgb.get()},
                                  std::pair{ImageColorProfile::AdobeRgb, adobe.get()},
                                  std::pair{ImageColorProfile::DisplayP3, p3.get()}}) {
      // A reference that could not be built is left out, so no colourants can match it.
      if (profile == nullptr) continue;
      if (auto c = colorants_of(profile)) out.emplace_back(kind, *c);
    }
    return out;
  }();
  return list;
}

// Zero counts as trimmable because the text read from lcms2 ends in one.
bool is_trimmed(char32_t c) { return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed_utf8(const std::wstring& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_trimmed(static_cast<char32_t>(text[b]))) ++b;
  while (e > b && is_trimmed(static_cast<char32_t>(text[e - 1]))) --e;
  std::string out;
  for (std::size_t i = b; i < e; ++i) append_utf8(out, static_cast<char32_t>(text[i]));
  return out;
}

// The description tag: lcms2 reads the plain-text, the version-2 and the
// multi-localised forms into one list; the English entry wins, else the first.
std::optional<std::string> description_of(cmsHPROFILE h) {
  const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(h, cmsSigProfileDescriptionTag));
  if (mlu == nullptr) return std::nullopt;
  const cmsUInt32Number bytes = cmsMLUgetWide(mlu, "en", cmsNoCountry, nullptr, 0);
  if (bytes == 0) return std::nullopt;
  // The reported size is in bytes and includes the terminating zero: with a four-byte wchar_t,
  // "sRGB" reports 20 and needs 5 elements.
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  cmsMLUgetWide(mlu, "en", cmsNoCountry, text.data(), bytes);
  // The profile's own text, shown in findings: without control characters.
  std::string out = visible_text(trimmed_utf8(text));
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

IccClass classify_icc_profile(std::string_view bytes) {
  // Runs once and before the first profile is opened, so a parse failure already finds the quiet
  // handler.
  static const bool quiet = [] {
    cmsSetLogErrorHandler(quiet_lcms);
    return true;
  }();
  static_cast<void>(quiet);
  IccClass out;
  Profile h(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (!h) return out;
  out.description = description_of(h.get());
  const cmsColorSpaceSignature space = cmsGetColorSpace(h.get());
  if (space == cmsSigCmykData) {
    out.kind = ImageColorProfile::Cmyk;
    return out;
  }
  if (space == cmsSigGrayData) {
    out.kind = ImageColorProfile::Gray;
    return out;
  }
  if (space != cmsSigRgbData) {
    out.kind = ImageColorProfile::Other;
    return out;
  }
  // Measured colourants are final: a profile described as sRGB whose values match no reference
  // stays Other.
  if (const auto c = colorants_of(h.get())) {
    out.kind = ImageColorProfile::Other;
    for (const auto& [kind, reference] : references()) {
      if (colorants_match(*c, reference)) {
        out.kind = kind;
        break;
      }
    }
    return out;
  }
  if (!out.description) {
    out.kind = ImageColorProfile::Other;
    return out;
  }
  // Lower case lets "Adobe RGB (1998)" match "adobe rgb". The tests run in order, so a text naming
  // both Adobe RGB and sRGB counts as Adobe RGB.
  const std::string lower = unicode_lower(*out.description);
  auto has = [&](std::string_view s) { return lower.find(s) != std::string::npos; };
  if (has("adobe rgb") || has("adobergb")) {
    out.kind = ImageColorProfile::AdobeRgb;
  } else if (has("display p3") || has("display-p3") || has("displayp3")) {
    out.kind = ImageColorProfile::DisplayP3;
  } else if (has("srgb")) {
    out.kind = ImageColorProfile::Srgb;
  } else {
    out.kind = ImageColorProfile::Other;
  }
  return out;
}

}  // namespace veltro
