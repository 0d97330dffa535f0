import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { entry } from "./fixtures";
import { PREVIEW_RETRY_MS, previewProblem, usePreviewFailures } from "./previewFailures";
import { Thumb } from "./Thumb";

// Each request for the reason answers with the next of `answers` (null: the picture loads now).
function shellAnswers(answers: (string | null)[]) {
  const asked: string[] = [];
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    asked.push(`${init?.method ?? "GET"} ${url}`);
    const problem = answers.shift();
    return {
      ok: problem === null,
      status: problem === null ? 200 : 404,
      headers: { get: (name: string) => (name === "X-Veltro-Preview-Problem" ? (problem ?? null) : null) },
    };
  });
  return asked;
}

// Lets the answer to the reason request arrive.
const settle = () => act(async () => {});

beforeEach(() => usePreviewFailures.setState({ failed: new Map() }));
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("previewProblem", () => {
  it.each([
    ["empty", "empty"],
    ["notPicture", "notPicture"],
    ["damaged", "damaged"],
    ["cmyk", "cmyk"],
    ["tooLarge", "tooLarge"],
    ["readError", "readError"],
    ["", "readError"],
    ["somethingNew", "readError"],
    [null, "readError"],
  ] as const)("%j is %s", (answer, problem) => {
    expect(previewProblem(answer)).toBe(problem);
  });
});

describe("Thumb", () => {
  const picture = entry("x", { fileName: "motiv.png", thumbnailUrl: "vxthumb://x" });

  it("asks why once, then tries a failed read again a little later and shows the picture", async () => {
    const asked = shellAnswers(["readError"]);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { container } = render(<Thumb entry={picture} />);
    fireEvent.error(container.querySelector("img")!);
    await settle();
    expect(asked).toEqual(["HEAD vxthumb://x"]);
    expect(screen.getByTestId("library-ext").textContent).toBe(".PNG");
    expect(container.querySelector("img")).toBeNull();
    expect(usePreviewFailures.getState().failed.size).toBe(0);

    act(() => vi.advanceTimersByTime(PREVIEW_RETRY_MS));
    const again = container.querySelector("img");
    expect(again?.getAttribute("src")).toBe("vxthumb://x");
    fireEvent.load(again!);
    expect(screen.queryByTestId("library-ext")).toBeNull();
  });

  it("keeps a problem of the file for its version only", async () => {
    shellAnswers(["damaged"]);
    const { container, rerender } = render(<Thumb entry={picture} />);
    fireEvent.error(container.querySelector("img")!);
    await settle();
    expect(screen.getByTestId("library-unreadable").textContent).toBe("Nicht lesbar");
    // Another Thumb of the same version knows it without asking.
    render(<Thumb entry={picture} />);
    expect(screen.getAllByTestId("library-unreadable")).toHaveLength(2);
    // The file changed on disk: a new try.
    rerender(<Thumb entry={{ ...picture, size: picture.size + 1 }} />);
    expect(container.querySelector("img")?.getAttribute("src")).toBe("vxthumb://x");
  });

  it("marks nothing unreadable that is no picture", async () => {
    shellAnswers(["damaged"]);
    const drawing = entry("s", { fileName: "logo.svg", kind: "vector", thumbnailUrl: "vxthumb://s" });
    const { container } = render(<Thumb entry={drawing} />);
    fireEvent.error(container.querySelector("img")!);
    await settle();
    expect(screen.queryByTestId("library-unreadable")).toBeNull();
    expect(screen.getByTestId("library-ext").textContent).toBe(".SVG");
  });
});
