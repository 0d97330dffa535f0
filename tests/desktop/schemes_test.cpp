/*
 * Sends requests through serve_scheme_request to an App opened on a temporary folder and compares
 * status, headers and body. The fixture lays out the assets tree, and its register_file turns a
 * path into the id that the file scheme is asked for. Thumbnail tests place a library built by
 * hand in app_->library.open before they ask. Several tests change or delete files between
 * requests, so the order of their steps matters. The URI parsing and the file readers below are
 * also tested directly, without an App.
 */
#include "schemes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../core/printcheck/image_writers.hpp"
#include "../core/temp_dir.hpp"
#include "test_app.hpp"
#include "app/app.hpp"
#include "files/handles.hpp"
#include "library/preview.hpp"
#include "library/state.hpp"
#include "printcheck/meta.hpp"

namespace veltro::desktop {
namespace {

namespace fs = std::filesystem;

// The signature alone makes this a PNG by content; "ab" is no valid chunk, so it serves where
// bytes are passed on but not where a picture must be decoded.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "ab";  // 10 bytes
// The length is given because the header ends in a NUL; without it the string would stop after
// "II*".
const std::string kTiff = std::string("II*\0", 4) + "tiffdata";
const std::string kPdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";

// Creates the parent folders first, since ofstream makes none and would fail without a word.
// Binary mode keeps the \r\n inside the PNG signature as it is.
void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test its own App and assets tree. The files are chosen in groups: some are served,
// others differ from them in just one point, such as the folder, the extension or where a link
// leads.
class SchemeServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto base = dir_.path();
    AppOpenParams p = test::test_app_params(base);
    p.assets_dir = base / "assets";
    app_ = test::open_test_app(std::move(p));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use app_ without
    // checking it again.
    ASSERT_NE(app_, nullptr);

    // Read back from the app because p has been moved from.
    const fs::path assets = app_->assets_dir;
    write(assets / "shared/brand/logo.svg", "<svg/>");
    write(assets / "shared/brand/BIG.PNG", kPng);
    write(assets / "shared/ten.png", kPng);
    write(assets / "shared/fonts/display.woff2", "wOF2....");
    // This file, ".png" and "notes.txt" lie in a served folder but are refused for their names. To
    // std::filesystem, ".png" is a name without an extension.
    write(assets / "shared/anim.gif", "GIF89a");
    write(assets / "shared/.png", kPng);
    write(assets / "shared/notes.txt", "text");
    write(assets / "samples/Bild neu.png", kPng);
    write(assets / "other/x.png", kPng);
    fs::create_directories(assets / "projects/demo");
    write(base / "outside/secret.png", kPng);
    // The two links differ only in their target: this one leaves the assets folder and gives 404,
    // the next stays inside and gives 200.
    fs::create_symlink(base / "outside/secret.png", assets / "shared/link.png");
    fs::create_symlink(assets / "shared/ten.png", assets / "shared/inside-link.png");
  }

  // Sends no request headers, so the answer carries the fallback origin kAppOriginHttp, which is
  // also the default in expect_not_found.
  SchemeResponse get(std::string_view scheme, std::string uri, std::string method = "GET") {
    return serve_scheme_request(*app_, scheme, SchemeRequest{std::move(method), std::move(uri), {}});
  }

  // Uses EXPECT because ASSERT needs a function returning void. On failure the empty id lets the
  // test go on to its next checks.
  std::string register_file(const fs::path& path) {
    auto info = register_file_handle(app_->file_handles, path, FileSource::Dialog);
    EXPECT_TRUE(info) << path;
    return info ? info->id : std::string();
  }

  // Declared before app_, so the fixture lets go of the app first, while its folder still exists.
  test::TempDir dir_;
  std::shared_ptr<App> app_;
};

// Compares the complete header list, so an extra header fails too and refusals for different
// reasons look alike. Thumbnail failures carry additional headers and are therefore checked one by
// one instead.
void expect_not_found(const SchemeResponse& r, std::string_view origin = kAppOriginHttp) {
  EXPECT_EQ(r.status, 404);
  const HeaderList expected = {
      {"X-Content-Type-Options", "nosniff"},
      {"Access-Control-Allow-Origin", std::string(origin)},
      {"Vary", "Origin"},
      {"Cross-Origin-Resource-Policy", "cross-origin"},
      {"Content-Type", "text/plain; charset=utf-8"},
      {"Cache-Control", "no-store"},
  };
  EXPECT_EQ(r.headers, expected);
  EXPECT_TRUE(r.body.empty());
}

struct AssetCase {
  std::string_view uri;
  int status;
  std::string_view mime;  // for 200
};

TEST_F(SchemeServer, AssetPathsAreAdmittedOnlyInsideTheShippedFolders) {
  // Checks work on the decoded path: "%2Esvg" counts as the extension, and a broken escape refuses
  // the whole request. Folder names keep their case while extensions do not, so "BIG.PNG" is
  // served and "/Shared" is not. Leading slashes collapse, but an empty segment inside the path is
  // refused even though shared/ten.png exists.
  const AssetCase cases[] = {
      {"vxasset://localhost/shared/brand/logo.svg", 200, "image/svg+xml"},
      {"http://vxasset.localhost/shared/brand/logo.svg?v=2", 200, "image/svg+xml"},
      {"/shared/brand/logo%2Esvg", 200, "image/svg+xml"},
      {"//shared/brand/logo.svg#top", 200, "image/svg+xml"},
      {"/shared/brand/BIG.PNG", 200, "image/png"},
      {"/shared/fonts/display.woff2", 200, "font/woff2"},
      {"/samples/Bild%20neu.png", 200, "image/png"},
      {"/shared/inside-link.png", 200, "image/png"},
      {"/Shared/brand/logo.svg", 404, ""},
      {"/brand/logo.svg", 404, ""},
      {"/other/x.png", 404, ""},
      {"/shared/../projects/x.png", 404, ""},
      {"/shared/%2E%2E/ten.png", 404, ""},
      {"/shared//ten.png", 404, ""},
      {"/shared/brand/logo.svg%", 404, ""},
      {"/shared/brand/logo.svg%4", 404, ""},
      {"/shared/%zz.png", 404, ""},
      {"/shared/%C3.png", 404, ""},
      {"/projects/demo", 404, ""},
      {"/shared/anim.gif", 404, ""},
      {"/shared/.png", 404, ""},
      {"/shared/notes.txt", 404, ""},
      {"/shared/missing.png", 404, ""},
      {"/shared/link.png", 404, ""},  // a link leading out of the assets folder
      {"/", 404, ""},
      {"vxasset://localhost", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri));
    auto r = get(kAssetScheme, std::string(c.uri));
    if (c.status == 404) {
      expect_not_found(r);
      continue;
    }
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), c.mime);
    EXPECT_EQ(r.header("Cache-Control"), "max-age=86400");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_FALSE(r.body.empty());
  }
}

TEST_F(SchemeServer, HeadSendsTheHeadersOfGetWithoutBodyAndOtherMethodsGet404) {
  auto head = get(kAssetScheme, "/shared/ten.png", "HEAD");
  EXPECT_EQ(head.status, 200);
  // The file holds the ten bytes of kPng; HEAD reports that length although its own body is empty.
  const HeaderList expected = {
      {"X-Content-Type-Options", "nosniff"},
      {"Access-Control-Allow-Origin", std::string(kAppOriginHttp)},
      {"Vary", "Origin"},
      {"Cross-Origin-Resource-Policy", "cross-origin"},
      {"Content-Type", "image/png"},
      {"Content-Length", "10"},
      {"Cache-Control", "max-age=86400"},
  };
  EXPECT_EQ(head.headers, expected);
  EXPECT_TRUE(head.body.empty());

  auto got = get(kAssetScheme, "/shared/ten.png");
  EXPECT_EQ(got.headers, expected);
  EXPECT_EQ(got.body, kPng);

  // Methods are matched exactly, so lower-case "get" is refused like an empty one, and OPTIONS
  // gets no preflight answer.
  for (const char* method : {"POST", "OPTIONS", "PUT", "get", ""}) {
    SCOPED_TRACE(method);
    expect_not_found(get(kAssetScheme, "/shared/ten.png", method));
  }
}

TEST_F(SchemeServer, RegisteredFilesAreServedByTheirSniffedTypeWithoutCaching) {
  const fs::path docs = dir_.path() / "docs";
  write(docs / "photo.png", kPng);
  write(docs / "named.png", kPdf);  // the content decides, not the name
  write(docs / "scan.tif", kTiff);
  fs::create_directories(docs / "folder");
  fs::create_symlink(docs / "photo.png", docs / "link.png");

  const std::string photo = register_file(docs / "photo.png");
  auto r = get(kFileScheme, std::string(vxfile_url(photo)));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "image/png");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  EXPECT_EQ(r.body, kPng);
  EXPECT_EQ(get(kFileScheme, "http://vxfile.localhost/" + photo).body, kPng);

  expect_not_found(get(kFileScheme, "/never-registered"));
  // The id must be the whole path; a further segment is not ignored, even after a valid id.
  expect_not_found(get(kFileScheme, "/" + photo + "/more"));
  expect_not_found(get(kFileScheme, "/" + register_file(docs / "named.png")));
  // A TIFF whose header does not read is never sent as it is.
  expect_not_found(get(kFileScheme, "/" + register_file(docs / "scan.tif")));
  // Registering a folder or a link succeeds, as register_file checks; the refusal comes when the
  // file is served.
  expect_not_found(get(kFileScheme, "/" + register_file(docs / "folder")));
  expect_not_found(get(kFileScheme, "/" + register_file(docs / "link.png")));

  // Deleted after registration.
  const std::string gone = register_file(docs / "photo.png");
  // Comes after the link check, because link.png points here and would otherwise fail merely for a
  // missing target. The id stays known, but the file is read when it is asked for.
  fs::remove(docs / "photo.png");
  expect_not_found(get(kFileScheme, "/" + gone));
}

TEST_F(SchemeServer, ImagesTheWebViewCannotShowWellGoOutAsCachedPngPreviews) {
  const fs::path docs = dir_.path() / "docs";
  fs::create_directories(docs);
  test::write_tiff(docs / "scan.tif", test::TiffSpec{.width = 80, .height = 60});
  test::write_png(docs / "deep.png", test::PngSpec{.width = 10, .height = 10, .color_type = 6, .bit_depth = 16});
  // One pixel over the limit. Scaling the height gives 3 * 4096 / 4097, just under 3, and the
  // answer must still be 3 pixels high, not 2.
  test::write_png(docs / "wide.png", test::PngSpec{.width = 4097, .height = 3});
  test::write_png(docs / "edge.png", test::PngSpec{.width = 4096, .height = 3});
  struct Case {
    const char* name;
    std::string mime;
    std::uint32_t w, h;
  };
  for (const auto& c : {Case{"scan.tif", "image/png", 80, 60}, Case{"deep.png", "image/png", 10, 10},
                        Case{"wide.png", "image/png", 4096, 3}}) {
    SCOPED_TRACE(c.name);
    auto r = get(kFileScheme, "/" + register_file(docs / c.name));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), c.mime);
    // The body goes through a file because read_image_header takes a path. Reading it back proves
    // the real size and depth, not just the Content-Type.
    test::write_file_bytes(dir_.path() / "answer.png", r.body);
    auto header = read_image_header(dir_.path() / "answer.png", kMaxImagePixels);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, c.w);
    EXPECT_EQ(header->height, c.h);
    // For deep.png this shows the reduction from 16 bits per channel to 8.
    EXPECT_EQ(header->bit_depth, 8);
  }
  // An 8-bit image of at most 4096 pixels is its own bytes.
  auto edge = get(kFileScheme, "/" + register_file(docs / "edge.png"));
  EXPECT_EQ(edge.body, test::read_file_bytes(docs / "edge.png"));

  // One stored preview per file version; a second request reads it back.
  const fs::path previews = app_->paths.cache_dir / "previews";
  auto count = [&] { return std::distance(fs::directory_iterator(previews), fs::directory_iterator{}); };
  // One each for scan.tif, deep.png and wide.png; edge.png went out directly and left nothing
  // here.
  EXPECT_EQ(count(), 3);
  auto again = get(kFileScheme, "/" + register_file(docs / "scan.tif"));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(count(), 3);
}

// The page cannot see why a picture failed to load, so a thumbnail's 404
// names it: a file that is no readable picture, one the preview does not
// draw, or a read worth another try.
TEST_F(SchemeServer, AThumbnailThatFailsNamesTheProblemForThePage) {
  const fs::path root = dir_.path() / "lib";
  fs::create_directories(root);
  test::write_png(root / "gut.png", test::PngSpec{.width = 40, .height = 40});
  // Four components here, and photometric 5 in the TIFF below, stand for CMYK. Both files are
  // intact, so the answer must be "cmyk" and not "damaged".
  test::write_jpeg(root / "druck.jpg", test::JpegSpec{.width = 40, .height = 30, .components = 4});
  test::write_tiff(root / "druck.tif", test::TiffSpec{.width = 30, .height = 20, .photometric = 5, .spp = 4});
  // The signature is right and the rest is not, so the file passes as a PNG by its first bytes and
  // fails only when it is read further.
  write(root / "kaputt.png", std::string("\x89PNG\r\n\x1a\n", 8) + "-not-a-png");
  write(root / "weg.png", kPng);
  std::vector<library::IndexEntry> entries;
  for (const char* name : {"gut.png", "druck.jpg", "druck.tif", "kaputt.png", "weg.png"}) {
    library::IndexEntry entry;
    entry.id = std::string("id-") + name;
    entry.rel_path = name;
    // Needs the file on disk, which is why weg.png is removed only after this loop; file_size
    // would throw for a missing one.
    entry.size = fs::file_size(root / name);
    entry.modified_ms = 1'700'000'000'000;
    entries.push_back(std::move(entry));
  }
  fs::remove(root / "weg.png");  // the folder dropped after the scan
  // Built by hand instead of by a scan, so the library knows just the five ids above. The root
  // turns each rel_path into a file, and the finished library is moved into the app last.
  library::OpenLibrary open;
  open.library.root = root;
  open.library.thumbnail_dir = dir_.path() / "cache/thumbs";
  library::rebuild_entry_maps(open.library, std::move(entries));
  app_->library.open = std::move(open);

  // "id-unbekannt" has no entry at all and gets the same answer as weg.png, whose entry exists but
  // whose file is gone.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"id-druck.jpg", "cmyk"},   {"id-druck.tif", "cmyk"}, {"id-kaputt.png", "damaged"},
      {"id-weg.png", "readError"}, {"id-unbekannt", "readError"},
  };
  for (const auto& [id, problem] : refused) {
    // GET runs first for each id, so the HEAD after it must name the same problem.
    for (const char* method : {"GET", "HEAD"}) {
      SCOPED_TRACE(testing::Message() << id << " " << method);
      const auto r = get(kThumbScheme, "vxthumb://localhost/" + std::string(id), method);
      EXPECT_EQ(r.status, 404);
      EXPECT_TRUE(r.body.empty());
      EXPECT_EQ(r.header("Cache-Control"), "no-store");
      EXPECT_EQ(r.header(kPreviewProblemHeader), problem);
      // Script in a page can read such a header on a cross-origin answer only if it is listed
      // here.
      EXPECT_EQ(r.header("Access-Control-Expose-Headers"), kPreviewProblemHeader);
    }
  }
  const auto served = get(kThumbScheme, "vxthumb://localhost/id-gut.png");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.header("Content-Type"), "image/png");
  EXPECT_FALSE(served.header(kPreviewProblemHeader));
  // The other schemes keep their plain 404.
  expect_not_found(get(kFileScheme, "vxfile://localhost/unregistered"));
}

// The page asks why with a HEAD right after the GET that failed: the answer
// is the failure of that GET, and the file is not rendered a second time.
TEST_F(SchemeServer, TheReasonOfAFailedThumbnailComesWithoutASecondRender) {
  const fs::path root = dir_.path() / "lib";
  write(root / "motiv.png", std::string("\x89PNG\r\n\x1a\n", 8) + "-not-a-png");
  library::IndexEntry entry;
  entry.id = "id-motiv";
  entry.rel_path = "motiv.png";
  // Taken from the broken file and not updated when a real picture replaces it below; the last GET
  // succeeds all the same.
  entry.size = fs::file_size(root / "motiv.png");
  entry.modified_ms = 1'700'000'000'000;
  library::OpenLibrary open;
  open.library.root = root;
  open.library.thumbnail_dir = dir_.path() / "cache/thumbs";
  library::rebuild_entry_maps(open.library, {entry});
  app_->library.open = std::move(open);

  // This request has to come first: its failure is what the HEAD below reports.
  EXPECT_EQ(get(kThumbScheme, "vxthumb://localhost/id-motiv").header(kPreviewProblemHeader), "damaged");
  // The file is a picture now; a render would succeed, the question does not render.
  test::write_png(root / "motiv.png", test::PngSpec{.width = 8, .height = 8});
  const auto why = get(kThumbScheme, "vxthumb://localhost/id-motiv", "HEAD");
  EXPECT_EQ(why.status, 404);
  EXPECT_EQ(why.header(kPreviewProblemHeader), "damaged");
  // No thumbnail folder means that neither the failed GET nor the HEAD has stored a picture.
  EXPECT_FALSE(fs::exists(dir_.path() / "cache/thumbs"));
  // The next try of the picture itself renders, and then nothing failed.
  EXPECT_EQ(get(kThumbScheme, "vxthumb://localhost/id-motiv").status, 200);
  // The successful GET has replaced the remembered failure; a HEAD still answering "damaged" here
  // would be reporting an outdated one.
  const auto after = get(kThumbScheme, "vxthumb://localhost/id-motiv", "HEAD");
  EXPECT_EQ(after.status, 200);
  EXPECT_FALSE(after.header(kPreviewProblemHeader));
}

TEST_F(SchemeServer, UnknownSchemesAnswerNotFound) {
  // No library is open: no entry has a thumbnail, nothing is known about the file yet.
  const auto thumb = get(kThumbScheme, "/some-entry");
  EXPECT_EQ(thumb.status, 404);
  EXPECT_TRUE(thumb.body.empty());
  // With no library open the problem is "readError", as for an unknown id, and not "damaged":
  // nothing has been learned about a file.
  EXPECT_EQ(thumb.header(kPreviewProblemHeader), "readError");
  expect_not_found(get("vxother", "/shared/ten.png"));
  // Scheme names keep their case. The path is one that kAssetScheme serves, so the 404 can only
  // come from the scheme.
  expect_not_found(get("VXASSET", "/shared/ten.png"));
}

TEST_F(SchemeServer, OnlyTheAppOriginsAreEchoed) {
  struct Case {
    HeaderList headers;
    std::string_view expected;
  };
  // The header name matches in any case, but the value must match exactly: a trailing slash or one
  // extra byte is enough to get the fallback. A foreign origin is never repeated in the answer.
  const Case cases[] = {
      {{{"Origin", "vxapp://app"}}, kAppOriginScheme},
      {{{"origin", "https://vxapp.localhost"}}, kAppOriginHttps},
      {{{"ORIGIN", "http://vxapp.localhost"}}, kAppOriginHttp},
      {{{"Origin", "https://evil.example"}}, kAppOriginHttp},
      {{{"Origin", "vxapp://app/"}}, kAppOriginHttp},
      {{{"Origin", ""}}, kAppOriginHttp},
      {{{"Origin", "vxapp://app\x80"}}, kAppOriginHttp},
      {{}, kAppOriginHttp},
  };
  for (const auto& c : cases) {
    SchemeRequest request{"GET", "/shared/ten.png", c.headers};
    // Asks the function itself first, then looks for the same origin in a 200 and in a 404, since
    // both answers carry it.
    EXPECT_EQ(allowed_origin(request), c.expected);
    auto ok = serve_scheme_request(*app_, kAssetScheme, request);
    EXPECT_EQ(ok.header("Access-Control-Allow-Origin"), c.expected);
    request.uri = "/nothing.png";
    expect_not_found(serve_scheme_request(*app_, kAssetScheme, request), c.expected);
  }
}

TEST(SchemeRequestPath, TakesThePathOfAnyUriForm) {
  // Only cuts the URI apart. An empty path becomes "/", while "vxfile:abc" gives "abc" without a
  // slash. In "/a:b" the colon follows a slash and so does not end a scheme.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"vxasset://localhost/shared/x.svg", "/shared/x.svg"},
      {"http://vxasset.localhost/shared/x.svg?v=2", "/shared/x.svg"},
      {"vxfile://localhost", "/"},
      {"vxfile://localhost?x", "/"},
      {"vxfile:abc", "abc"},
      {"/a/b#frag", "/a/b"},
      {"", "/"},
      {"/a:b", "/a:b"},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(request_path(uri), path) << uri;
}

// Calls the two file readers directly, so limits and types show without the headers and path
// checks of a full request.
class SchemeFileReads : public ::testing::Test {
 protected:
  // Growing an empty file with resize_file fills it with zeros, so a file of exactly the wanted
  // size needs no buffer of that size.
  fs::path sized(std::string_view name, std::uint64_t size) {
    const fs::path path = dir_.path() / std::string(name);
    write(path, "");
    fs::resize_file(path, size);
    return path;
  }
  test::TempDir dir_;
};

TEST_F(SchemeFileReads, SizeLimitsServeTheLimitAndRefuseOneByteMore) {
  // A file of nothing but zeros is accepted as an asset, so read_asset_file does not look at the
  // content, unlike read_image_file below.
  auto at_limit = read_asset_file(sized("at.png", kAssetSizeLimit));
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->bytes.size(), kAssetSizeLimit);
  EXPECT_EQ(at_limit->max_age, kAssetMaxAge);
  EXPECT_FALSE(read_asset_file(sized("over.png", kAssetSizeLimit + 1)));

  // Thumbnails by content: a sparse file has none, so give it a PNG head.
  const fs::path thumb = dir_.path() / "thumb.png";
  write(thumb, kPng);
  // Resizing keeps the PNG head, so the same file is refused one byte over the limit and served
  // once that byte is cut off.
  fs::resize_file(thumb, kThumbSizeLimit + 1);
  EXPECT_FALSE(read_image_file(thumb));
  fs::resize_file(thumb, kThumbSizeLimit);
  auto served = read_image_file(thumb);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->mime, "image/png");
  // Assets carry kAssetMaxAge; images read this way carry no age.
  EXPECT_FALSE(served->max_age);
}

TEST_F(SchemeFileReads, ThumbnailTypesComeFromTheContent) {
  // The name "thumb.bin" gives no hint, so the type can only come from the bytes. The reader just
  // names it: kTiff is reported as a TIFF here, although the file scheme refuses one whose header
  // does not read.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {kPng, "image/png"},
      {"GIF89a....", "image/gif"},
      {kTiff, "image/tiff"},
      {kPdf, std::nullopt},
      {"plain text", std::nullopt},
  };
  for (const auto& [bytes, mime] : cases) {
    const fs::path path = dir_.path() / "thumb.bin";
    write(path, bytes);
    auto served = read_image_file(path);
    ASSERT_EQ(served.has_value(), mime.has_value()) << bytes;
    if (served) {
      EXPECT_EQ(served->mime, *mime);
    }
  }
  // A missing file gives an empty result, the same as content of an unknown type.
  EXPECT_FALSE(read_image_file(dir_.path() / "missing.png"));
}

}  // namespace
}  // namespace veltro::desktop
