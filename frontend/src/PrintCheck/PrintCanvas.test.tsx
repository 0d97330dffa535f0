import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { PrintCanvas, type PrintCanvasProps } from "./PrintCanvas";
import { FIT_VIEW } from "./geometry";
import { FixedObserver, finding, garment, printProfile, printReport } from "../test/printFixtures";

beforeEach(() => vi.stubGlobal("ResizeObserver", FixedObserver));
afterEach(() => vi.unstubAllGlobals());

function props(over: Partial<PrintCanvasProps> = {}): PrintCanvasProps {
  return {
    profile: printProfile("front"),
    garment: garment("schwarz"),
    handle: { id: "h", name: "m.png", displayPath: "m.png", mime: "image/png", size: 1, url: "vxfile://localhost/h", source: "drop" },
    report: printReport({
      bounds: { x: 100, y: 100, width: 1000, height: 1250 },
      findings: [finding("alpha.ghostPixels", { region: { x: 10, y: 10, width: 0, height: 0 } }), finding("color.noProfile")],
    }),
    plannedWidthMm: 250,
    offsetTopMm: 50,
    offsetCenterMm: 0,
    showGrid: false,
    showSafe: true,
    showMarks: true,
    view: FIT_VIEW,
    summary: "Vorschau",
    singleKeys: true,
    onView: () => {},
    onKey: () => {},
    ...over,
  };
}

describe("print canvas", () => {
  it("shows the motif's visible part in its box, its size chip and one mark per located finding", () => {
    render(<PrintCanvas {...props()} />);
    const motif = screen.getByTestId("print-motif");
    expect(motif.parentElement!.getAttribute("viewBox")).toBe("100 100 1000 1250");
    expect(motif.getAttribute("width")).toBe("2000");
    expect(screen.getByTestId("print-motif-chip").textContent).toBe("250,0 × 312,5 mm");
    const marks = screen.getByTestId("print-marks").querySelectorAll("rect");
    expect(marks).toHaveLength(1);
    expect(Number(marks[0]!.getAttribute("width"))).toBe(2);
    expect(screen.getByRole("img", { name: "Vorschau" })).toBeTruthy();
  });

  it("without a report shows the whole image faded at 1.1 × the width, without measures", () => {
    render(<PrintCanvas {...props({ report: null })} />);
    const motif = screen.getByTestId("print-motif");
    expect(motif.getAttribute("opacity")).toBe("0.7");
    expect(Number(motif.getAttribute("height")) / Number(motif.getAttribute("width"))).toBeCloseTo(1.1);
    expect(screen.queryByTestId("print-motif-measures")).toBeNull();
    expect(screen.queryByTestId("print-marks")).toBeNull();
  });

  it.each([
    ["with a report", {}],
    ["while measuring", { report: null }],
  ])("draws no picture the web view cannot decode (%s), and keeps the placement's measures", (_, over) => {
    const view = render(<PrintCanvas {...props(over)} />);
    fireEvent.error(screen.getByTestId("print-motif"));
    expect(screen.queryByTestId("print-motif")).toBeNull();
    expect(!!screen.queryByTestId("print-motif-measures")).toBe(!("report" in over));
    // Another file is drawn again.
    const other = { ...props().handle!, id: "h2", url: "vxfile://localhost/h2" };
    view.rerender(<PrintCanvas {...props({ ...over, handle: other })} />);
    expect(screen.getByTestId("print-motif").getAttribute("href")).toBe("vxfile://localhost/h2");
  });

  it("zooms with Ctrl and the wheel only, and hands letter keys to the page", () => {
    const onView = vi.fn();
    const onKey = vi.fn();
    render(<PrintCanvas {...props({ onView, onKey })} />);
    const el = screen.getByTestId("print-canvas");
    // jsdom's WheelEvent drops the modifier keys, so the event carries them itself.
    const wheel = (ctrlKey: boolean) =>
      fireEvent(el, Object.assign(new Event("wheel", { bubbles: true, cancelable: true }), { deltaY: -100, ctrlKey }));
    wheel(false);
    expect(onView).not.toHaveBeenCalled();
    wheel(true);
    expect(onView.mock.calls[0]![0].scale).toBeGreaterThan(0);
    fireEvent.keyDown(el, { key: "g" });
    expect(onKey).toHaveBeenCalledWith("grid");
  });
});
