#include "download/partial.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>

#include "core/temp_dir.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

constexpr std::string_view kUrl = "https://download.blender.org/x.zip";

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Sha256Bytes sha256_of(std::string_view bytes) {
  Sha256Bytes out{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

// A value nested far deeper than any stack would survive if it were walked
// recursively.
std::string deeply_nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(PartMeta, SidecarPathAppendsJsonToTheLastComponent) {
  EXPECT_EQ(part_meta_path("/d/x.zip.part"), std::filesystem::path("/d/x.zip.part.json"));
  EXPECT_EQ(part_meta_path("x.part"), std::filesystem::path("x.part.json"));
}

TEST(PartMeta, WritesCompactJsonWithEveryKey) {
  EXPECT_EQ(
      part_meta_to_json(PartMeta{std::string(kUrl), std::nullopt, "Mon", 1000}),
      R"({"url":"https://download.blender.org/x.zip","etag":null,"lastModified":"Mon","expectedSize":1000})");
  const PartMeta full{std::string(kUrl), "\"e\"", std::nullopt, 18446744073709551615u};
  EXPECT_EQ(parse_part_meta(part_meta_to_json(full)), full);
}

TEST(PartMeta, ReadingRules) {
  struct Case {
    std::string text;
    std::optional<PartMeta> meta;  // none: unreadable
  };
  const PartMeta plain{std::string(kUrl), std::nullopt, std::nullopt, 5};
  const std::vector<Case> cases = {
      {R"(  {"url":"https://download.blender.org/x.zip","expectedSize":5}  )", plain},
      {R"({"url":"https://download.blender.org/x.zip","etag":null,"lastModified":null,"expectedSize":5})",
       plain},
      {R"({"extra":{"a":[1,2]},"url":"https://download.blender.org/x.zip","expectedSize":5})", plain},
      {R"({"url":"https://download.blender.org/x.zip","etag":"t","expectedSize":5})",
       PartMeta{std::string(kUrl), "t", std::nullopt, 5}},
      {R"({"extra":)" + deeply_nested(200000) +
           R"(,"url":"https://download.blender.org/x.zip","expectedSize":5})",
       plain},
      {R"({"url":"https://download.blender.org/x.zip"})", std::nullopt},
      {R"({"expectedSize":5})", std::nullopt},
      {R"({"url":"https://download.blender.org/x.zip","expectedSize":"5"})", std::nullopt},
      {R"({"url":"https://download.blender.org/x.zip","expectedSize":-5})", std::nullopt},
      {R"({"url":"https://download.blender.org/x.zip","expectedSize":5.5})", std::nullopt},
      {R"({"url":"https://download.blender.org/x.zip","expectedSize":5,"expectedSize":5})", std::nullopt},
      {R"({"url":"https://download.blender.org/x.zip","expectedSize":5} x)", std::nullopt},
      {R"({"url":"https://download.blender.org/x.zip","etag":5,"expectedSize":5})", std::nullopt},
      {deeply_nested(200000), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto meta = parse_part_meta(c.text);
    if (c.meta) {
      ASSERT_TRUE(meta) << c.text.substr(0, 80) << ": " << meta.error().text();
      EXPECT_EQ(*meta, *c.meta);
    } else {
      EXPECT_FALSE(meta) << c.text.substr(0, 80);
    }
  }
}

class PartialFiles : public ::testing::Test {
 protected:
  void make_pair(std::size_t length, const std::string& sidecar) {
    write_bytes(part_, std::string(length, 'p'));
    write_bytes(part_meta_path(part_), sidecar);
  }
  static std::string sidecar(std::string_view url, std::uint64_t size) {
    return part_meta_to_json(PartMeta{std::string(url), "e", std::nullopt, size});
  }

  test::TempDir dir_;
  const std::filesystem::path part_ = dir_.path() / "x.zip.part";
};

TEST_F(PartialFiles, ReadPartMetaOffersOnlyAFittingShorterFile) {
  struct Case {
    const char* name;
    std::optional<std::size_t> length;   // none: no partial file
    std::optional<std::string> sidecar;  // none: no sidecar
    std::uint64_t offered;
  };
  const std::string good = sidecar(kUrl, 1000);
  const std::vector<Case> cases = {
      {"fits", 400, good, 400},
      {"extra key", 400, R"({"url":"https://download.blender.org/x.zip","expectedSize":1000,"note":"x"})",
       400},
      {"other url", 400, sidecar("https://download.blender.org/x.zip?", 1000), 0},
      {"url in other case", 400, sidecar("https://Download.blender.org/x.zip", 1000), 0},
      {"other size", 400, sidecar(kUrl, 999), 0},
      {"no expectedSize", 400, R"({"url":"https://download.blender.org/x.zip"})", 0},
      {"size as text", 400, R"({"url":"https://download.blender.org/x.zip","expectedSize":"1000"})", 0},
      {"complete", 1000, good, 0},
      {"longer", 1001, good, 0},
      {"no partial", std::nullopt, good, 0},
      {"no sidecar", 400, std::nullopt, 0},
      {"nested sidecar", 400, deeply_nested(100000), 0},
  };
  for (const auto& c : cases) {
    remove_partial(part_);
    if (c.length) write_bytes(part_, std::string(*c.length, 'p'));
    if (c.sidecar) write_bytes(part_meta_path(part_), *c.sidecar);
    EXPECT_EQ(read_part_meta(part_, kUrl, 1000), c.offered) << c.name;
  }
}

TEST_F(PartialFiles, RemovePartialDeletesBothAndToleratesNeither) {
  make_pair(3, sidecar(kUrl, 10));
  remove_partial(part_);
  EXPECT_FALSE(std::filesystem::exists(part_));
  EXPECT_FALSE(std::filesystem::exists(part_meta_path(part_)));
  remove_partial(part_);  // nothing there: no error either
}

class FinishDownload : public PartialFiles {
 protected:
  DownloadRequest request(std::string_view content) {
    DownloadRequest r;
    r.url = *parse_url(kUrl);
    r.part_path = part_;
    r.dest_path = dir_.path() / "x.zip";
    r.label = "blender";
    r.expected_size = content.size();
    r.expected_sha256 = sha256_of(content);
    return r;
  }
  CancellationToken token_;
};

TEST_F(FinishDownload, ReplacesAnExistingDestinationAndDropsTheSidecar) {
  make_pair(5, sidecar(kUrl, 5));
  write_bytes(dir_.path() / "x.zip", "older content");
  auto outcome = finish_download(request("ppppp"), token_);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, (DownloadOutcome{dir_.path() / "x.zip", 5, sha256_of("ppppp")}));
  EXPECT_EQ(*read_file(dir_.path() / "x.zip"), "ppppp");
  EXPECT_FALSE(std::filesystem::exists(part_));
  EXPECT_FALSE(std::filesystem::exists(part_meta_path(part_)));
}

TEST_F(FinishDownload, AMissingDestinationFolderFailsAtOnceAndKeepsThePair) {
  make_pair(5, sidecar(kUrl, 5));
  auto r = request("ppppp");
  r.dest_path = dir_.path() / "missing" / "x.zip";
  auto outcome = finish_download(r, token_);
  ASSERT_FALSE(outcome);
  const auto* io = std::get_if<IoError>(&outcome.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Rename);
  EXPECT_EQ(io->path, r.dest_path);
  EXPECT_EQ(io->source.kind, OsErrorKind::NotFound);
  EXPECT_TRUE(std::filesystem::exists(part_));
  EXPECT_TRUE(std::filesystem::exists(part_meta_path(part_)));
}

TEST_F(FinishDownload, ACancelledTokenKeepsThePair) {
  make_pair(5, sidecar(kUrl, 5));
  token_.cancel();
  auto outcome = finish_download(request("ppppp"), token_);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), DownloadError{Cancelled{}});
  EXPECT_TRUE(std::filesystem::exists(part_));
  EXPECT_TRUE(std::filesystem::exists(part_meta_path(part_)));
}

TEST_F(FinishDownload, AnUnreadablePartialIsAChecksumErrorWithTheIoCause) {
  auto outcome = finish_download(request("ppppp"), token_);
  ASSERT_FALSE(outcome);
  const auto* verify = std::get_if<VerifyError>(&outcome.error().v);
  ASSERT_NE(verify, nullptr);
  EXPECT_TRUE(std::holds_alternative<IoError>(verify->v));
}

}  // namespace
}  // namespace veltro
