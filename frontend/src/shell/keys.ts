// Key combinations: "mod+shift+k" style texts, their display and their matching.
import { texts } from "../text/texts";

export type Combo = string;

export function isMacPlatform(): boolean {
  if (typeof navigator === "undefined") return false;
  const nav = navigator as Navigator & { userAgentData?: { platform?: string } };
  const name = nav.userAgentData?.platform || nav.platform || "";
  return /mac|iphone|ipad/i.test(name);
}

const k = texts.common.keys;

// Key names in the platform's notation: words from the dictionary, arrows and
// the Mac's modifier signs as they are printed on the keys.
const WIN_NAMES: Record<string, string> = {
  mod: k.ctrl,
  shift: k.shift,
  alt: k.alt,
  enter: k.enter,
  esc: k.esc,
  escape: k.esc,
  space: k.space,
  left: "←",
  right: "→",
  up: "↑",
  down: "↓",
  plus: "+",
};

const MAC_NAMES: Record<string, string> = {
  ...WIN_NAMES,
  mod: k.cmd,
  shift: "⇧",
  alt: "⌥",
};

function splitCombo(combo: Combo): string[] {
  // "mod++" names the plus key; keep it as the final part.
  if (combo.endsWith("++")) return [...combo.slice(0, -2).split("+").filter(Boolean), "+"];
  return combo.split("+").filter((p) => p !== "");
}

export function formatCombo(combo: Combo, mac = isMacPlatform()): string {
  const names = mac ? MAC_NAMES : WIN_NAMES;
  const parts = splitCombo(combo.toLowerCase()).map((p) => names[p] ?? p.toUpperCase());
  return parts.join(mac ? "" : "+");
}

// For aria-keyshortcuts: "mod" reads as Control.
export function ariaCombo(combo: Combo): string {
  return splitCombo(combo)
    .map((p) => {
      const l = p.toLowerCase();
      if (l === "mod") return "Control";
      if (l === "shift") return "Shift";
      if (l === "alt") return "Alt";
      if (p.length === 1) return p.toUpperCase();
      return p;
    })
    .join("+");
}

const KEY_MAP: Record<string, string> = {
  plus: "+",
  esc: "escape",
  space: " ",
  left: "arrowleft",
  right: "arrowright",
  up: "arrowup",
  down: "arrowdown",
};

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function matchesCombo(event: KeyLike, combo: Combo, mac = isMacPlatform()): boolean {
  const parts = splitCombo(combo.toLowerCase());
  const final = parts[parts.length - 1];
  if (final === undefined) return false;
  const mods = new Set(parts.slice(0, -1));
  const wantMod = mods.has("mod");
  if (mac) {
    if (wantMod !== event.metaKey) return false;
  } else {
    if (event.metaKey) return false;
    if (wantMod !== event.ctrlKey) return false;
  }
  if (mods.has("alt") !== event.altKey) return false;
  const mapped = KEY_MAP[final] ?? final;
  if (mapped.length > 1 && mods.has("shift") !== event.shiftKey) return false;
  return event.key.toLowerCase() === mapped;
}

export function isTextEntry(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const el = target as HTMLElement;
  if (el.isContentEditable) return true;
  const tag = el.tagName.toLowerCase();
  if (tag === "textarea" || tag === "select") return true;
  if (tag === "input") {
    const type = ((el as HTMLInputElement).type || "text").toLowerCase();
    return !["checkbox", "radio", "button", "submit", "range"].includes(type);
  }
  return false;
}

// A page acts on a single key only without Ctrl, Meta and Alt, and only while
// the user allows single keys (ui.singleKeyShortcuts, on unless set).
export function singleKeyAllowed(
  event: Pick<KeyLike, "ctrlKey" | "metaKey" | "altKey">,
  ui: { singleKeyShortcuts?: boolean } | undefined,
): boolean {
  return !event.ctrlKey && !event.metaKey && !event.altKey && (ui?.singleKeyShortcuts ?? true);
}
