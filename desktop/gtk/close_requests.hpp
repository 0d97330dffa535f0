#pragma once

// Closing the main window while jobs run: the page is asked once per close
// ("app:closeRequested") and answers by quitting or by staying. The window's
// delete event and the view's close signal may both report the same close;
// only the first asks. Once the question has reached the page the user can
// decline, so a later close asks again. Window-free, so the rule is tested
// without a display.

namespace veltro::shell {

enum class CloseStep {
  Close,         // nothing to confirm, or nobody to confirm it: close now
  AskPage,       // send "app:closeRequested" and keep the window open
  AlreadyAsked,  // this close's question is on its way: keep the window open
};

class CloseRequests {
 public:
  // One close request. `page_can_answer`: a page is there to confirm (its
  // web process runs and the application is not ending already);
  // `jobs_running`: there is something to confirm.
  CloseStep request(bool page_can_answer, bool jobs_running);

  // The page has run what was sent before the question (the question
  // included), or can no longer run it: the close it asked about is over.
  void reached_page();

 private:
  bool asking_ = false;
};

}  // namespace veltro::shell
