/*
 * Judges one image for printing. It scans the pixels if there are any, derives the printed size
 * and effective resolution, then runs the format, size, resolution, layout, colour and pixel
 * checks, which add findings to one shared list. The report is filled afterwards from the same
 * measurements, and its verdict is read off that list, so a new check has to add its finding
 * before the list is moved into the report. Without pixels the layout and pixel checks are skipped
 * and the sizes come from the header.
 */
#include "printcheck/rules.hpp"

#include <algorithm>
#include <cmath>

#include "printcheck/icc.hpp"
#include "util/time.hpp"

namespace veltro {

double round_to(double v, int decimals) {
  // Scales, rounds to a whole number and scales back: for 1.1811 and two decimals, 118.11 becomes
  // 118 and then 1.18. The result is still a binary double, so it is meant for reporting and not
  // for exact comparison.
  const double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

namespace {

// One pixel at 300 dpi, about 0.085 mm. It keeps a motif that overshoots an area by mere rounding
// from counting as too large.
constexpr double kFitToleranceMm = 25.4 / 300.0;

// Collects the findings in the order the checks run, which is also their order in the report.
struct Rules {
  std::vector<Finding> findings;

  // The returned reference points into the vector, so it is valid only until the next add, which
  // may reallocate. Callers fill in params and region straight away and never hold two findings at
  // once.
  Finding& add(PrintRuleId id, RuleSeverity severity, std::optional<FixKind> fix = std::nullopt) {
    findings.push_back(Finding{id, severity, {}, std::nullopt, fix});
    return findings.back();
  }
};

// Turns the half-open pixel box into origin and size. An absent box gives no rectangle instead of
// one of zero size.
std::optional<Rect> box_rect(const PixelBox& box) {
  if (!box.present) return std::nullopt;
  return Rect{static_cast<double>(box.min_x), static_cast<double>(box.min_y), static_cast<double>(box.width()),
              static_cast<double>(box.height())};
}

// Only PNG and JPEG can match, so an image of another format is not accepted whatever the profile
// lists.
bool accepted_format(const PrintProfile& profile, ImageFormat format) {
  for (UploadFormat f : profile.accepted_upload_formats) {
    if ((f == UploadFormat::Png && format == ImageFormat::Png) ||
        (f == UploadFormat::Jpeg && format == ImageFormat::Jpeg)) {
      return true;
    }
  }
  return false;
}

// An empty whole gives 0 instead of NaN, so the threshold comparisons and the report stay well
// defined for an image with nothing in it.
double share(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

AnalyzeResult analyze_print_image(const std::string& name, const RgbaImage* pixels, const ImageHeader& header,
                                  const AnalyzeOptions& options) {
  const PrintProfile& profile = options.profile;
  const AlphaRules& alpha = profile.alpha;
  // Without pixels the statistics stay at their defaults, and the checks that read them are
  // guarded by a test for pixels.
  const PixelStats stats = pixels != nullptr ? scan_pixels(*pixels, alpha, options.garment) : PixelStats{};

  // The motif is the visible part of the image. With no pixels, or none visible, the full header
  // size stands in for it, so the millimetre figures below can still be computed.
  const bool motif = pixels != nullptr && stats.visible_box.present;
  const double motif_w = motif ? stats.visible_box.width() : header.width;
  const double motif_h = motif ? stats.visible_box.height() : header.height;
  // A planned width that is missing, infinite, NaN, zero or negative falls back to the profile's
  // default, because this width is a divisor further down.
  const double w_mm = options.planned_width_mm && std::isfinite(*options.planned_width_mm) &&
                              *options.planned_width_mm > 0.0
                          ? *options.planned_width_mm
                          : profile.default_width_mm;
  // The height follows from the motif's aspect ratio; the lower bound of 1 avoids a division by
  // zero. A motif of 3000 × 1500 pixels planned at 300 mm is 150 mm high.
  const double h_mm = w_mm * motif_h / std::max(motif_w, 1.0);
  // Pixels per printed inch: 3000 pixels over 300 mm, or 11.81 inches, give 254 dpi.
  const double e_dpi = motif_w / (w_mm / 25.4);
  // The widest print that still reaches the target resolution: 3000 pixels at a target of 300 dpi
  // make 10 inches, so 254 mm.
  const double m_mm = motif_w / profile.target_dpi * 25.4;
  const bool fits_print = w_mm <= profile.print_area_mm.width + kFitToleranceMm &&
                          h_mm <= profile.print_area_mm.height + kFitToleranceMm;
  // Stays unset when the profile has no safe area, which the report can then tell apart from a
  // motif that does not fit.
  std::optional<bool> fits_safe;
  if (profile.safe_area_mm) {
    fits_safe = w_mm <= profile.safe_area_mm->width + kFitToleranceMm &&
                h_mm <= profile.safe_area_mm->height + kFitToleranceMm;
  }
  std::optional<MarginsPx> margins;
  if (motif) {
    // Top, right, bottom, left. The box's maxima are exclusive, so subtracting them from the image
    // size gives 0 exactly when the motif reaches that edge.
    margins = MarginsPx{stats.visible_box.min_y, header.width - stats.visible_box.max_x,
                        header.height - stats.visible_box.max_y, stats.visible_box.min_x};
  }

  // The sources go from weakest to strongest: the sRGB chunk, then an embedded ICC profile, then a
  // CMYK colour mode. Their order matters, as a later one replaces an earlier one. The CMYK step
  // changes only the kind, so a description taken from the profile still reaches the report.
  IccClass colour{header.srgb_chunk ? ImageColorProfile::Srgb : ImageColorProfile::None, std::nullopt};
  if (header.icc_profile) colour = classify_icc_profile(*header.icc_profile);
  if (header.color_mode == ColorMode::Cmyk) colour.kind = ImageColorProfile::Cmyk;

  const double target = profile.target_dpi;
  Rules r;
  // Format.
  if (!accepted_format(profile, header.format)) {
    r.add(PrintRuleId::FormatNotUploadable, RuleSeverity::Info).params["format"] =
        std::string(image_format_name(header.format));
  }
  if (header.format == ImageFormat::Jpeg) r.add(PrintRuleId::FormatJpegNoAlpha, RuleSeverity::Warning);
  if (header.animated) r.add(PrintRuleId::FormatAnimated, RuleSeverity::Error);
  if (header.format == ImageFormat::Png && header.interlaced) r.add(PrintRuleId::FormatInterlaced, RuleSeverity::Warning);
  if (header.bit_depth == 16) r.add(PrintRuleId::FormatBitDepth16, RuleSeverity::Warning).params["bitDepth"] = 16.0;
  if (header.color_mode == ColorMode::Indexed) r.add(PrintRuleId::FormatIndexed, RuleSeverity::Info);

  // Size and file.
  if (!(pixels == nullptr && header.color_mode == ColorMode::Cmyk)) {
    // Both sides below the minimum make an error, a single short side only a warning. With a
    // minimum of 1000, a motif of 800 × 900 is an error and one of 800 × 1200 a warning.
    const double m = profile.min_px_per_side;
    std::optional<RuleSeverity> severity;
    if (motif_w < m) {
      severity = motif_h < m ? RuleSeverity::Error : RuleSeverity::Warning;
    } else if (motif_h < m) {
      severity = RuleSeverity::Warning;
    }
    if (severity) {
      auto& f = r.add(PrintRuleId::SizeBelowMinPixels, *severity);
      f.params = {{"widthPx", motif_w}, {"heightPx", motif_h}, {"minPx", m}};
    }
  }
  if (std::max(header.width, header.height) > profile.max_px_per_side) {
    auto& f = r.add(PrintRuleId::SizeAboveMaxPixels, RuleSeverity::Error);
    f.params = {{"widthPx", static_cast<double>(header.width)},
                {"heightPx", static_cast<double>(header.height)},
                {"maxPx", static_cast<double>(profile.max_px_per_side)}};
  }
  if (header.file_bytes > profile.max_file_bytes || header.file_bytes > profile.warn_file_bytes) {
    // Passing either limit brings a finding, but the hard limit decides severity and the limit
    // quoted, so a file above both is reported once, as an error.
    const bool error = header.file_bytes > profile.max_file_bytes;
    auto& f = r.add(PrintRuleId::FileTooLarge, error ? RuleSeverity::Error : RuleSeverity::Warning);
    f.params = {{"fileBytes", static_cast<double>(header.file_bytes)},
                {"limitBytes", static_cast<double>(error ? profile.max_file_bytes : profile.warn_file_bytes)}};
  }

  // Resolution.
  if (motif) {
    const std::map<std::string, ParamValue> params = {
        {"effectiveDpi", round_to(e_dpi, 0)}, {"targetDpi", target}, {"maxWidthMm", round_to(m_mm, 0)}};
    if (e_dpi < profile.error_below_dpi) {
      r.add(PrintRuleId::ResolutionTooLow, RuleSeverity::Error).params = params;
    } else if (e_dpi < target - 0.5) {
      // The half dpi of slack avoids a warning whose rounded figure would equal the target: at a
      // target of 300, 299.6 passes and 299.4 is reported as 299.
      r.add(PrintRuleId::ResolutionBelowTarget, RuleSeverity::Warning).params = params;
    }
  }
  bool dpi_matches = false;
  if (header.format == ImageFormat::Png && header.png_pixels_per_metre) {
    dpi_matches = header.png_pixels_per_metre->first == 11811 && header.png_pixels_per_metre->second == 11811;
  } else if (header.dpi) {
    dpi_matches = std::fabs(header.dpi->x - target) < 0.5 && std::fabs(header.dpi->y - target) < 0.5;
  }
  if (!dpi_matches) {
    // An image that carries no resolution data also ends up here and is reported with a dpi of 0.
    r.add(PrintRuleId::ResolutionMetadataMismatch, RuleSeverity::Info).params["dpi"] =
        header.dpi ? round_to(header.dpi->x, 2) : 0.0;
  }
  // Comes in addition to the too-low or below-target finding and carries the enlargement factor:
  // 254 dpi against a target of 300 gives 1.18. The test for a positive value protects the
  // division.
  if (motif && e_dpi > 0.0 && e_dpi < target - 0.5) {
    auto& f = r.add(PrintRuleId::ResolutionUpscaleNeeded, RuleSeverity::Warning);
    f.params = {{"effectiveDpi", round_to(e_dpi, 0)}, {"targetDpi", target}, {"scale", round_to(target / e_dpi, 2)}};
  }

  // Layout.
  if (pixels != nullptr) {
    if (!stats.visible_box.present) {
      r.add(PrintRuleId::LayoutEmpty, RuleSeverity::Error);
    } else {
      if (!fits_print) {
        auto& f = r.add(PrintRuleId::LayoutExceedsPrintArea, RuleSeverity::Error);
        f.params = {{"widthMm", round_to(w_mm, 1)},
                    {"heightMm", round_to(h_mm, 1)},
                    {"areaWidthMm", profile.print_area_mm.width},
                    {"areaHeightMm", profile.print_area_mm.height}};
      } else if (profile.safe_area_mm && fits_safe == false) {
        // Reached only if the motif fits the print area, so one oversized motif does not yield
        // both findings.
        auto& f = r.add(PrintRuleId::LayoutExceedsSafeArea, RuleSeverity::Warning);
        f.params = {{"widthMm", round_to(w_mm, 1)},
                    {"heightMm", round_to(h_mm, 1)},
                    {"safeWidthMm", profile.safe_area_mm->width},
                    {"safeHeightMm", profile.safe_area_mm->height}};
      }
      if (options.check_edges && margins &&
          (margins->top == 0 || margins->right == 0 || margins->bottom == 0 || margins->left == 0)) {
        // One margin of 0 is enough, and the finding is added once however many edges are touched.
        r.add(PrintRuleId::LayoutTouchesEdge, RuleSeverity::Info);
      }
    }
  }

  // Colour.
  switch (colour.kind) {
    case ImageColorProfile::DisplayP3:
    case ImageColorProfile::Other:
      // Prefers the description found in the profile and falls back to the name of the kind if
      // there is none.
      r.add(PrintRuleId::ColorUnsupportedProfile, RuleSeverity::Warning, FixKind::ColorProfile).params["profile"] =
          colour.description ? *colour.description : std::string(image_color_profile_name(colour.kind));
      break;
    case ImageColorProfile::Cmyk:
      r.add(PrintRuleId::ColorCmyk, RuleSeverity::Error);
      break;
    case ImageColorProfile::None:
      r.add(PrintRuleId::ColorNoProfile, RuleSeverity::Warning);
      break;
    case ImageColorProfile::Srgb:
    case ImageColorProfile::AdobeRgb: {
      // Any export profile other than sRGB is treated as Adobe RGB here; a further export profile
      // would need its own case.
      const ImageColorProfile wanted = profile.color.export_profile == ColorProfile::Srgb ? ImageColorProfile::Srgb
                                                                                          : ImageColorProfile::AdobeRgb;
      if (colour.kind != wanted) {
        auto& f = r.add(PrintRuleId::ColorProfileDiffers, RuleSeverity::Info, FixKind::ColorProfile);
        f.params = {{"from", std::string(image_color_profile_name(colour.kind))},
                    {"to", std::string(image_color_profile_name(wanted))}};
      }
      break;
    }
    case ImageColorProfile::Gray:
      break;
  }
  if (header.color_mode == ColorMode::Gray || header.color_mode == ColorMode::GrayAlpha) {
    r.add(PrintRuleId::ColorGrayscale, RuleSeverity::Info);
  }

  // Pixels.
  if (pixels != nullptr) {
    if (stats.visible > 0) {
      // Near-black pixels are measured against the visible ones, and more than 5 % of them are
      // needed for a finding.
      const double s = share(stats.near_black, stats.visible);
      if (s > 0.05) {
        auto& f = r.add(PrintRuleId::ColorNearBlack, RuleSeverity::Info, FixKind::NearBlackToPureBlack);
        f.params = {{"share", round_to(s, 4)}, {"sharePercent", round_to(100.0 * s, 1)}};
      }
    }
    if (!header.has_alpha) {
      // A missing alpha channel weighs more on a garment printed with an underbase. With no
      // garment chosen it remains a warning.
      const bool underbase = options.garment && options.garment->underbase;
      r.add(PrintRuleId::AlphaMissing, underbase ? RuleSeverity::Error : RuleSeverity::Warning);
    } else if (stats.border_opaque_share > 0.98) {
      r.add(PrintRuleId::AlphaOpaqueBackground, RuleSeverity::Warning).params["borderOpaquePercent"] =
          round_to(100.0 * stats.border_opaque_share, 1);
    }
    const double semi = share(stats.semi_area, stats.non_transparent);
    // The second condition matters when the warning share is 0: an image with no semi-transparent
    // area would otherwise satisfy 0 >= 0.
    if (semi >= alpha.warn_share && stats.semi_area > 0) {
      RuleSeverity severity = semi >= alpha.error_share ? RuleSeverity::Error : RuleSeverity::Warning;
      // The order of these two adjustments counts. A garment without underbase can only lower the
      // severity, by the enum's order, while the DTF technique then replaces whatever was chosen
      // before.
      if (options.garment && !options.garment->underbase) {
        severity = std::min(severity, alpha.severity_on_light_garment);
      }
      if (options.technique == PrintTechnique::Dtf) severity = alpha.severity_for_dtf;
      auto& f = r.add(PrintRuleId::AlphaSemiTransparent, severity, FixKind::SemiTransparency);
      f.params = {{"share", round_to(semi, 4)},
                  {"sharePercent", round_to(100.0 * semi, 2)},
                  {"warnShare", alpha.warn_share},
                  {"errorShare", alpha.error_share}};
      f.region = box_rect(stats.semi_area_box);
    }
    if (stats.ghost > 0) {
      auto& f = r.add(PrintRuleId::AlphaGhostPixels, RuleSeverity::Warning, FixKind::CleanGhostPixels);
      f.params["count"] = static_cast<double>(stats.ghost);
      f.region = box_rect(stats.ghost_box);
    }
    if (options.garment && stats.visible > 0) {
      const double s = share(stats.low_contrast, stats.visible);
      if (s > 0.4) {
        auto& f = r.add(PrintRuleId::ContrastLowOnGarment, RuleSeverity::Warning);
        f.params = {{"garment", options.garment->name}, {"sharePercent", round_to(100.0 * s, 1)}};
      }
    }
  }

  AnalyzeResult out;
  PrintReport& rep = out.report;
  rep.engine_version = std::string(kPrintEngineVersion);
  rep.analyzed_at = now_rfc3339();
  rep.file = ImageFileFacts{name,
                            std::string(image_format_name(header.format)),
                            header.width,
                            header.height,
                            static_cast<std::uint8_t>(header.bit_depth == 16 ? 16 : header.bit_depth == 32 ? 32 : 8),
                            std::string(color_mode_name(header.color_mode)),
                            header.interlaced,
                            header.animated,
                            header.file_bytes};
  if (header.dpi) {
    rep.dpi = DpiInfo{round_to(header.dpi->x, 2), round_to(header.dpi->y, 2),
                      std::string(dpi_source_name(header.dpi->source))};
  }
  rep.color = ImageColorFacts{colour.kind, colour.description, header.srgb_chunk};
  // Multiplied in 64 bits because two 32-bit sides can overflow 32 bits, and kept at 1 or more as
  // it serves as the divisor.
  const std::uint64_t all = std::max<std::uint64_t>(std::uint64_t{header.width} * header.height, 1);
  // The first two shares refer to all pixels, the two semi-transparent ones only to those with an
  // alpha above 0, so the four need not add up to 1.
  rep.alpha = AlphaStats{header.has_alpha,
                         round_to(share(stats.transparent, all), 4),
                         round_to(share(stats.opaque, all), 4),
                         round_to(share(stats.semi, stats.non_transparent), 4),
                         round_to(share(stats.semi_area, stats.non_transparent), 6),
                         stats.ghost};
  if (motif) {
    rep.bounds = box_rect(stats.visible_box);
    rep.trimmed_px = Size{motif_w, motif_h};
    rep.margins_px = margins;
  }
  rep.profile_id = profile.id;
  rep.technique = options.technique;
  if (options.garment) rep.garment = GarmentFacts{options.garment->id, options.garment->underbase};
  rep.placement = PlacementFacts{round_to(w_mm, 2),
                                 round_to(h_mm, 2),
                                 round_to(e_dpi, 1),
                                 round_to(m_mm, 1),
                                 Size{round_to(w_mm / 25.4 * target, 0), round_to(h_mm / 25.4 * target, 0)},
                                 fits_print,
                                 fits_safe};
  rep.findings = std::move(r.findings);
  // The worst finding wins: an error ends the search, a warning lifts the verdict but the loop
  // goes on looking for an error, and infos leave it at Ok.
  rep.verdict = Verdict::Ok;
  for (const Finding& f : rep.findings) {
    if (f.severity == RuleSeverity::Error) {
      rep.verdict = Verdict::Error;
      break;
    }
    if (f.severity == RuleSeverity::Warning) rep.verdict = Verdict::Warning;
  }
  out.stats = stats;
  return out;
}

}  // namespace veltro
