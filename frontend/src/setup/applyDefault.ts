// Applies a pack's default components right after an install, when nothing needs the user.
import { callCommand, createChannel } from "../ipc/client";
import { watchJob } from "../stores/stores";
import type { ProgramsList } from "../Programs/types";
import type { SetupEvent, SetupPlan, SetupRecord } from "./types";

export interface DefaultSetupResult {
  count: number;
  needsYou: boolean;
}

function eventOf(raw: unknown): SetupEvent | null {
  if (typeof raw !== "string") return raw && typeof raw === "object" ? (raw as SetupEvent) : null;
  try {
    return JSON.parse(raw) as SetupEvent;
  } catch {
    return null;
  }
}

// The apply channel: the job is watched for a while on start, steps go to `onStep`, the rest is ignored.
export function setupChannel(onStep?: (index: number, total: number) => void) {
  return createChannel((raw) => {
    const m = eventOf(raw);
    if (m?.type === "started") watchJob(m.jobId, 5000);
    else if (m?.type === "step") onStep?.(m.index, m.total);
  });
}

export async function applyDefaultSetup(programId: string, installationId: string): Promise<DefaultSetupResult> {
  const list = await callCommand<ProgramsList>("programs_list");
  const setup = list.programs.find((p) => p.id === programId)?.setup ?? null;
  const scope = setup?.scopes.find((s) => s.installationIds.includes(installationId));
  if (!setup || !scope) return { count: 0, needsYou: false };
  const plan = await callCommand<SetupPlan>("setup_preview", { req: { packId: setup.packId, scopeId: scope.scopeId } });
  // A changed file is the user's to decide on: nothing is applied behind their back.
  if (plan.conflicts.length > 0) return { count: 0, needsYou: true };
  const record = await callCommand<SetupRecord>("setup_apply", {
    req: {
      planId: plan.planId,
      components: plan.components.filter((c) => c.defaultSelected).map((c) => c.id),
      resolutions: {},
    },
    onEvent: setupChannel(),
  });
  return { count: record.componentsChanged.length, needsYou: false };
}
