import { useEffect, useRef } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { useSettings } from "../ipc/query";
import { outputActionStore, overlayStore } from "../stores/stores";
import { clamp } from "../text/format";
import { isMacPlatform, isTextEntry, matchesCombo, type KeyLike } from "./keys";
import { currentLocation, navigate } from "./router";
import { ONBOARDING_PATH, SETTINGS_PATH, routeByDigit } from "./routes";

export const OPEN_FILE_EVENT = "veltro:open-file";

export function dispatchOpenFile(): void {
  window.dispatchEvent(new CustomEvent(OPEN_FILE_EVENT));
}

export const ZOOM_MIN = 50;
export const ZOOM_MAX = 200;
export const ZOOM_STEP = 10;

// Zoom steps add up from a local value, so fast presses do not wait for the reply.
export function createZoomStepper(write: (zoomPercent: number) => Promise<unknown>) {
  let current = 100;
  let pending = 0;
  return {
    sync(fromSettings: number | undefined) {
      if (pending === 0) current = fromSettings ?? 100;
    },
    set(next: number): number {
      current = clamp(next, ZOOM_MIN, ZOOM_MAX);
      pending += 1;
      void write(current)
        .catch(() => {})
        .finally(() => {
          pending -= 1;
        });
      return current;
    },
    by(delta: number): number {
      return this.set(current + delta);
    },
    get current() {
      return current;
    },
  };
}

const FOCUSABLE =
  'button:not([disabled]), a[href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function rendered(el: HTMLElement): boolean {
  return el.getClientRects().length > 0;
}

export function focusNextRegion(backwards = false, root: ParentNode = document): void {
  const regions = Array.from(root.querySelectorAll<HTMLElement>("[data-region]")).filter(rendered);
  if (regions.length === 0) return;
  const active = document.activeElement;
  const at = regions.findIndex((r) => r === active || (active !== null && r.contains(active)));
  let next: number;
  if (at < 0) next = backwards ? regions.length - 1 : 0;
  else next = (at + (backwards ? -1 : 1) + regions.length) % regions.length;
  const target = regions[next]!;
  const auto = target.querySelector<HTMLElement>("[data-autofocus]");
  const first = auto ?? Array.from(target.querySelectorAll<HTMLElement>(FOCUSABLE)).find((el) => el !== target);
  (first ?? target).focus();
}

export interface ShortcutDeps {
  mac: boolean;
  zoom: { by(delta: number): number; set(v: number): number };
}

const ZOOM_IN = ["mod+=", "mod+plus"];

// Returns true when the key was handled.
export function handleGlobalKey(e: KeyLike & { target: EventTarget | null; preventDefault(): void }, deps: ShortcutDeps): boolean {
  const { mac } = deps;
  const m = (combo: string) => matchesCombo(e, combo, mac);
  const path = currentLocation().pathname;
  const onboarding = path === ONBOARDING_PATH || path.startsWith(ONBOARDING_PATH + "/");
  const mod = mac ? e.metaKey : e.ctrlKey;

  const act = (fn: () => void) => {
    e.preventDefault();
    fn();
    return true;
  };

  if (!onboarding) {
    for (let digit = 1; digit <= 7; digit++) {
      if (m(`mod+${digit}`)) {
        const row = routeByDigit(digit);
        return act(() => row && navigate(row.path));
      }
    }
    if (m("mod+k")) return act(() => overlayStore.getState().setPalette(!overlayStore.getState().paletteOpen));
  }
  if (m("mod+enter")) {
    const run = outputActionStore.getState().run;
    if (run) return act(run);
    return false;
  }
  if (!onboarding) {
    if (m("mod+j")) {
      return act(() => {
        const overlays = overlayStore.getState();
        // The panel would open behind the modal palette: the palette makes way, as its own entry does.
        if (!overlays.jobsOpen) overlays.setPalette(false);
        overlays.setJobs(!overlays.jobsOpen);
      });
    }
    if (m("mod+,")) return act(() => navigate(SETTINGS_PATH));
    if (m("mod+n")) return act(() => navigate("/start?neu=1"));
    if (m("mod+o")) return act(dispatchOpenFile);
  }
  if (ZOOM_IN.some(m)) return act(() => deps.zoom.by(ZOOM_STEP));
  if (m("mod+-")) return act(() => deps.zoom.by(-ZOOM_STEP));
  if (m("mod+0")) return act(() => deps.zoom.set(100));
  if (e.key === "F6") return act(() => focusNextRegion(e.shiftKey));
  if (e.key === "F1" || (e.key === "?" && !isTextEntry(e.target) && !e.ctrlKey && !e.metaKey && !mod)) {
    return act(() => overlayStore.getState().setHelp(true));
  }
  return false;
}

export function useGlobalShortcuts(): void {
  const client = useQueryClient();
  const settings = useSettings();
  const zoomRef = useRef<ReturnType<typeof createZoomStepper> | null>(null);
  if (!zoomRef.current) {
    zoomRef.current = createZoomStepper(async (zoomPercent) => {
      await callCommand("settings_update", { req: { ui: { zoomPercent } } });
      await client.invalidateQueries({ queryKey: ["settings_get"] });
    });
  }
  const zoom = zoomRef.current;
  zoom.sync(settings.data?.ui?.zoomPercent);

  useEffect(() => {
    const mac = isMacPlatform();
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.isComposing) return;
      handleGlobalKey(e, { mac, zoom });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [zoom]);
}
