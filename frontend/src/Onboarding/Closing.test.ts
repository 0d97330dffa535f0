import { describe, expect, it } from "vitest";
import { installation } from "../test/programFixtures";
import { summaryLines } from "./Closing";
import { newItem, type BatchItem } from "./logic";

describe("the closing summary", () => {
  const item = (state: BatchItem["state"], setup: BatchItem["setup"] = "off"): BatchItem => ({
    ...newItem("blender", "Blender", false),
    state,
    setup,
    installation: state === "done" ? installation("i1", { programId: "blender", version: "4.2.3" }) : null,
  });
  const cases: { name: string; items: BatchItem[]; templates: number | null; want: string[] }[] = [
    { name: "set up", items: [item("done", "done")], templates: 5, want: ["BLENDER 4.2.3 eingerichtet", "5 VORLAGEN"] },
    { name: "installed", items: [item("done")], templates: 1, want: ["BLENDER 4.2.3 installiert", "1 VORLAGE"] },
    {
      name: "a download still running in the background",
      items: [item("running")],
      templates: 5,
      want: ["BLENDER wird noch geladen · läuft im Hintergrund weiter", "5 VORLAGEN"],
    },
    { name: "waiting", items: [item("pending")], templates: null, want: ["BLENDER wird noch geladen · läuft im Hintergrund weiter"] },
    { name: "failed", items: [item("failed")], templates: 0, want: ["BLENDER nicht geladen · später unter Programme"] },
    { name: "cancelled", items: [item("cancelled")], templates: 5, want: ["BLENDER abgebrochen · später unter Programme", "5 VORLAGEN"] },
  ];
  it.each(cases)("$name", ({ items, templates, want }) => {
    expect(summaryLines(items, null, templates)).toEqual(want);
  });
});
