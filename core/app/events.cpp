#include "app/events.hpp"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

namespace veltro {

EventSink make_event_sink(std::function<void(AppEvent)> callback) {
  return std::make_shared<const std::function<void(AppEvent)>>(std::move(callback));
}

void send_event(const EventSink& sink, AppEvent event) {
  if (!sink || !*sink) return;
  const std::string_view name = app_event_name(event);
  // Senders are often on their way out (a job handle's destructor), so a
  // failing sink must not unwind through them.
  try {
    (*sink)(std::move(event));
  } catch (const std::exception& e) {
    spdlog::warn("Ereignis {} nicht gesendet: {}", name, e.what());
  } catch (...) {
    spdlog::warn("Ereignis {} nicht gesendet: {}", name, "unbekannter Fehler");
  }
}

std::string_view app_event_name(const AppEvent& event) {
  return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::name; }, event);
}

nlohmann::json jobs_changed_payload(const JobsChanged& event) {
  nlohmann::json active = nlohmann::json::array();
  for (const auto& info : event.active) active.push_back(job_info_to_value(info));
  nlohmann::json payload = nlohmann::json::object();
  payload["active"] = std::move(active);
  payload["finished"] = event.finished ? job_record_to_value(*event.finished) : nlohmann::json(nullptr);
  return payload;
}

nlohmann::json app_event_payload(const AppEvent& event) {
  // One overload per kind; a new kind without one does not compile.
  return std::visit([](const JobsChanged& e) { return jobs_changed_payload(e); }, event);
}

}  // namespace veltro
