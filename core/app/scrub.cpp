/*
 * Replaces the home folder and the user's names in a text with the two fixed markers.
 * gather_scrub_data collects the raw values, home_forms and name_forms expand them into the
 * spellings a log, URL or JSON text may hold, and scrub_text passes both lists to replace_forms,
 * homes before names. The lists must arrive there longest first and without empty entries. Nothing
 * is cached: each scrub_text call builds the forms again.
 */
#include "app/scrub.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <system_error>

#include "util/text.hpp"
#include "util/unicode.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

// A home that trims down to "C:" has two bytes and gives no form; it would match in nearly every
// path.
constexpr std::size_t kMinFormBytes = 3;
// Counted in characters, not bytes: "Jörg" has four and stays, "van" has three and is dropped
// because it would hit ordinary words.
constexpr std::size_t kMinNameChars = 4;

std::string replaced(std::string_view text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Every byte outside the unreserved set as %XX, except those in `keep`.
std::string percent_encoded(std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // With "/:" kept, "C:/a b" gives "C:/a%20b"; with nothing kept it gives "C%3A%2Fa%20b".
    if (unreserved(c) || keep.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

// Decodes the code point that starts at `i`; `length` gets its byte count.
// Nothing for a byte that starts no valid sequence.
std::optional<char32_t> decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t n = 0;
  char32_t cp = 0;
  if ((b0 & 0xe0) == 0xc0) {
    n = 2;
    cp = b0 & 0x1f;
  } else if ((b0 & 0xf0) == 0xe0) {
    n = 3;
    cp = b0 & 0x0f;
  } else if ((b0 & 0xf8) == 0xf0) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text counts as invalid, so the loop below never reads
  // past it.
  if (i + n > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xc0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: for C3 BC, 3 shifted by six is 192, plus 0x3C gives
    // 252, U+00FC.
    cp = (cp << 6) | (b & 0x3f);
  }
  length = n;
  return cp;
}

// Non-ASCII characters as \uXXXX (pairs above U+FFFF), as JSON writers that
// keep to ASCII write them.
std::string json_ascii_escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto unit = [](std::string& out, std::uint32_t u) {
    // The digits are lower-case, yet upper-case escapes are found too, since the matching ignores
    // ASCII case.
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0x0f];
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto cp = decode_at(text, i, length);
    // ASCII and invalid bytes pass through one at a time. Backslashes are not escaped here, so a
    // caller that needs them doubled must do that first.
    if (!cp || *cp < 0x80) {
      out += text[i];
      i += 1;
      continue;
    }
    if (*cp > 0xffff) {
      // U+1F600 leaves 0xF600, which splits into d83d and de00.
      const std::uint32_t v = *cp - 0x10000;
      unit(out, 0xd800 + (v >> 10));
      unit(out, 0xdc00 + (v & 0x3ff));
    } else {
      unit(out, *cp);
    }
    i += length;
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++count;
  }
  return count;
}

std::string_view trim_trailing_separators(std::string_view text) {
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.remove_suffix(1);
  return text;
}

void add_distinct(std::vector<std::string>& list, std::string value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

// Longest first; equal lengths keep their order.
void sort_longest_first(std::vector<std::string>& forms) {
  std::stable_sort(forms.begin(), forms.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

// Adds the spellings of one home folder. Both separator styles are built whatever the platform,
// and the later forms derive from `back` and `slash`, so those two come first.
void add_home_forms(std::vector<std::string>& forms, const std::string& home) {
  std::string_view trimmed = home;
  // Drops the four characters of the Windows long-path prefix, so the plain spelling is found as
  // well.
  if (trimmed.starts_with("\\\\?\\")) trimmed.remove_prefix(4);
  trimmed = trim_trailing_separators(trimmed);
  if (trimmed.size() < kMinFormBytes) return;
  const std::string back = replaced(trimmed, '/', "\\");
  const std::string slash = replaced(trimmed, '\\', "/");
  const std::string doubled = replaced(back, '\\', "\\\\");
  // Given with a trailing separator, the folder as written would take the
  // separator with it ("/home/a/x" would become "~x"): keep it outside.
  add_distinct(forms, std::string(trim_trailing_separators(home)));
  add_distinct(forms, back);
  add_distinct(forms, slash);
  add_distinct(forms, doubled);
  add_distinct(forms, replaced(slash, ' ', "%20"));
  add_distinct(forms, replaced(back, ' ', "%20"));
  // Windows may also show the last folder by its 8.3 short name: "C:\Users\Test User" can appear
  // as "C:\Users\TESTUS~1". The real alias is not looked up; the likely ones are built from up to
  // six letters, digits or underscores.
  if (const std::size_t cut = back.rfind('\\'); cut != std::string::npos) {
    const std::string parent = back.substr(0, cut);
    const std::string last = back.substr(cut + 1);
    std::string stem;
    for (const char c : last) {
      const auto u = static_cast<unsigned char>(c);
      if (stem.size() < 6 && u < 0x80 && (std::isalnum(u) != 0 || c == '_')) stem += static_cast<char>(std::toupper(u));
    }
    // A name of at most eight bytes without a blank gets no alias forms.
    if (!stem.empty() && (last.size() > 8 || last.find(' ') != std::string::npos)) {
      for (int m = 1; m <= 4; ++m) {
        const std::string short_name = parent + "\\" + stem + "~" + std::to_string(m);
        add_distinct(forms, replaced(short_name, '\\', "/"));
        add_distinct(forms, replaced(short_name, '\\', "\\\\"));
        add_distinct(forms, short_name);
      }
    }
  }
  // Further spellings: in a URL (path or query value), with JSON's escaped
  // slash, and with non-ASCII letters escaped the way ASCII-only JSON has them.
  add_distinct(forms, percent_encoded(slash, "/:"));
  add_distinct(forms, percent_encoded(slash, ""));
  add_distinct(forms, percent_encoded(back, ""));
  add_distinct(forms, replaced(slash, '/', "\\/"));
  add_distinct(forms, json_ascii_escaped(slash));
  add_distinct(forms, json_ascii_escaped(doubled));
}

bool starts_with_icase(std::string_view text, std::size_t at, std::string_view needle) {
  // `at` must not exceed the text's size, or the unsigned subtraction wraps round.
  if (text.size() - at < needle.size()) return false;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    if (ascii_lower(text[at + k]) != ascii_lower(needle[k])) return false;
  }
  return true;
}

// Steps back over at most three continuation bytes to the start of the preceding character. It
// must end exactly at `at`; undecodable bytes count as no letter.
bool alnum_before(std::string_view text, std::size_t at) {
  if (at == 0) return false;
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
  std::size_t length = 1;
  const auto cp = decode_at(text, start, length);
  return cp && start + length == at && is_unicode_alnum(*cp);
}

bool alnum_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  std::size_t length = 1;
  const auto cp = decode_at(text, at, length);
  return cp && is_unicode_alnum(*cp);
}

// One pass from the start: at each place the first (longest) form that
// matches is replaced and the scan goes on after it, so a replacement is
// never matched again.
std::string replace_forms(std::string_view text, const std::vector<std::string>& forms, std::string_view with,
                          bool whole_words) {
  if (forms.empty()) return std::string(text);
  bool first[256] = {};
  // Marks the lower-cased first byte of each form, so most positions are passed without comparing
  // any form. front() needs non-empty forms, which the length filters in home_forms and name_forms
  // ensure.
  for (const auto& form : forms) first[static_cast<unsigned char>(ascii_lower(form.front()))] = true;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (first[static_cast<unsigned char>(ascii_lower(text[i]))]) {
      const std::string* hit = nullptr;
      for (const auto& form : forms) {
        if (!starts_with_icase(text, i, form)) continue;
        // Keeps the name "anna" from being cut out of "annahme". A form refused here does not end
        // the search; a shorter one may still fit.
        if (whole_words && (alnum_before(text, i) || alnum_at(text, i + form.size()))) continue;
        hit = &form;
        break;
      }
      if (hit != nullptr) {
        out += with;
        // ASCII case folding keeps the byte count, so the form's size is also the length matched
        // in the text.
        i += hit->size();
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

}  // namespace

ScrubData gather_scrub_data(const fs::path& home, std::string_view display_name, const EnvLookup& env) {
  ScrubData data;
  const std::string home_text = path_text(home);
  data.homes.push_back(home_text);
  std::error_code ec;
  // A relative home would be resolved against the current directory, so only an absolute one is.
  // The resolved path matters when the home is reached through a link, as texts may hold either
  // spelling.
  if (home.is_absolute()) {
    const fs::path resolved = fs::weakly_canonical(home, ec);
    if (!ec && path_text(resolved) != home_text) data.homes.push_back(path_text(resolved));
  }
  for (const char* name : {"USERNAME", "USER", "LOGNAME"}) {
    auto value = env ? env(name) : std::nullopt;
    if (value && !value->empty()) data.user_names.push_back(std::move(*value));
  }
  const std::string_view name = trim_unicode_space(display_name);
  if (!name.empty()) {
    data.profile_names.emplace_back(name);
    std::size_t start = 0;
    while (start < name.size()) {
      const std::size_t end = std::min(name.find_first_of(" \t", start), name.size());
      // "Test User" adds "Test" and "User" beside the full name. Empty pieces between double
      // blanks are skipped, and a single-word name is not added twice.
      if (end > start && end - start < name.size()) data.profile_names.emplace_back(name.substr(start, end - start));
      start = end + 1;
    }
  }
  return data;
}

std::vector<std::string> home_forms(const ScrubData& data) {
  std::vector<std::string> forms;
  for (const auto& home : data.homes) add_home_forms(forms, home);
  std::erase_if(forms, [](const std::string& form) { return form.size() < kMinFormBytes; });
  sort_longest_first(forms);
  return forms;
}

std::vector<std::string> name_forms(const ScrubData& data) {
  std::vector<std::string> candidates = data.user_names;
  for (const auto& home : data.homes) {
    // The home's last folder is often the account name, so "/home/tester" yields "tester" even
    // when no user variable is set.
    const std::string_view trimmed = trim_trailing_separators(home);
    const std::size_t cut = trimmed.find_last_of("\\/");
    candidates.emplace_back(cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1));
  }
  candidates.insert(candidates.end(), data.profile_names.begin(), data.profile_names.end());
  std::erase_if(candidates, [](const std::string& name) {
    return char_count(name) < kMinNameChars || name.find_first_of("\\/") != std::string::npos;
  });
  sort_longest_first(candidates);
  std::vector<std::string> forms;
  for (const auto& name : candidates) {
    add_distinct(forms, name);
    add_distinct(forms, percent_encoded(name, ""));
    add_distinct(forms, replaced(name, ' ', "+"));
    add_distinct(forms, json_ascii_escaped(name));
  }
  // Sorted again because encoding changes lengths: "Jörg" has five bytes, "J%C3%B6rg" nine.
  sort_longest_first(forms);
  return forms;
}

std::string scrub_text(const ScrubData& data, std::string_view text) {
  // Homes go first: with "tester" already replaced, "/home/tester" would no longer match as a
  // folder. Only names need word boundaries.
  const std::string homeless = replace_forms(text, home_forms(data), kScrubbedHome, false);
  return replace_forms(homeless, name_forms(data), kScrubbedName, true);
}

}  // namespace veltro
