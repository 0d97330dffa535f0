#include "commands/samples.hpp"

#include "app/samples_ops.hpp"

namespace veltro::commands {

Reply samples_list(App& app) { return samples_json(list_samples(app)); }

}  // namespace veltro::commands
