// The update section comes from the update flow's own module; until that
// module is part of the build the slot stays empty.
import { lazy, Suspense, type ComponentType } from "react";
import type { SettingsPatch } from "../ipc/types";
import { useSettingsWriter } from "./useSettingsWriter";

interface UpdateSectionProps {
  write?: (patch: SettingsPatch) => void;
}
type UpdateModule = { UpdateSection?: ComponentType<UpdateSectionProps>; default?: ComponentType<UpdateSectionProps> };

const found = import.meta.glob<UpdateModule>("../update/UpdateSection.tsx");
const load = Object.values(found)[0];

const Section = load
  ? lazy<ComponentType<UpdateSectionProps>>(() =>
      load().then((m) => ({ default: m.UpdateSection ?? m.default ?? (() => null) })),
    )
  : null;

export function UpdateSlot() {
  const writer = useSettingsWriter();
  if (!Section) return null;
  return (
    <Suspense fallback={null}>
      <Section write={(patch: SettingsPatch) => void writer(patch)} />
    </Suspense>
  );
}
