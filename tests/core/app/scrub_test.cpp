/*
 * Checks that text loses the home folder, which becomes ~, and the user's names, which become
 * <benutzer>. Each test first builds a ScrubData from a home path, a profile display name and an
 * environment lookup, then runs scrub_text with it. The lookup reads a map given by the test, so
 * the names never come from the machine that runs it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/scrub.hpp"

namespace veltro {
namespace {

struct Case {
  const char* text;
  const char* scrubbed;
};

// The returned function owns the map, so it stays usable after this call ends. A name missing from
// the map gives nullopt, while one mapped to "" gives an empty string, which lets tests tell unset
// from set but empty.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

void expect_cases(const ScrubData& data, std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(scrub_text(data, c.text), c.scrubbed) << c.text;
}

TEST(Scrub, WindowsHomeInEveryFormBecomesTilde) {
  // ROVARU~1 is the short 8.3 form of the folder name: the blank is dropped, six letters are kept
  // and a number follows the tilde. Other numbers such as ~2 must match too.
  const ScrubData data = gather_scrub_data("C:\\Users\\Rova Rurir", "", env_of({{"USERNAME", "Zezi"}}));
  // Only the home itself is replaced. What follows keeps its own spelling, so an escaped %5C or a
  // doubled backslash after the tilde stays as it was.
  expect_cases(data, {
                         {"C:\\Users\\Rova Rurir\\AppData\\x.log", "~\\AppData\\x.log"},
                         {"C:/Users/Rova Rurir/AppData", "~/AppData"},
                         {R"("path": "C:\\Users\\Rova Rurir\\Documents")", R"("path": "~\\Documents")"},
                         {"c:\\users\\ROVA RURIR\\x", "~\\x"},
                         {"C:\\Users\\ROVARU~1\\AppData", "~\\AppData"},
                         {"C:/Users/ROVARU~2/AppData", "~/AppData"},
                         {R"(C:\\Users\\ROVARU~1\\x)", R"(~\\x)"},
                         {"file:///C:/Users/Rova%20Rurir/Bild.png", "file:///~/Bild.png"},
                         {"C:\\Users\\Rova%20Rurir\\x", "~\\x"},
                         {"q=C%3A%5CUsers%5CRova%20Rurir%5Cx", "q=~%5Cx"},
                         {"q=C%3A%2FUsers%2FRova%20Rurir", "q=~"},
                         {"\\\\?\\C:\\Users\\Rova Rurir\\x", "\\\\?\\~\\x"},
                         {"C:\\Users\\Public\\x", "C:\\Users\\Public\\x"},
                     });
}

TEST(Scrub, PosixHomeInEveryFormBecomesTilde) {
  const ScrubData data = gather_scrub_data("/home/jürgen", "", env_of({}));
  expect_cases(data, {
                         {"/home/jürgen/.config/x", "~/.config/x"},
                         {"/HOME/jürgen/x", "~/x"},
                         {"file:///home/j%C3%BCrgen/x", "file://~/x"},
                         {"?p=%2Fhome%2Fj%C3%BCrgen%2Fx", "?p=~%2Fx"},
                         {R"({"p":"\/home\/jürgen\/x"})", R"({"p":"~\/x"})"},
                         {R"({"p":"/home/j\u00fcrgen/x"})", R"({"p":"~/x"})"},
                         {"/home/jürgen/", "~/"},
                         {"/home/other/x", "/home/other/x"},
                     });
}

TEST(Scrub, HomeTooShortToScrubIsLeftAlone) {
  // A bare root is a prefix of nearly every path. With "/" as the home, /usr/bin would turn into
  // ~usr/bin.
  for (const char* home : {"/", "C:\\", "\\\\?\\C:\\"}) {
    const ScrubData data = gather_scrub_data(home, "", env_of({}));
    EXPECT_EQ(scrub_text(data, "C:\\Windows /usr/bin"), "C:\\Windows /usr/bin") << home;
  }
}

TEST(Scrub, UserNamesAreReplacedOnlyAsWholeWords) {
  // Letters and digits next to a name make it part of a longer word, and é and ß count as letters;
  // an underscore or a full stop ends the word. The three-letter bob is too short to be replaced,
  // and the empty LOGNAME must match nothing.
  const ScrubData data =
      gather_scrub_data("/srv/x", "", env_of({{"USERNAME", "Zezi"}, {"USER", "bob"}, {"LOGNAME", ""}}));
  expect_cases(data, {
                         {"Benutzer Zezi angemeldet", "Benutzer <benutzer> angemeldet"},
                         {"zezi.", "<benutzer>."},
                         {"(ZEZI)", "(<benutzer>)"},
                         {"Zezi_neu", "<benutzer>_neu"},
                         {"Annamaria Zezihaus", "Annamaria Zezihaus"},
                         {"Zezi1 1Zezi", "Zezi1 1Zezi"},
                         {"éZezi Zeziß", "éZezi Zeziß"},
                         {"bob sagt hallo", "bob sagt hallo"},
                     });
}

TEST(Scrub, LastPartOfTheHomeCountsAsAName) {
  // The slash at the end must not make the last part empty. The path is replaced as a whole,
  // giving ~/x and not /home/<benutzer>/x.
  const ScrubData data = gather_scrub_data("/home/zezi/", "", env_of({}));
  EXPECT_EQ(scrub_text(data, "Nutzer zezi, Ordner /home/zezi/x"), "Nutzer <benutzer>, Ordner ~/x");
}

TEST(Scrub, ProfileDisplayNameAndItsWordsAreReplaced) {
  // The blanks around the name are trimmed. The full name gives one placeholder, not one for each
  // word, also when %20 or + stands for the blank.
  const ScrubData data = gather_scrub_data("/home/u1", "  Rova Rurir ", env_of({}));
  expect_cases(data, {
                         {R"("displayName": "Rova Rurir")", R"("displayName": "<benutzer>")"},
                         {"Rurir hat gedruckt", "<benutzer> hat gedruckt"},
                         {"von rova", "von <benutzer>"},
                         {"name=Rova%20Rurir&x", "name=<benutzer>&x"},
                         {"name=Rova+Rurir", "name=<benutzer>"},
                         {"Rovaleta", "Rovaleta"},
                     });
  // Max and Li are too short to be replaced alone, but the full name they form still is.
  const ScrubData short_words = gather_scrub_data("/home/u1", "Max Li", env_of({}));
  EXPECT_EQ(scrub_text(short_words, "Max Li / Max / Li"), "<benutzer> / Max / Li");
  const ScrubData accented = gather_scrub_data("/home/u1", "Jörg", env_of({}));
  EXPECT_EQ(scrub_text(accented, "Jörg J\\u00f6rg J%C3%B6rg"), "<benutzer> <benutzer> <benutzer>");
}

TEST(Scrub, AReplacementIsNeverMatchedAgain) {
  // The name is also the word inside the placeholder. A second pass over the finished text would
  // turn <benutzer> into <<benutzer>>.
  const ScrubData data = gather_scrub_data("/home/benutzer", "Rova Rurir", env_of({{"USER", "benutzer"}}));
  EXPECT_EQ(scrub_text(data, "Rova Rurir, benutzer in /home/benutzer"), "<benutzer>, <benutzer> in ~");
}

TEST(Scrub, EnvironmentNamesAreTakenInOrderWhenSet) {
  // The map sorts its keys, with LOGNAME first, so getting "a" before "c" shows that the order
  // comes from gather_scrub_data. The empty USER is skipped, and the home's last part "h" is not
  // in user_names.
  const ScrubData data = gather_scrub_data("/h", "", env_of({{"LOGNAME", "c"}, {"USERNAME", "a"}, {"USER", ""}}));
  EXPECT_EQ(data.user_names, (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace veltro
