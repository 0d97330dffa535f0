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

beforeEach(() => {
  usePreviewFailures.getState().resetTries();
  usePreviewFailures.setState({ failed: new Map() });
});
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
    ["unsupported", "unsupported"],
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

    act(() => vi.advanceTimersByTime(PREVIEW_RETRY_MS[0]!));
    const again = container.querySelector("img");
    expect(again?.getAttribute("src")).toBe("vxthumb://x");
    fireEvent.load(again!);
    expect(screen.queryByTestId("library-ext")).toBeNull();
  });

  it("backs off the tries of a read that keeps failing, then waits for a new version", async () => {
    const asked = shellAnswers(["readError", "readError", "readError", "readError", "readError"]);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { container, rerender } = render(<Thumb entry={picture} />);
    const fail = async () => {
      fireEvent.error(container.querySelector("img")!);
      await settle();
    };
    await fail();
    // Each further try waits longer than the one before: 15 s, 1 min, 5 min.
    for (const wait of [15_000, 60_000, 300_000]) {
      act(() => vi.advanceTimersByTime(wait - 1));
      expect(container.querySelector("img")).toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(container.querySelector("img")).not.toBeNull();
      await fail();
    }
    expect(asked).toHaveLength(4);
    // The tries are used up: an hour later nothing is asked for.
    act(() => vi.advanceTimersByTime(3_600_000));
    expect(container.querySelector("img")).toBeNull();
    expect(screen.getByTestId("library-ext").textContent).toBe(".PNG");
    // The file changed: its new version is tried at once.
    rerender(<Thumb entry={{ ...picture, modifiedAt: "2026-06-02T10:00:00Z" }} />);
    expect(container.querySelector("img")?.getAttribute("src")).toBe("vxthumb://x");
  });

  it("keeps the tries of a version for every view: one that mounts meanwhile waits for the same next try", async () => {
    const asked = shellAnswers(["readError", "readError"]);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const grid = render(<Thumb entry={picture} />);
    fireEvent.error(grid.container.querySelector("img")!);
    await settle();
    // The grid cell scrolls out of view and back; the inspector and the quick view open.
    grid.unmount();
    const views = [render(<Thumb entry={picture} />), render(<Thumb entry={picture} />), render(<Thumb entry={picture} />)];
    for (const v of views) expect(v.container.querySelector("img")).toBeNull();
    expect(asked).toHaveLength(1);

    act(() => vi.advanceTimersByTime(PREVIEW_RETRY_MS[0]!));
    const images = views.map((v) => v.container.querySelector("img")!);
    for (const img of images) expect(img.getAttribute("src")).toBe("vxthumb://x");
    // The try fails in every view: the shell is asked once, and all wait for the next.
    for (const img of images) fireEvent.error(img);
    await settle();
    expect(asked).toHaveLength(2);
    for (const v of views) expect(v.container.querySelector("img")).toBeNull();
    act(() => vi.advanceTimersByTime(PREVIEW_RETRY_MS[1]! - 1));
    for (const v of views) expect(v.container.querySelector("img")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    for (const v of views) expect(v.container.querySelector("img")).not.toBeNull();
  });

  it("says that a picture of an unsupported kind has no preview, not that it is damaged", async () => {
    shellAnswers(["unsupported"]);
    const { container } = render(<Thumb entry={{ ...picture, fileName: "scan.tif" }} />);
    fireEvent.error(container.querySelector("img")!);
    await settle();
    expect(screen.queryByTestId("library-unreadable")).toBeNull();
    expect(screen.getByTestId("library-no-preview").textContent).toBe("Bildart ohne Vorschau");
    expect(screen.getByTestId("library-ext").textContent).toBe(".TIFBildart ohne Vorschau");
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
