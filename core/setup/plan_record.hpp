#pragma once

#include "setup/plan.hpp"

namespace veltro {

// What the setup-plan store keeps for one previewed setup plan: the whole
// plan, its internal part included, until its apply takes it.
struct SetupPlanRecord {
  SetupPlan plan;
};

}  // namespace veltro
