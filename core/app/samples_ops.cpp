/*
 * Reads the "samples" folder under the assets directory, registers each file found there and
 * writes the result as a JSON array. list_samples first collects and sorts the paths, then builds
 * one entry per path, with the title derived from the id by sample_title. samples_json works on
 * the finished list and needs no App.
 */
#include "app/samples_ops.hpp"

#include <algorithm>
#include <system_error>

#include "json/writer.hpp"
#include "printcheck/export_names.hpp"
#include "util/folder_list.hpp"

namespace veltro {

std::string sample_title(std::string_view id) {
  std::string title(id);
  std::replace_if(
      title.begin(), title.end(), [](char c) { return c == '-' || c == '_'; }, ' ');
  // The explicit a to z test leaves digits and the lead bytes of UTF-8 letters alone: "a4_flyer"
  // becomes "A4 flyer", while "über-druck" becomes just "über druck".
  if (!title.empty() && static_cast<unsigned char>(title[0]) < 0x80 && title[0] >= 'a' && title[0] <= 'z') {
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
  }
  return title;
}

Result<std::vector<SampleFile>> list_samples(App& app) {
  const std::filesystem::path folder = app.assets_dir / "samples";
  auto entries = list_folder(folder);
  if (!entries) {
    if (entries.error().missing) return std::vector<SampleFile>{};
    return fail(CoreError{io_error_read(folder, std::move(entries.error().error))});
  }
  std::vector<std::filesystem::path> paths;
  for (const std::filesystem::path& path : *entries) {
    // With an error code, an entry that vanishes after the listing is skipped and throws nothing.
    std::error_code kind_ec;
    if (std::filesystem::is_regular_file(path, kind_ec) && !kind_ec) paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());

  std::vector<SampleFile> samples;
  for (const std::filesystem::path& path : paths) {
    auto handle = register_file_handle(app.file_handles, path, FileSource::Sample);
    if (!handle) continue;
    SampleFile sample;
    sample.id = file_stem_text(path, "");
    sample.title = sample_title(sample.id);
    sample.description = std::string(kSampleDescription);
    sample.handle = std::move(*handle);
    samples.push_back(std::move(sample));
  }
  return samples;
}

std::string samples_json(const std::vector<SampleFile>& samples) {
  json::Writer writer;
  writer.begin_array();
  for (const SampleFile& s : samples) {
    writer.begin_object();
    writer.key("id");
    writer.string(s.id);
    writer.key("title");
    writer.string(s.title);
    writer.key("description");
    writer.string(s.description);
    writer.key("handle");
    write_file_handle_info(writer, s.handle);
    writer.end_object();
  }
  writer.end_array();
  return writer.take();
}

}  // namespace veltro
