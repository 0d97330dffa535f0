/*
 * Converts AppError values to JSON text, to a value tree and back without code for single kinds.
 * Each kind's static `fields` function hands its names and members to a callable: WriteField and
 * TreeField emit them, and read_fields uses the same walk to learn the names and then fill the
 * members. Reading runs over the object twice, first to find the kind and then to read the fields
 * that kind defines. The variant's order ties it together, since the kind names and the table of
 * constructors are both generated from it.
 */
#include "error/app_error.hpp"

#include <type_traits>
#include <utility>

#include "util/id.hpp"

namespace veltro {

namespace {

// Tells read_fields which members may be absent: std::optional ones may, others must be present.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Built on first use, once per enum type, and then shared by reference. read_into casts a position
// in this list to E, so the table's order has to match the enumerator values.
template <class E>
const std::vector<std::string_view>& enum_values() {
  static const std::vector<std::string_view> values(EnumTable<E>::json.begin(), EnumTable<E>::json.end());
  return values;
}

// Overload resolution on the member's type picks the JSON form. A field of a new type needs an
// overload here, in TreeField and in read_into. The writer is held by reference and must outlive
// the functor.
struct WriteField {
  json::Writer& w;
  void operator()(std::string_view name, const std::string& v) const { w.key(name).string(v); }
  void operator()(std::string_view name, const std::optional<std::string>& v) const {
    // The key is written in both cases, so an empty optional shows as null and does not vanish
    // from the object.
    w.key(name);
    if (v) {
      w.string(*v);
    } else {
      w.null();
    }
  }
  void operator()(std::string_view name, bool v) const { w.key(name).boolean(v); }
  void operator()(std::string_view name, std::uint64_t v) const { w.key(name).number(v); }
  void operator()(std::string_view name, std::uint32_t v) const { w.key(name).number(v); }
  void operator()(std::string_view name, std::uint16_t v) const { w.key(name).number(v); }
  void operator()(std::string_view name, const std::vector<std::string>& v) const {
    w.key(name).begin_array();
    for (const auto& s : v) w.string(s);
    w.end_array();
  }
  // The constraint keeps this template to enums, so a class type without an overload of its own
  // fails to compile.
  template <class E>
    requires std::is_enum_v<E>
  void operator()(std::string_view name, E v) const {
    w.key(name).string(json_name(v));
  }
};

// The same walk as WriteField, but storing into an object of the tree. The order of the calls does
// not matter here, as the members are assigned by key.
struct TreeField {
  nlohmann::json& obj;
  void operator()(std::string_view name, const std::string& v) const { obj[std::string(name)] = v; }
  void operator()(std::string_view name, const std::optional<std::string>& v) const {
    // Both arms are wrapped because the conditional operator needs a common type.
    obj[std::string(name)] = v ? nlohmann::json(*v) : nlohmann::json(nullptr);
  }
  void operator()(std::string_view name, bool v) const { obj[std::string(name)] = v; }
  void operator()(std::string_view name, std::uint64_t v) const { obj[std::string(name)] = v; }
  void operator()(std::string_view name, std::uint32_t v) const {
    obj[std::string(name)] = static_cast<std::uint64_t>(v);
  }
  void operator()(std::string_view name, std::uint16_t v) const {
    obj[std::string(name)] = static_cast<std::uint64_t>(v);
  }
  void operator()(std::string_view name, const std::vector<std::string>& v) const {
    auto arr = nlohmann::json::array();
    for (const auto& s : v) arr.push_back(s);
    obj[std::string(name)] = std::move(arr);
  }
  template <class E>
    requires std::is_enum_v<E>
  void operator()(std::string_view name, E v) const {
    obj[std::string(name)] = std::string(json_name(v));
  }
};

// One overload per member type. The scalar and string forms assign `out` after a successful read,
// so a failure leaves it as it was.
json::ReadResult<void> read_into(json::Reader& r, std::string& out) {
  auto v = r.read_string();
  if (!v) return json::read_fail(v.error());
  out = std::move(*v);
  return {};
}

// Handles a member that is present, as null or as text. An absent one never gets here and keeps
// its default.
json::ReadResult<void> read_into(json::Reader& r, std::optional<std::string>& out) {
  auto null = r.take_null();
  if (!null) return json::read_fail(null.error());
  if (*null) {
    out.reset();
    return {};
  }
  auto v = r.read_string();
  if (!v) return json::read_fail(v.error());
  out = std::move(*v);
  return {};
}

json::ReadResult<void> read_into(json::Reader& r, bool& out) {
  auto v = r.read_bool();
  if (!v) return json::read_fail(v.error());
  out = *v;
  return {};
}

json::ReadResult<void> read_into(json::Reader& r, std::uint64_t& out) {
  auto v = r.read_u64();
  if (!v) return json::read_fail(v.error());
  out = *v;
  return {};
}

json::ReadResult<void> read_into(json::Reader& r, std::uint32_t& out) {
  auto v = r.read_u32();
  if (!v) return json::read_fail(v.error());
  out = *v;
  return {};
}

json::ReadResult<void> read_into(json::Reader& r, std::uint16_t& out) {
  auto v = r.read_u16();
  if (!v) return json::read_fail(v.error());
  out = *v;
  return {};
}

// The old content is cleared once the array has been opened. If a later element fails, `out` keeps
// the elements read so far; read_app_error then drops the whole object.
json::ReadResult<void> read_into(json::Reader& r, std::vector<std::string>& out) {
  if (auto b = r.begin_array(); !b) return b;
  out.clear();
  while (true) {
    auto more = r.has_next();
    if (!more) return json::read_fail(more.error());
    if (!*more) return {};
    auto s = r.read_string();
    if (!s) return json::read_fail(s.error());
    out.push_back(std::move(*s));
  }
}

template <class E>
  requires std::is_enum_v<E>
json::ReadResult<void> read_into(json::Reader& r, E& out) {
  auto index = r.read_variant(enum_values<E>());
  if (!index) return json::read_fail(index.error());
  out = static_cast<E>(*index);
  return {};
}

// Expands the index pack into a table with one function per alternative and calls the one at
// `index`. Position 4, for example, gives a Busy with its default reason and no job id. There is
// no range check, so the index must come from the list of kind names, which has the same order and
// length.
template <std::size_t... I>
AppError::Variant make_kind(std::size_t index, std::index_sequence<I...>) {
  using Maker = AppError::Variant (*)();
  // Built from a value: the alternatives' default constructors are not usable
  // from inside the variant (their member initialisers belong to AppError).
  static constexpr Maker makers[] = {
      []() { return AppError::Variant(std::variant_alternative_t<I, AppError::Variant>{}); }...};
  return makers[index]();
}

template <std::size_t... I>
std::vector<std::string_view> kind_names(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, AppError::Variant>::kind...};
}

// Reads the fields of one kind from the object at the reader's position. The
// "kind" member has been checked already and is skipped here.
template <class T>
json::ReadResult<void> read_fields(json::Reader& r, T& target) {
  // Slot 0 is taken by "kind", so the real fields count from 1. The three vectors run in parallel
  // by this index.
  std::vector<std::string_view> names{"kind"};
  std::vector<bool> required{false};
  // This first walk collects names and whether they are required; no member value is touched.
  T::fields(target, [&](std::string_view name, auto& member) {
    names.push_back(name);
    required.push_back(!IsOptional<std::decay_t<decltype(member)>>::value);
  });
  std::vector<bool> seen(names.size(), false);

  if (auto b = r.begin_object("internally tagged enum AppError"); !b) return b;
  while (true) {
    auto key = r.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    std::size_t index = 0;
    while (index < names.size() && names[index] != **key) ++index;
    // Unknown keys and "kind" itself are passed over. The value must be skipped too, or the next
    // key read would start in the middle of the member.
    if (index == names.size() || index == 0) {
      if (auto s = r.skip_value(); !s) return s;
      continue;
    }
    // Checked before the value is read, so a repeated key cannot overwrite the first one.
    if (seen[index]) return json::read_fail(r.duplicate_field(names[index]));
    seen[index] = true;
    // The members have different types and cannot be indexed, so the walk is repeated and calls
    // are counted until the wanted one. For DiskFull, "availableBytes" has index 3, and the third
    // call reads into that member.
    std::size_t field = 0;
    json::ReadResult<void> result;
    T::fields(target, [&](std::string_view, auto& member) {
      if (++field == index) result = read_into(r, member);
    });
    if (!result) return result;
  }
  // Starts at 1 because "kind" was checked by the caller. A Busy without "jobId" passes, one
  // without "reason" fails.
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (!seen[i] && required[i]) return json::read_fail(r.missing_field(names[i]));
  }
  return {};
}

}  // namespace

const std::vector<std::string_view>& app_error_kinds() {
  static const std::vector<std::string_view> kinds = kind_names(std::make_index_sequence<kAppErrorKindCount>{});
  return kinds;
}

std::string_view AppError::kind() const {
  return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::kind; }, v);
}

// The tag goes first, then the live alternative's fields. A kind without fields yields just the
// tag, in compact form {"kind":"cancelled"}.
void write_app_error(json::Writer& writer, const AppError& error) {
  writer.begin_object();
  writer.key("kind").string(error.kind());
  std::visit([&](const auto& e) { std::decay_t<decltype(e)>::fields(e, WriteField{writer}); }, error.v);
  writer.end_object();
}

std::string serialize_app_error(const AppError& error) {
  json::Writer writer(json::Style::Compact);
  write_app_error(writer, error);
  return writer.take();
}

std::string app_error_pretty(const AppError& error) {
  json::Writer writer(json::Style::Pretty);
  write_app_error(writer, error);
  return writer.take();
}

nlohmann::json app_error_to_value(const AppError& error) {
  nlohmann::json obj = nlohmann::json::object();
  obj["kind"] = std::string(error.kind());
  std::visit([&](const auto& e) { std::decay_t<decltype(e)>::fields(e, TreeField{obj}); }, error.v);
  return obj;
}

std::string app_error_text(const AppError& error) { return serialize_app_error(error); }

json::ReadResult<AppError> read_app_error(json::Reader& reader) {
  // Marked before the object is opened, because read_fields opens it again itself.
  const auto start = reader.mark();

  // First pass: the tag may stand anywhere among the members.
  if (auto b = reader.begin_object("internally tagged enum AppError"); !b) return json::read_fail(b.error());
  std::optional<std::size_t> kind_index;
  while (true) {
    auto key = reader.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    if (**key == "kind") {
      // A second "kind" is refused here, since read_fields skips that key without counting it.
      if (kind_index) return json::read_fail(reader.duplicate_field("kind"));
      auto index = reader.read_variant(app_error_kinds());
      if (!index) return json::read_fail(index.error());
      kind_index = *index;
    } else if (auto s = reader.skip_value(); !s) {
      return json::read_fail(s.error());
    }
  }
  if (!kind_index) return json::read_fail(reader.missing_field("kind"));
  // The place just after the object, where the caller's reading must go on.
  const auto end = reader.mark();

  // Second pass: the fields of that kind.
  reader.reset(start);
  AppError error{make_kind(*kind_index, std::make_index_sequence<kAppErrorKindCount>{})};
  auto fields = std::visit([&](auto& e) { return read_fields(reader, e); }, error.v);
  if (!fields) return json::read_fail(fields.error());
  reader.reset(end);
  return error;
}

// Two kinds of "nothing" are kept apart: null is a success holding an empty optional, while a
// malformed error object is a failure.
json::ReadResult<std::optional<AppError>> read_optional_app_error(json::Reader& reader) {
  auto null = reader.take_null();
  if (!null) return json::read_fail(null.error());
  if (*null) return std::optional<AppError>{};
  auto error = read_app_error(reader);
  if (!error) return json::read_fail(error.error());
  return std::optional<AppError>(std::move(*error));
}

json::ReadResult<AppError> deserialize_app_error(std::string_view text) {
  return json::read_document(text, [](json::Reader& r) { return read_app_error(r); });
}

// Each call asks for a new id, so two errors with the same message compare unequal when their ids
// differ.
AppError new_internal_error(std::string message) {
  return AppError{AppError::Internal{std::move(message), new_id()}};
}

}  // namespace veltro
