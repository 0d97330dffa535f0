// How an extraction reports: the queue between the unpacking thread and the
// pipeline, the records an extraction sends, and cancellation.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/install/archive_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "install/archive.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Follows progress records from sender to receiver, first through the queue alone and then through
// whole extractions. The receiver hands out senders that can be copied and may outlive it, and
// drain returns the waiting records in order and leaves the queue empty. A record holds the total
// number of entries, the entries done and the bytes done. The extraction tests swap the request's
// clock to decide when records are due and when a cancellation strikes.
TEST(ExtractProgressQueue, KeepsOrderAndDropsPushesNobodyReads) {
  auto receiver = std::make_unique<ExtractProgressReceiver>();
  const ExtractProgressSender sender = receiver->sender();
  const ExtractProgressSender copy = sender;
  sender.push({3, 1, 10});
  copy.push({3, 2, 20});
  sender.push({3, 3, 30});
  EXPECT_EQ(receiver->drain(), (std::vector<ExtractProgress>{{3, 1, 10}, {3, 2, 20}, {3, 3, 30}}));
  EXPECT_TRUE(receiver->drain().empty());

  receiver.reset();
  sender.push({3, 3, 30});  // nobody listens any more: dropped without harm
  // A sender that never had a receiver has to take a push as quietly as one whose receiver is
  // gone.
  ExtractProgressSender{}.push({std::nullopt, 0, 0});
}

TEST(ExtractProgressQueue, PushesFromAnotherThreadArriveWhole) {
  ExtractProgressReceiver receiver;
  const ExtractProgressSender sender = receiver.sender();
  std::thread pusher([&] {
    for (std::uint64_t i = 1; i <= 1000; ++i) sender.push({std::nullopt, i, i});
  });
  std::vector<ExtractProgress> seen;
  // drain does not wait for records, so the loop polls until all thousand are in. With a single
  // pusher, the order of arrival must be the order of i.
  while (seen.size() < 1000) {
    for (const auto& record : receiver.drain()) seen.push_back(record);
  }
  // The thread uses the sender by reference and must be joined before it leaves scope.
  pusher.join();
  for (std::uint64_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].entries_done, i + 1);
}

// Three bytes per file, so the byte counts expected below are three times the files done.
std::vector<test::ZipEntrySpec> small_files(int count) {
  std::vector<test::ZipEntrySpec> out;
  for (int i = 0; i < count; ++i) out.push_back(test::zip_file("f" + std::to_string(i) + ".txt", "abc"));
  return out;
}

TEST(ExtractionProgress, AQuickExtractionSendsTheFirstAndTheClosingRecord) {
  test::TempDir work;
  test::write_bytes(work.path() / "a.zip", test::build_zip(small_files(20)));
  fs::create_directories(work.path() / "staging");
  ExtractProgressReceiver receiver;
  ExtractRequest request = test::request_for(work.path() / "a.zip", work.path() / "staging", ArtifactKind::Zip);
  request.progress = receiver.sender();
  const auto frozen = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
  // With time standing still no further record falls due, so the 18 files between the first and
  // the last stay silent. The closing record is sent regardless of the clock.
  request.clock = [frozen] { return frozen; };
  ASSERT_TRUE(extract_archive(request));
  EXPECT_EQ(receiver.drain(), (std::vector<ExtractProgress>{{20, 1, 3}, {20, 20, 60}}));
}

TEST(ExtractionProgress, AnEmptyArchiveSendsOnlyTheClosingRecord) {
  test::TempDir work;
  test::write_bytes(work.path() / "a.zip", test::build_zip({}));
  fs::create_directories(work.path() / "staging");
  ExtractProgressReceiver receiver;
  ExtractRequest request = test::request_for(work.path() / "a.zip", work.path() / "staging", ArtifactKind::Zip);
  request.progress = receiver.sender();
  ASSERT_TRUE(extract_archive(request));
  // A zip knows its number of entries beforehand, so the total is 0 here and not left open.
  EXPECT_EQ(receiver.drain(), (std::vector<ExtractProgress>{{0, 0, 0}}));
}

TEST(ExtractionProgress, ACancelledExtractionEndsAsCancelledAndTakesItsFilesOut) {
  test::TempDir work;
  test::write_bytes(work.path() / "a.zip", test::build_zip(small_files(5)));
  fs::create_directories(work.path() / "staging");
  ExtractRequest request = test::request_for(work.path() / "a.zip", work.path() / "staging", ArtifactKind::Zip);
  // Cancel once the third file is done.
  ExtractProgressReceiver receiver;
  request.progress = receiver.sender();
  int calls = 0;
  // The copy shares its state with the token in the request, so cancelling it reaches the running
  // extraction.
  const CancellationToken token = request.cancel;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
  request.clock = [&] {
    // Call 1 is the start and calls 2 to 4 belong to files one to three, so the fourth file is
    // never finished.
    if (++calls == 4) token.cancel();  // the first call sets the start; then one per finished file
    // A second per call makes a record due for each finished file. That gives the three records
    // expected below, with no closing one after a cancellation.
    now += std::chrono::seconds(1);
    return now;
  };
  auto result = extract_archive(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ArchiveError{Cancelled{}});
  EXPECT_EQ(receiver.drain().size(), 3u);
  EXPECT_TRUE(test::tree(work.path() / "staging").empty());
}

}  // namespace
}  // namespace veltro
