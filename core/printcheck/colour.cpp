/*
 * Names the colour profile of an image, serialises one of two RGB target profiles to ICC bytes,
 * and converts RGBA pixels in place from the image's profile to a target. Both the serialising and
 * the converting install the lcms2 error handler first, so a failure can carry the library's own
 * message. Large images are split into bands that run on several threads and share one transform.
 */
#include "printcheck/colour.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <lcms2.h>

#include "printcheck/icc.hpp"
#include "util/scan_threads.hpp"

namespace veltro {

namespace {

struct ProfileCloser {
  void operator()(void* h) const { cmsCloseProfile(h); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformCloser {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformCloser>;

// lcms2 reports through one process-wide handler; the last message of this
// thread is kept for the error text.
thread_local std::string last_lcms_message;
void remember_lcms(cmsContext, cmsUInt32Number, const char* text) { last_lcms_message = text ? text : ""; }

std::string lcms_message(std::string_view fallback) {
  // A moved-from string has no guaranteed content, so it is cleared to keep this message out of a
  // later error. It must be read on the thread whose lcms2 call failed.
  std::string m = std::move(last_lcms_message);
  last_lcms_message.clear();
  return m.empty() ? std::string(fallback) : m;
}

// The handler is global to lcms2, so call_once sets it a single time even when several threads
// arrive together.
void install_handler() {
  static std::once_flag once;
  std::call_once(once, [] { cmsSetLogErrorHandler(remember_lcms); });
}

bool set_text_tag(cmsHPROFILE h, cmsTagSignature tag, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  if (mlu == nullptr) return false;
  // cmsWriteTag stores its own copy, so the text object is freed here on success and failure
  // alike.
  const bool ok = cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(h, tag, mlu);
  cmsMLUfree(mlu);
  return ok;
}

// Builds the target profile in memory. An empty Profile means failure, and the callers turn that
// into an error.
Profile standard_profile(ColorProfile target) {
  Profile p;
  if (target == ColorProfile::Srgb) {
    p.reset(cmsCreate_sRGBProfile());
  } else {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    if (gamma == nullptr) return p;
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    p.reset(cmsCreateRGBProfile(&d65, &primaries, curves));
    // The profile keeps its own copies of the curve, so the one curve used for all three channels
    // is freed once, even if creating the profile failed.
    cmsFreeToneCurve(gamma);
  }
  if (!p) return p;
  cmsSetProfileVersion(p.get(), 4.3);
  const char* desc = target == ColorProfile::Srgb ? "sRGB IEC61966-2.1" : "Adobe RGB 1998";
  if (!set_text_tag(p.get(), cmsSigProfileDescriptionTag, desc) ||
      !set_text_tag(p.get(), cmsSigCopyrightTag, "Public Domain")) {
    p.reset();
  }
  return p;
}

// The embedded profile when it parses and is an RGB profile, else sRGB.
Profile source_profile(const ImageHeader& header) {
  if (header.icc_profile) {
    const std::string& bytes = *header.icc_profile;
    Profile p(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    // The transform reads its input as RGBA, so a profile for another colour space, such as grey
    // or CMYK, cannot serve as its source.
    if (p && cmsGetColorSpace(p.get()) == cmsSigRgbData) return p;
  }
  return Profile(cmsCreate_sRGBProfile());
}

}  // namespace

// The colour mode goes first: a CMYK image is reported as CMYK whatever its embedded profile says.
// An embedded profile in turn outranks the sRGB chunk.
ImageColorProfile source_colour_kind(const ImageHeader& header) {
  if (header.color_mode == ColorMode::Cmyk) return ImageColorProfile::Cmyk;
  if (header.icc_profile) return classify_icc_profile(*header.icc_profile).kind;
  return header.srgb_chunk ? ImageColorProfile::Srgb : ImageColorProfile::None;
}

tl::expected<std::string, PrintError> build_export_icc(ColorProfile target) {
  install_handler();
  Profile p = standard_profile(target);
  if (!p) return tl::unexpected(PrintError{PrintError::Encode{"ICC-Profil: " + lcms_message("nicht erzeugt")}});
  cmsUInt32Number size = 0;
  // Without a buffer this call only reports the size needed; the second call writes the bytes.
  if (!cmsSaveProfileToMem(p.get(), nullptr, &size) || size == 0) {
    return tl::unexpected(PrintError{PrintError::Encode{"ICC-Profil: " + lcms_message("nicht serialisiert")}});
  }
  std::string bytes(size, '\0');
  if (!cmsSaveProfileToMem(p.get(), bytes.data(), &size)) {
    return tl::unexpected(PrintError{PrintError::Encode{"ICC-Profil: " + lcms_message("nicht serialisiert")}});
  }
  // The second call may update `size`, so the string is cut to what it reports.
  bytes.resize(size);
  return bytes;
}

tl::expected<void, PrintError> convert_colour_profile(std::span<std::uint8_t> rgba, const ImageHeader& header,
                                                      ImageColorProfile source_kind, ColorProfile target,
                                                      unsigned bands) {
  // Only these two pairs leave the pixels untouched. A source kind of None still runs through the
  // transform, even towards sRGB, with source_profile supplying the input side.
  if ((source_kind == ImageColorProfile::Srgb && target == ColorProfile::Srgb) ||
      (source_kind == ImageColorProfile::AdobeRgb && target == ColorProfile::AdobeRgb)) {
    return {};
  }
  install_handler();
  Profile from = source_profile(header);
  Profile to = standard_profile(target);
  if (!from || !to) return tl::unexpected(PrintError{PrintError::Encode{"Farbumrechnung: " + lcms_message("kein Profil")}});
  // No cache: the one-pixel cache is shared state, and the bands run the
  // transform at the same time.
  Transform t(cmsCreateTransform(from.get(), TYPE_RGBA_8, to.get(), TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                 cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
  if (!t) {
    return tl::unexpected(PrintError{PrintError::Encode{"Farbumrechnung: " + lcms_message("Umrechnung nicht erstellt")}});
  }
  const std::size_t pixels = rgba.size() / 4;
  // Zero bands means one per hardware thread. hardware_concurrency may itself return 0, hence the
  // minimum of 1.
  if (bands == 0) bands = std::max(1U, std::thread::hardware_concurrency());
  // Pieces of at least 256 Ki pixels; smaller ones are not worth a thread.
  bands = static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(bands, pixels >> 18), 1, 64));
  // Rounds up so the bands cover every pixel. For 1,000,000 pixels and 8 requested bands, the
  // shift allows 3, each of 333,334 pixels; the last gets the remaining 333,332.
  const std::size_t per = (pixels + bands - 1) / bands;
  auto run = [&](std::size_t first, std::size_t count) {
    // lcms2 takes 32-bit pixel counts: convert in steps.
    constexpr std::size_t kStep = std::size_t{1} << 24;
    for (std::size_t done = 0; done < count; done += kStep) {
      const std::size_t n = std::min(kStep, count - done);
      // Positions count pixels, so they are multiplied by 4 to get bytes. Input and output are the
      // same memory, and bands never overlap.
      std::uint8_t* p = rgba.data() + (first + done) * 4;
      cmsDoTransform(t.get(), p, p, static_cast<cmsUInt32Number>(n));
    }
  };
  if (bands == 1) {
    run(0, pixels);
    return {};
  }
  // A band that throws ends the conversion with its exception, not the process.
  ScanThreads workers;
  for (unsigned b = 0; b < bands; ++b) {
    // Capping `first` at `pixels` keeps the unsigned subtraction on the next line from wrapping
    // round.
    const std::size_t first = std::min(pixels, b * per);
    const std::size_t count = std::min(per, pixels - first);
    if (count == 0) break;
    // `first` and `count` are copied because they change with each pass of the loop; `run`
    // outlives it and can be captured by reference.
    workers.start([&run, first, count] { run(first, count); });
  }
  // The workers use `run`, the transform and the pixels through references into this call, so they
  // must finish before it returns.
  workers.join();
  return {};
}

}  // namespace veltro
