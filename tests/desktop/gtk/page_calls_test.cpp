#include "gtk/page_calls.hpp"

#include <gtest/gtest.h>

namespace veltro::shell {
namespace {

TEST(PageCalls, EachCallOfTheShownPageIsAnsweredOnce) {
  PageCalls calls;
  auto first = calls.open("p1-1");
  auto second = calls.open("p1-2");
  ASSERT_TRUE(first && second);
  // An id already waiting could not tell its answers apart.
  EXPECT_FALSE(calls.open("p1-1"));

  // Answers come in any order, each once.
  EXPECT_TRUE(calls.close(*second));
  EXPECT_FALSE(calls.close(*second));
  EXPECT_TRUE(calls.close(*first));
  // Once answered, the id is free again.
  auto again = calls.open("p1-1");
  ASSERT_TRUE(again);
  EXPECT_TRUE(calls.close(*again));
}

TEST(PageCalls, AnswersForAPageThatHasGoneAreDropped) {
  PageCalls calls;
  auto old_call = calls.open("old-1");
  auto old_other = calls.open("old-2");
  ASSERT_TRUE(old_call && old_other);
  EXPECT_TRUE(calls.close(*old_other));

  calls.page_loaded();
  // The new page may reuse an id of the old one: its call is its own.
  auto new_call = calls.open("old-1");
  ASSERT_TRUE(new_call);
  EXPECT_FALSE(calls.close(*old_call));
  EXPECT_TRUE(calls.close(*new_call));

  // A call opened and then overtaken by two loads stays dropped.
  auto pending = calls.open("x");
  ASSERT_TRUE(pending);
  calls.page_loaded();
  calls.page_loaded();
  EXPECT_FALSE(calls.close(*pending));
}

// A channel is the page's own: every page numbers its channels from 1, so a
// message on channel 1 of the page before a load must not reach channel 1 of
// the page after it.
TEST(PageCalls, ChannelsBelongToThePageTheirCallCameFrom) {
  PageCalls calls;
  auto install = calls.open("a-1");
  ASSERT_TRUE(install);
  EXPECT_TRUE(calls.shows(install->page));

  calls.page_loaded();
  auto scan = calls.open("b-1");
  ASSERT_TRUE(scan);
  EXPECT_FALSE(calls.shows(install->page));
  EXPECT_TRUE(calls.shows(scan->page));
  EXPECT_EQ(calls.page(), scan->page);
}

}  // namespace
}  // namespace veltro::shell
