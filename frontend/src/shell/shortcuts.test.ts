import { beforeEach, describe, expect, it, vi } from "vitest";
import { outputActionStore, overlayStore } from "../stores/stores";
import { createZoomStepper, focusNextRegion, handleGlobalKey, OPEN_FILE_EVENT } from "./shortcuts";
import { currentLocation, navigate } from "./router";

function press(key: string, mods: { ctrl?: boolean; shift?: boolean; meta?: boolean; alt?: boolean } = {}, target: EventTarget | null = document.body) {
  let prevented = false;
  const e = {
    key,
    ctrlKey: !!mods.ctrl,
    shiftKey: !!mods.shift,
    metaKey: !!mods.meta,
    altKey: !!mods.alt,
    target,
    preventDefault: () => {
      prevented = true;
    },
  };
  return { e, prevented: () => prevented };
}

describe("createZoomStepper", () => {
  it("adds up fast presses from the local value and clamps each write", async () => {
    const writes: number[] = [];
    const resolvers: (() => void)[] = [];
    const z = createZoomStepper((v) => {
      writes.push(v);
      return new Promise<void>((r) => resolvers.push(r));
    });
    z.sync(180);
    for (let i = 0; i < 5; i++) z.by(10);
    expect(writes).toEqual([190, 200, 200, 200, 200]);
    // A settings answer arriving mid-way does not move the local value back.
    z.sync(180);
    expect(z.current).toBe(200);
    resolvers.forEach((r) => r());
    await new Promise((r) => setTimeout(r, 0));
    z.sync(200);
    expect(z.by(-10)).toBe(190);
    expect(z.set(100)).toBe(100);
    z.sync(undefined);
    expect(z.current).toBe(100);
  });

  it("takes the settings value only while no write is under way, also after a failure", async () => {
    const z = createZoomStepper(() => Promise.reject(new Error("nein")));
    z.sync(60);
    expect(z.by(-20)).toBe(50);
    await new Promise((r) => setTimeout(r, 0));
    z.sync(70);
    expect(z.current).toBe(70);
  });
});

describe("handleGlobalKey", () => {
  const zoom = { by: vi.fn(() => 0), set: vi.fn(() => 0) };
  const deps = { mac: false, zoom };
  beforeEach(() => {
    navigate("/start", { replace: true });
    overlayStore.setState({ paletteOpen: false, helpOpen: false, jobsOpen: false });
    outputActionStore.getState().set(null);
    zoom.by.mockClear();
    zoom.set.mockClear();
  });

  it("Ctrl+digit navigates; Ctrl+8 and Ctrl+Shift+1 do nothing", () => {
    const p = press("4", { ctrl: true });
    expect(handleGlobalKey(p.e, deps)).toBe(true);
    expect(p.prevented()).toBe(true);
    expect(currentLocation().pathname).toBe("/druck");
    expect(handleGlobalKey(press("8", { ctrl: true }).e, deps)).toBe(false);
    expect(handleGlobalKey(press("!", { ctrl: true, shift: true }).e, deps)).toBe(false);
    expect(currentLocation().pathname).toBe("/druck");
  });

  it("toggles palette and jobs, navigates to settings and new project", () => {
    handleGlobalKey(press("k", { ctrl: true }).e, deps);
    expect(overlayStore.getState().paletteOpen).toBe(true);
    handleGlobalKey(press("k", { ctrl: true }).e, deps);
    expect(overlayStore.getState().paletteOpen).toBe(false);
    handleGlobalKey(press("j", { ctrl: true }).e, deps);
    expect(overlayStore.getState().jobsOpen).toBe(true);
    handleGlobalKey(press(",", { ctrl: true }).e, deps);
    expect(currentLocation().pathname).toBe("/einstellungen");
    handleGlobalKey(press("n", { ctrl: true }).e, deps);
    expect(currentLocation()).toEqual({ pathname: "/start", search: "?neu=1" });
  });

  it("Ctrl+Enter runs the output action only when there is one", () => {
    const p = press("Enter", { ctrl: true });
    expect(handleGlobalKey(p.e, deps)).toBe(false);
    expect(p.prevented()).toBe(false);
    const run = vi.fn();
    outputActionStore.getState().set(run);
    expect(handleGlobalKey(press("Enter", { ctrl: true }).e, deps)).toBe(true);
    expect(run).toHaveBeenCalledOnce();
  });

  it("Ctrl+O sends the open-file event", () => {
    const seen = vi.fn();
    window.addEventListener(OPEN_FILE_EVENT, seen);
    handleGlobalKey(press("o", { ctrl: true }).e, deps);
    window.removeEventListener(OPEN_FILE_EVENT, seen);
    expect(seen).toHaveBeenCalledOnce();
  });

  it("zoom keys: German plus, English equals, minus and zero", () => {
    handleGlobalKey(press("+", { ctrl: true }).e, deps);
    handleGlobalKey(press("=", { ctrl: true }).e, deps);
    handleGlobalKey(press("-", { ctrl: true }).e, deps);
    handleGlobalKey(press("0", { ctrl: true }).e, deps);
    expect(zoom.by.mock.calls).toEqual([[10], [10], [-10]]);
    expect(zoom.set.mock.calls).toEqual([[100]]);
  });

  it("? opens help except in a text field; F1 opens it there too", () => {
    const input = document.createElement("input");
    expect(handleGlobalKey(press("?", {}, input).e, deps)).toBe(false);
    expect(overlayStore.getState().helpOpen).toBe(false);
    expect(handleGlobalKey(press("?", { ctrl: true }).e, deps)).toBe(false);
    expect(handleGlobalKey(press("F1", {}, input).e, deps)).toBe(true);
    expect(overlayStore.getState().helpOpen).toBe(true);
    overlayStore.getState().setHelp(false);
    expect(handleGlobalKey(press("?").e, deps)).toBe(true);
    expect(overlayStore.getState().helpOpen).toBe(true);
  });

  it("on the onboarding address only F6, F1, ?, Ctrl+Enter and zoom work", () => {
    navigate("/erststart", { replace: true });
    expect(handleGlobalKey(press("1", { ctrl: true }).e, deps)).toBe(false);
    expect(handleGlobalKey(press("k", { ctrl: true }).e, deps)).toBe(false);
    expect(handleGlobalKey(press("j", { ctrl: true }).e, deps)).toBe(false);
    expect(overlayStore.getState().paletteOpen).toBe(false);
    expect(currentLocation().pathname).toBe("/erststart");
    expect(handleGlobalKey(press("0", { ctrl: true }).e, deps)).toBe(true);
    expect(handleGlobalKey(press("F1").e, deps)).toBe(true);
  });
});

describe("focusNextRegion", () => {
  it("wraps through the rendered regions and picks a focus target inside", () => {
    const host = document.createElement("div");
    host.innerHTML = `
      <nav data-region="rail" tabindex="-1"><a href="#/start" id="r1">Start</a></nav>
      <main data-region="preview" tabindex="-1" id="p"><button disabled>x</button></main>
      <aside data-region="inspector" tabindex="-1"><button id="i1">a</button><input id="i2" data-autofocus></aside>`;
    document.body.appendChild(host);
    // happy-dom lays out nothing; count every region as rendered.
    const spy = vi.spyOn(HTMLElement.prototype, "getClientRects").mockReturnValue([{}] as unknown as DOMRectList);
    try {
      (document.activeElement as HTMLElement | null)?.blur();
      focusNextRegion(false);
      expect(document.activeElement?.id).toBe("r1");
      focusNextRegion(false);
      expect(document.activeElement?.id).toBe("p");
      focusNextRegion(false);
      expect(document.activeElement?.id).toBe("i2");
      focusNextRegion(false);
      expect(document.activeElement?.id).toBe("r1");
      focusNextRegion(true);
      expect(document.activeElement?.id).toBe("i2");
      (document.activeElement as HTMLElement).blur();
      focusNextRegion(true);
      expect(document.activeElement?.id).toBe("i2");
    } finally {
      spy.mockRestore();
      host.remove();
    }
  });
});
