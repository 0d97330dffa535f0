import { beforeEach, describe, expect, it } from "vitest";
import { createRef } from "react";
import { render, screen, within } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { TipProvider } from "../controls/Button";
import { createQueryClient } from "../ipc/query";
import { entry } from "./fixtures";
import { Inspector } from "./Inspector";
import { previewKey, usePreviewFailures, type PreviewProblem } from "./previewFailures";

// The inspector of one picture whose preview failed with `problem` (none: it has a preview).
function inspect(fileName: string, problem?: PreviewProblem) {
  const shown = entry("x", { fileName, thumbnailUrl: "vxthumb://x" });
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

beforeEach(() => usePreviewFailures.setState({ failed: new Map() }));

describe("Inspector hand-overs", () => {
  it.each([
    // file, the preview's problem, the hand-overs offered
    ["motiv.png", undefined, ["Im Druck prüfen", "Mockup erzeugen", "Freistellen"]],
    // The cut-out gets no pixels from a CMYK picture: not offered.
    ["druck.jpg", "cmyk", ["Im Druck prüfen", "Mockup erzeugen"]],
    // No page reads a picture the decoders do not read.
    ["scan.tif", "unsupported", []],
    ["kaputt.png", "damaged", []],
  ] as const)("%s (%s) offers %j", (fileName, problem, offered) => {
    const { buttons } = inspect(fileName, problem);
    const handOvers = ["Im Druck prüfen", "Mockup erzeugen", "Freistellen"];
    expect(buttons.filter((b) => handOvers.includes(b ?? ""))).toEqual(offered);
    expect(buttons).toContain("Im Ordner zeigen");
  });

  it("says why a CMYK picture cannot be cut out, and what to do", () => {
    const { inspector } = inspect("druck.jpg", "cmyk");
    expect(within(inspector).getByTestId("library-cutout-cmyk").textContent).toBe(
      "Freistellen geht nur mit RGB-Bildern. Wandle das Bild in einem Bildprogramm in RGB um.",
    );
    expect(inspector.textContent).toContain("800 × 600 px");
  });

  it("calls a picture of an unsupported kind no preview here, not damaged", () => {
    const { inspector } = inspect("scan.tif", "unsupported");
    expect(inspector.textContent).toContain("Keine Vorschau für diese Bildart");
    expect(inspector.textContent).toContain("Veltro Studio liest diese Art von Bild nicht");
    expect(inspector.textContent).not.toContain("Nicht lesbar");
    expect(inspector.textContent).not.toContain("beschädigt");
    expect(within(inspector).getByTestId("library-no-preview").textContent).toBe("Bildart ohne Vorschau");
  });
});
