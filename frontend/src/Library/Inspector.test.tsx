import { beforeEach, describe, expect, it } from "vitest";
import { createRef } from "react";
import { render, screen, within } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { TipProvider } from "../controls/Button";
import { createQueryClient } from "../ipc/query";
import { entry } from "./fixtures";
import { Inspector } from "./Inspector";
import { previewKey, usePreviewFailures, type PreviewProblem } from "./previewFailures";
import type { LibraryEntry } from "./types";

// The inspector of one file as the scan found it, whose preview failed with `problem` (none: not yet, or it has one).
function inspect(fileName: string, over: Partial<LibraryEntry> = {}, problem?: PreviewProblem) {
  const shown = entry("x", { fileName, thumbnailUrl: "vxthumb://x", ...over });
  if (problem !== undefined) usePreviewFailures.getState().mark(previewKey(shown)!, problem);
  render(
    <QueryClientProvider client={createQueryClient()}>
      <TipProvider>
        <Inspector entry={shown} collections={[]} programs={undefined} tagInputRef={createRef()} />
      </TipProvider>
    </QueryClientProvider>,
  );
  const inspector = screen.getByTestId("library-inspector");
  return { inspector, buttons: within(inspector).getAllByRole("button").map((b) => b.textContent) };
}

beforeEach(() => {
  usePreviewFailures.getState().resetTries();
  usePreviewFailures.setState({ failed: new Map() });
});

const ALL = ["Im Druck prüfen", "Mockup erzeugen", "Freistellen"];
const OPEN = { print: null, mockup: null, cutout: null } as const;
const rgb = { picture: { colorMode: "rgb", problem: null }, roads: OPEN } as const;
const cmykRoads = { print: null, mockup: "cmyk", cutout: "cmyk" } as const;
const cmyk = { picture: { colorMode: "cmyk", problem: null }, roads: cmykRoads } as const;
const all = (r: string) => ({ print: r, mockup: r, cutout: r });
const refused = (problem: string, refusal = problem) => ({ picture: { colorMode: null, problem }, roads: all(refusal) });

describe("Inspector hand-overs", () => {
  it.each([
    // file, what the scan read, the preview's problem so far, the hand-overs offered
    ["motiv.png", rgb, undefined, ALL],
    // Neither the mockup nor the cut-out gets pixels from a CMYK picture: not
    // offered, before and after its thumbnail failed.
    ["druck.jpg", cmyk, undefined, ["Im Druck prüfen"]],
    ["druck.tif", cmyk, "cmyk", ["Im Druck prüfen"]],
    // Where a picture can go is the core's answer per page, not a rule of this page.
    ["druck.jpg", { ...cmyk, roads: OPEN }, undefined, ALL],
    ["motiv.png", { ...rgb, roads: cmykRoads }, undefined, ["Im Druck prüfen"]],
    ["motiv.png", { ...rgb, roads: { ...OPEN, cutout: "cmyk" } }, undefined, ["Im Druck prüfen", "Mockup erzeugen"]],
    ["hdr.tif", { ...rgb, roads: all("unsupported") }, undefined, []],
    ["riesig.png", { ...rgb, roads: all("tooLarge") }, undefined, []],
    // No page reads a picture the decoders refuse, whether its thumbnail was asked for or not.
    ["scan.tif", refused("unsupported"), undefined, []],
    ["scan.tif", refused("unsupported"), "unsupported", []],
    ["notiz.png", refused("notPicture", "unreadable"), undefined, []],
    ["leer.png", refused("empty", "unreadable"), undefined, []],
    // Pixels that break off behind a sound header: the drawn thumbnail finds it unreadable.
    ["kaputt.png", rgb, "damaged", []],
    // A picture the scan could not read yet goes by its kind.
    ["motiv.png", { picture: null, roads: null }, undefined, ALL],
    // No picture at all.
    ["logo.svg", { kind: "vector", picture: null, roads: null }, undefined, []],
    ["notiz.txt", { kind: "document", picture: null, roads: null }, undefined, []],
  ] as const)("%s (%j, preview %s) offers %j", (fileName, over, problem, offered) => {
    const { buttons } = inspect(fileName, over as Partial<LibraryEntry>, problem);
    expect(buttons.filter((b) => ALL.includes(b ?? ""))).toEqual(offered);
    expect(buttons).toContain("Im Ordner zeigen");
  });

  it("says why a CMYK picture cannot be cut out, and what to do, before its thumbnail was asked for", () => {
    const { inspector } = inspect("druck.jpg", cmyk);
    expect(within(inspector).getByTestId("library-cutout-cmyk").textContent).toBe(
      "Freistellen geht nur mit RGB-Bildern. Wandle das Bild in einem Bildprogramm in RGB um.",
    );
    expect(inspector.textContent).toContain("800 × 600 px");
  });

  it.each([
    ["the scan", refused("unsupported"), undefined],
    ["its preview", rgb, "unsupported"],
  ] as const)("calls a picture of an unsupported kind no preview here, not damaged (%s says so)", (_, over, problem) => {
    const { inspector } = inspect("scan.tif", over as Partial<LibraryEntry>, problem);
    expect(inspector.textContent).toContain("Keine Vorschau für diese Bildart");
    expect(inspector.textContent).toContain("Veltro Studio liest diese Art von Bild nicht");
    expect(inspector.textContent).not.toContain("Nicht lesbar");
    expect(inspector.textContent).not.toContain("beschädigt");
  });
});
