#include "files/handles.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "files/mime.hpp"
#include "paths/names.hpp"
#include "platform/platform.hpp"
#include "util/id.hpp"

namespace veltro {

namespace {

constexpr std::array<std::string_view, 6> kFileSourceNames = {"dialog",  "drop",   "library",
                                                              "project", "export", "sample"};

bool url_safe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_' || c == '~';
}

}  // namespace

std::string_view file_source_json(FileSource source) {
  return kFileSourceNames[static_cast<std::size_t>(source)];
}

std::optional<FileSource> file_source_from_json(std::string_view text) {
  for (std::size_t i = 0; i < kFileSourceNames.size(); ++i) {
    if (kFileSourceNames[i] == text) return static_cast<FileSource>(i);
  }
  return std::nullopt;
}

// --- Registry ----------------------------------------------------------------

void FileHandleRegistry::insert(std::string id, FileHandleEntry entry) {
  std::lock_guard lock(mutex_);
  order_.push_back(id);
  entries_.insert_or_assign(std::move(id), std::move(entry));
  while (order_.size() > kMaxFileHandles) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
}

std::optional<std::filesystem::path> FileHandleRegistry::lookup(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(std::string(id));
  if (found == entries_.end()) return std::nullopt;
  return found->second.path;
}

std::size_t FileHandleRegistry::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

Result<FileHandleInfo> register_file_handle(FileHandleRegistry& registry, const std::filesystem::path& path,
                                            FileSource source) {
  FileHandleInfo info;
  info.id = new_id();
  info.source = source;

#ifdef _WIN32
  struct _stat64 meta {};
  if (::_wstat64(path.c_str(), &meta) != 0) {
#else
  struct stat meta {};
  if (::stat(path.c_str(), &meta) != 0) {
#endif
    return fail(CoreError{IoError{IoOp::Read, path, OsError::last_errno()}});
  }
  info.size = static_cast<std::uint64_t>(meta.st_size);
  info.mime = detect_mime(path);
  if (is_previewable_mime(info.mime)) info.url = vxfile_url(info.id);
  info.name = file_name_text(path).value_or(std::string());
  info.display_path = display_path(path, platform::home_dir());

  // All file access is done; the lock covers only the insert.
  registry.insert(info.id, FileHandleEntry{path, source});
  return info;
}

std::optional<std::filesystem::path> lookup_file_handle(const FileHandleRegistry& registry,
                                                        std::string_view id) {
  return registry.lookup(id);
}

// --- URLs --------------------------------------------------------------------

std::string percent_encode_path(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t start = text.find_first_not_of('/');
  text = start == std::string_view::npos ? std::string_view() : text.substr(start);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (url_safe(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string vxfile_url(std::string_view id) {
  return platform::scheme_url_base("vxfile") + percent_encode_path(id);
}

// --- JSON --------------------------------------------------------------------

void write_file_handle_info(json::Writer& writer, const FileHandleInfo& info) {
  writer.begin_object();
  writer.member("id", info.id);
  writer.member("name", info.name);
  writer.member("displayPath", info.display_path);
  writer.member("size", info.size);
  writer.member("mime", info.mime);
  writer.key("url");
  if (info.url) {
    writer.string(*info.url);
  } else {
    writer.null();
  }
  writer.member("source", file_source_json(info.source));
  writer.end_object();
}

std::string file_handle_info_json(const FileHandleInfo& info) {
  json::Writer writer(json::Style::Compact);
  write_file_handle_info(writer, info);
  return writer.take();
}

nlohmann::json file_handle_info_to_value(const FileHandleInfo& info) {
  nlohmann::json value = nlohmann::json::object();
  value["id"] = info.id;
  value["name"] = info.name;
  value["displayPath"] = info.display_path;
  value["size"] = info.size;
  value["mime"] = info.mime;
  value["url"] = info.url ? nlohmann::json(*info.url) : nlohmann::json(nullptr);
  value["source"] = std::string(file_source_json(info.source));
  return value;
}

json::ReadResult<FileHandleInfo> read_file_handle_info(json::Reader& reader) {
  enum Field : std::size_t { Id, Name, DisplayPath, Size, Mime, Url, Source };
  json::Fields fields{"id", "name", "displayPath", "size", "mime", "url", "source"};
  FileHandleInfo info;
  auto members = json::read_members(
      reader, "struct FileHandleInfo", fields, [&](std::size_t index) -> json::ReadResult<void> {
        switch (index) {
          case Id:
          case Name:
          case DisplayPath:
          case Mime: {
            auto text = reader.read_string();
            if (!text) return json::read_fail(text.error());
            std::string& target = index == Id     ? info.id
                                  : index == Name ? info.name
                                  : index == Mime ? info.mime
                                                  : info.display_path;
            target = std::move(*text);
            return {};
          }
          case Size: {
            auto size = reader.read_u64();
            if (!size) return json::read_fail(size.error());
            info.size = *size;
            return {};
          }
          case Url: {
            auto is_null = reader.take_null();
            if (!is_null) return json::read_fail(is_null.error());
            if (*is_null) {
              info.url.reset();
              return {};
            }
            auto text = reader.read_string();
            if (!text) return json::read_fail(text.error());
            info.url = std::move(*text);
            return {};
          }
          default: {
            auto variant = reader.read_variant({"dialog", "drop", "library", "project", "export", "sample"});
            if (!variant) return json::read_fail(variant.error());
            info.source = static_cast<FileSource>(*variant);
            return {};
          }
        }
      });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require(reader, {Id, Name, DisplayPath, Size, Mime, Source}); !complete) {
    return json::read_fail(complete.error());
  }
  return info;
}

}  // namespace veltro
