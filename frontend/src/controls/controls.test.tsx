import { describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { Dialog } from "./Dialog";
import { fitTextLayout } from "./FitText";
import { OutputBar, outputAnnouncement, type OutputState } from "./OutputBar";
import { ProgressBar } from "./Status";
import { NumberField, SelectField } from "./Form";
import { rovingTarget } from "./useRovingList";
import { TipProvider } from "./Button";
import { MoreMenu } from "./Popover";
import { windowPadding } from "./floating";
import { outputActionStore } from "../stores/stores";

function Opener({ dismissible = true }: { dismissible?: boolean }) {
  const [open, setOpen] = useState(false);
  const [showButton, setShowButton] = useState(true);
  return (
    <TipProvider>
      {showButton && (
        <button type="button" onClick={() => setOpen(true)}>
          öffnen
        </button>
      )}
      <button type="button" onClick={() => setShowButton(false)}>
        weg
      </button>
      <Dialog open={open} title="Titel" dismissible={dismissible} onClose={() => setOpen(false)} testId="dlg">
        <p>Inhalt</p>
        <button type="button" onClick={() => setOpen(false)}>
          zu
        </button>
        <button type="button" onClick={() => setShowButton(false)}>
          Opener entfernen
        </button>
      </Dialog>
    </TipProvider>
  );
}

describe("Dialog", () => {
  it("focuses its title and gives focus back to the opener", () => {
    render(<Opener />);
    const opener = screen.getByText("öffnen");
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement?.textContent).toBe("Titel");
    expect(screen.getByText("Inhalt")).toBeTruthy();
    fireEvent.click(screen.getByText("zu"));
    expect(screen.queryByText("Inhalt")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("Esc closes a dismissible dialog through its owner", () => {
    render(<Opener />);
    fireEvent.click(screen.getByText("öffnen"));
    fireEvent.keyDown(screen.getByTestId("dlg"), { key: "Escape" });
    expect(screen.queryByText("Inhalt")).toBeNull();
  });

  it("Esc does nothing on a non-dismissible dialog, which has no close button", () => {
    render(<Opener dismissible={false} />);
    fireEvent.click(screen.getByText("öffnen"));
    fireEvent.keyDown(screen.getByTestId("dlg"), { key: "Escape" });
    const cancel = new Event("cancel", { cancelable: true });
    screen.getByTestId("dlg").dispatchEvent(cancel);
    expect(cancel.defaultPrevented).toBe(true);
    expect(screen.getByText("Inhalt")).toBeTruthy();
    expect(screen.queryByLabelText("Schließen")).toBeNull();
  });

  it("leaves focus alone when the opener is gone", () => {
    render(<Opener />);
    fireEvent.click(screen.getByText("öffnen"));
    fireEvent.click(screen.getByText("Opener entfernen"));
    expect(() => fireEvent.click(screen.getByText("zu"))).not.toThrow();
    expect(screen.queryByText("öffnen")).toBeNull();
  });
});

describe("fitTextLayout", () => {
  const widths = [100, 200, 300] as const;
  it.each([
    ["empty box keeps the design size at 100 %", 0, { size: 20, stretch: 100 }],
    ["narrower than 50 % scales down", 50, { size: 12, stretch: 50 }],
    ["exactly the 50 % width", 100, { size: 20, stretch: 50 }],
    ["between 50 % and 100 %", 150, { size: 20, stretch: 75 }],
    ["exactly the 100 % width", 200, { size: 20, stretch: 100 }],
    ["between 100 % and 150 %", 250, { size: 20, stretch: 125 }],
    ["wider than 150 % scales up, clamped", 600, { size: 26, stretch: 150 }],
  ])("%s", (_n, box, want) => {
    expect(fitTextLayout(box, widths, 20, 12, 26)).toEqual(want);
  });
  it("unmeasured widths keep the design size", () => {
    expect(fitTextLayout(300, [0, 0, 0], 22, 12, 26)).toEqual({ size: 22, stretch: 100 });
  });
});

describe("rovingTarget", () => {
  // A three-column grid of eight items: rows 0-2, 3-5, 6-7.
  it.each([
    ["ArrowRight on the last item stays", "ArrowRight", 7, 8, 3, false, 7],
    ["ArrowDown from the last row goes to the last item", "ArrowDown", 6, 8, 3, false, 7],
    ["ArrowDown from the row above", "ArrowDown", 4, 8, 3, false, 7],
    ["ArrowUp from the first row stays", "ArrowUp", 1, 8, 3, false, 0],
    ["Home", "Home", 5, 8, 3, false, 0],
    ["End", "End", 0, 8, 3, false, 7],
    ["ArrowRight in a vertical list is ignored", "ArrowRight", 2, 8, 1, false, null],
    ["ArrowDown in a horizontal row is ignored", "ArrowDown", 2, 8, 1, true, null],
    ["ArrowRight in a horizontal row moves", "ArrowRight", 2, 8, 1, true, 3],
    ["other keys do not move", "a", 2, 8, 1, false, null],
  ] as const)("%s", (_n, key, index, count, columns, horizontal, want) => {
    expect(rovingTarget(key, index, count, columns, horizontal)).toBe(want);
  });
});

describe("OutputBar", () => {
  it("announces running progress in whole tens", () => {
    const at = (p: number | null) => outputAnnouncement({ kind: "running", label: "Export", progress: p });
    expect(at(0.3)).toBe("Export: 30 %");
    expect(at(0.39)).toBe("Export: 30 %");
    expect(at(0.4)).toBe("Export: 40 %");
    expect(at(null)).toBe("");
    expect(outputAnnouncement({ kind: "done", message: "m", announce: "Gespeichert" })).toBe("Gespeichert");
  });

  it("registers its action: ready runs, blocked jumps to the cause, soft-disabled still clickable", () => {
    const onJump = vi.fn();
    const onRun = vi.fn();
    const blocked: OutputState = { kind: "blocked", label: "Exportieren", reason: "Datei fehlt", onJump };
    const { rerender, unmount } = render(
      <TipProvider>
        <OutputBar state={blocked} />
      </TipProvider>,
    );
    const button = screen.getByRole("button", { name: /Exportieren/ });
    expect(button.getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(button);
    outputActionStore.getState().run?.();
    expect(onJump).toHaveBeenCalledTimes(2);
    rerender(
      <TipProvider>
        <OutputBar state={{ kind: "ready", label: "Exportieren", onRun }} />
      </TipProvider>,
    );
    act(() => outputActionStore.getState().run?.());
    expect(onRun).toHaveBeenCalledOnce();
    rerender(
      <TipProvider>
        <OutputBar state={{ kind: "running", label: "Exportieren", progress: 0.456 }} />
      </TipProvider>,
    );
    outputActionStore.getState().run?.();
    expect(onRun).toHaveBeenCalledOnce();
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("46");
    unmount();
    expect(outputActionStore.getState().run).toBeNull();
  });
});

describe("SelectField", () => {
  it("carries the chosen option's full label as tooltip, for a field too narrow for it", () => {
    const long = "Sommerkollektion mit einem Namen, der länger ist als das Feld";
    const options = [
      { value: "a", label: long },
      { value: "b", label: "Kurz" },
    ];
    const { rerender } = render(<SelectField label="Projekt" value="a" onChange={() => {}} options={options} />);
    expect(screen.getByRole("combobox", { name: "Projekt" }).getAttribute("title")).toBe(long);
    rerender(<SelectField label="Projekt" value="b" onChange={() => {}} options={options} />);
    expect(screen.getByRole("combobox", { name: "Projekt" }).getAttribute("title")).toBe("Kurz");
  });
});

describe("NumberField", () => {
  // A field from 20 to 400 whose value can also be set from outside (a preset).
  function Sized() {
    const [v, setV] = useState(100);
    return (
      <>
        <NumberField
          label="Breite"
          value={v}
          format={(x) => x.toFixed(1).replace(".", ",")}
          parse={(t) => (/^\d+$/.test(t) ? Math.min(400, Math.max(20, Number(t))) : null)}
          onChange={setV}
          data-testid="n"
        />
        <output data-testid="v">{v}</output>
        <button type="button" onClick={() => setV(250)}>
          Vorgabe
        </button>
      </>
    );
  }

  it("applies each edit clamped but shows the clamped form only when left or set from elsewhere", () => {
    render(<Sized />);
    const field = screen.getByTestId("n") as HTMLInputElement;
    const value = () => screen.getByTestId("v").textContent;
    act(() => field.focus());
    const steps: [string, string][] = [
      ["", "100"],
      ["5", "20"],
      ["50", "50"],
      ["500", "400"],
    ];
    for (const [typed, applied] of steps) {
      fireEvent.change(field, { target: { value: typed } });
      expect([field.value, value()]).toEqual([typed, applied]);
    }
    act(() => field.blur());
    expect(field.value).toBe("400,0");
    // A value from elsewhere shows at once, also in a focused field.
    act(() => field.focus());
    fireEvent.change(field, { target: { value: "7" } });
    fireEvent.click(screen.getByRole("button", { name: "Vorgabe" }));
    expect(field.value).toBe("250,0");
  });
});

describe("ProgressBar", () => {
  it("clamps the value and reports the rounded percentage", () => {
    render(<ProgressBar value={1.7} label="x" />);
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("100");
  });
});

describe("windowPadding", () => {
  // The root's box is the window in the page's own units: its size divided by
  // the app zoom in this web view, the window itself without zoom.
  it.each([
    ["no zoom", 1280, 800, { top: 8, left: 8, right: 8, bottom: 8 }],
    ["150 %", 1280 / 1.5, 800 / 1.5, { top: 8, left: 8, right: 8 + 1280 / 3, bottom: 8 + 800 / 3 }],
    ["50 %", 2560, 1600, { top: 8, left: 8, right: 8 - 1280, bottom: 8 - 800 }],
    ["no layout yet", 0, 0, { top: 8, left: 8, right: 8, bottom: 8 }],
  ])("%s", (_name, width, height, want) => {
    vi.spyOn(window, "innerWidth", "get").mockReturnValue(1280);
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(800);
    vi.spyOn(document.documentElement, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, width, height));
    const got = windowPadding(8);
    for (const side of ["top", "left", "right", "bottom"] as const) expect(got[side]).toBeCloseTo(want[side], 6);
  });
});

describe("MoreMenu", () => {
  it("does not leave its tooltip open once its menu has closed", async () => {
    const chosen = vi.fn();
    render(
      <TipProvider>
        <MoreMenu label="Weitere Aktionen: Plakat" entries={[{ id: "open", label: "Öffnen", onSelect: chosen }]} />
      </TipProvider>,
    );
    const trigger = screen.getByRole("button", { name: "Weitere Aktionen: Plakat" });
    fireEvent.pointerDown(trigger, { button: 0, pointerType: "mouse" });
    fireEvent.click(await screen.findByRole("menuitem", { name: "Öffnen" }));
    expect(chosen).toHaveBeenCalled();
    // The closed menu hands the focus back to its button, for the keyboard.
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(document.activeElement).toBe(trigger);
    expect(screen.queryByRole("tooltip")).toBeNull();
    // Focus that comes anew shows it again.
    act(() => trigger.blur());
    act(() => trigger.focus());
    expect((await screen.findByRole("tooltip")).textContent).toBe("Weitere Aktionen: Plakat");
  });
});
