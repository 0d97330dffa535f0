#pragma once

// The install plan as the front end reads it: compact JSON, every key in its
// fixed order, an absent value written as null and never left out.

#include <optional>
#include <string>
#include <vector>

#include "install/plan_record.hpp"
#include "json/writer.hpp"

namespace veltro {

// {"planId","programId","programName","version","channel","source","artifact",
//  "license","target","replaces","existing","notes","createdAt","expiresAt"}.
std::string serialize_install_plan(const InstallPlan& plan);
void serialize_install_plan(json::Writer& writer, const InstallPlan& plan);

// "target": {"dir","requiredBytes","availableBytes","portable","needsAdmin"}.
void serialize_target_field(json::Writer& writer, const PlanTarget& target);

// "replaces": null or the installation.
void serialize_replaces_field(json::Writer& writer, const std::optional<InstallationView>& replaces);

// An array of {"kind", then the variant's one payload key, if any}.
void serialize_plan_notes(json::Writer& writer, const std::vector<PlanNote>& notes);

}  // namespace veltro
