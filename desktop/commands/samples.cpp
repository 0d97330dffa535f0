/*
 * Writes the sample list as JSON, or rejects with the error of listing them.
 */
#include "commands/samples.hpp"

#include "app/samples_ops.hpp"

namespace veltro::commands {

Reply samples_list(App& app) {
  auto samples = list_samples(app);
  if (!samples) return reject(samples.error());
  return samples_json(*samples);
}

}  // namespace veltro::commands
