// The update section comes from the update flow's own module; until that
// module is part of the build the slot stays empty.
import { lazy, Suspense, type ComponentType } from "react";

type UpdateModule = { UpdateSection?: ComponentType; default?: ComponentType };

const found = import.meta.glob<UpdateModule>("../update/UpdateSection.tsx");
const load = Object.values(found)[0];

const Section = load
  ? lazy(() => load().then((m) => ({ default: m.UpdateSection ?? m.default ?? (() => null) })))
  : null;

export function UpdateSlot() {
  if (!Section) return null;
  return (
    <Suspense fallback={null}>
      <Section />
    </Suspense>
  );
}
