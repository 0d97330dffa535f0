#pragma once

namespace veltro {

// What the setup-plan store keeps for one previewed setup plan. Setup
// planning fills it; until then the store only has its shape.
struct SetupPlanRecord {};

}  // namespace veltro
