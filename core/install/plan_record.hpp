#pragma once

namespace veltro {

// What the install-plan store keeps for one previewed plan. The installation
// pipeline fills it; until then the store only has its shape.
struct InstallPlanRecord {};

}  // namespace veltro
