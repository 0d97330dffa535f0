/*
 * Streams a print export result through one JSON writer into a single object; the report arrives
 * as finished JSON text and is embedded raw.
 */
#include "printcheck/export_result.hpp"

#include "json/optional_text.hpp"
#include "json/writer.hpp"

namespace veltro {

std::string print_export_result_json(const PrintExportResult& r) {
  json::Writer w;
  w.begin_object();
  w.key("output");
  write_file_handle_info(w, r.output);
  w.key("placementJson");
  // The key is already written, so a value must follow either way.
  if (r.placement_json) {
    write_file_handle_info(w, *r.placement_json);
  } else {
    w.null();
  }
  json::write_optional_member(w, "placementNote", r.placement_note);
  w.member("widthPx", r.width_px).member("heightPx", r.height_px).member("dpi", r.dpi);
  w.member("colorProfile", catalog_name(r.color_profile));
  w.key("report").raw(print_report_json(r.report));
  w.end_object();
  return w.take();
}

}  // namespace veltro
