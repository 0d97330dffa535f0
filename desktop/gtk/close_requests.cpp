/*
 * Decides what a close request leads to, with one flag set while a question is out and cleared by
 * reached_page.
 */
#include "gtk/close_requests.hpp"

namespace veltro::shell {

CloseStep CloseRequests::request(bool page_can_answer, bool jobs_running) {
  if (!page_can_answer || !jobs_running) return CloseStep::Close;
  if (asking_) return CloseStep::AlreadyAsked;
  asking_ = true;
  return CloseStep::AskPage;
}

void CloseRequests::reached_page() { asking_ = false; }

}  // namespace veltro::shell
