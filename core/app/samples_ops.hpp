#pragma once

// The shipped sample files, listed fresh on every call and handed out as new
// file handles (source sample).

#include <string>
#include <vector>

#include "app/app.hpp"
#include "files/handles.hpp"

namespace veltro {

inline constexpr std::string_view kSampleDescription = "Beispieldatei zum Ausprobieren der Druckprüfung.";

struct SampleFile {
  std::string id;     // the file's stem
  std::string title;  // the stem with "-" and "_" as blanks, first ASCII letter upper-case
  std::string description;
  FileHandleInfo handle;
};

// The title shown for a sample id.
std::string sample_title(std::string_view id);

// The regular files (links followed) of assets/samples in byte order of their
// paths. A missing folder gives none; unreadable entries and files that cannot
// be registered are left out without a word. A listing that breaks off is an
// IoError rather than a shorter list.
Result<std::vector<SampleFile>> list_samples(App& app);

// A JSON array of {id, title, description, handle}.
std::string samples_json(const std::vector<SampleFile>& samples);

}  // namespace veltro
