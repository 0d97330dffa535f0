/*
 * Checks when closing the window first asks the page. One close by the user can arrive as several
 * requests, so a question already put is not repeated until reached_page is called. Without
 * running jobs, or without a page to ask, the window closes at once.
 */
#include "gtk/close_requests.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltro::shell {
namespace {

// One event the window layer sees, in order.
enum class Seen { CloseWithJobs, CloseWithoutJobs, CloseWithPageGone, ReachedPage };

struct Case {
  const char* name;
  std::vector<Seen> events;
  std::vector<CloseStep> steps;  // the answers to the close requests among the events
};

TEST(CloseRequests, AsksThePageOncePerClose) {
  using enum Seen;
  using enum CloseStep;
  // In the second case the first request asks and its double gets AlreadyAsked; ReachedPage then
  // clears that state, so the third request asks again. A pending question does not hold the
  // window once the jobs end or the page goes.
  const Case cases[] = {
      {"delete event and view close of one close", {CloseWithJobs, CloseWithJobs}, {AskPage, AlreadyAsked}},
      {"declined in the page, then closed again",
       {CloseWithJobs, CloseWithJobs, ReachedPage, CloseWithJobs, CloseWithJobs},
       {AskPage, AlreadyAsked, AskPage, AlreadyAsked}},
      {"no jobs: closes, and asks at the next close with jobs",
       {CloseWithoutJobs, CloseWithJobs},
       {Close, AskPage}},
      {"the jobs ended while asking", {CloseWithJobs, CloseWithoutJobs}, {AskPage, Close}},
      {"the page is gone while asking", {CloseWithJobs, CloseWithPageGone}, {AskPage, Close}},
      {"a page gone never asks", {CloseWithPageGone, CloseWithPageGone}, {Close, Close}},
  };
  for (const Case& c : cases) {
    CloseRequests requests;
    std::vector<CloseStep> steps;
    for (Seen event : c.events) {
      switch (event) {
        case CloseWithJobs:
          steps.push_back(requests.request(true, true));
          break;
        case CloseWithoutJobs:
          steps.push_back(requests.request(true, false));
          break;
        case CloseWithPageGone:
          steps.push_back(requests.request(false, true));
          break;
        case ReachedPage:
          // Adds no step, so steps is shorter than events in cases with ReachedPage.
          requests.reached_page();
          break;
      }
    }
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

}  // namespace
}  // namespace veltro::shell
