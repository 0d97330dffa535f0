import { describe, expect, it } from "vitest";
import { ariaCombo, formatCombo, isTextEntry, matchesCombo, type KeyLike } from "./keys";

describe("formatCombo", () => {
  it.each([
    ["mod+k", false, "Strg+K"],
    ["mod+k", true, "⌘K"],
    ["mod+shift+1", false, "Strg+Umschalt+1"],
    ["mod+shift+1", true, "⌘⇧1"],
    ["alt+enter", false, "Alt+↵"],
    ["alt+enter", true, "⌥↵"],
    ["esc", false, "Esc"],
    ["escape", true, "Esc"],
    ["space", false, "Leertaste"],
    ["left", false, "←"],
    ["mod+,", false, "Strg+,"],
    ["mod+plus", false, "Strg++"],
    ["mod++", false, "Strg++"],
    ["mod+=", false, "Strg+="],
    ["shift+F6", false, "Umschalt+F6"],
  ])("%s (mac %s) -> %s", (combo, mac, want) => {
    expect(formatCombo(combo, mac)).toBe(want);
  });

  it("announces mod as Control", () => {
    expect(ariaCombo("mod+j")).toBe("Control+J");
    expect(ariaCombo("mod+,")).toBe("Control+,");
  });
});

const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("matchesCombo", () => {
  const cases: { name: string; e: KeyLike; combo: string; mac: boolean; want: boolean }[] = [
    { name: "Ctrl+K", e: key("k", { ctrlKey: true }), combo: "mod+k", mac: false, want: true },
    { name: "Ctrl+Shift+K still matches a character", e: key("K", { ctrlKey: true, shiftKey: true }), combo: "mod+k", mac: false, want: true },
    { name: "K alone is not Ctrl+K", e: key("k"), combo: "mod+k", mac: false, want: false },
    { name: "Ctrl+Meta+K never matches off the Mac", e: key("k", { ctrlKey: true, metaKey: true }), combo: "mod+k", mac: false, want: false },
    { name: "Meta+K is not Ctrl+K off the Mac", e: key("k", { metaKey: true }), combo: "mod+k", mac: false, want: false },
    { name: "Cmd+K on the Mac", e: key("k", { metaKey: true }), combo: "mod+k", mac: true, want: true },
    { name: "Ctrl+K is not mod on the Mac", e: key("k", { ctrlKey: true }), combo: "mod+k", mac: true, want: false },
    { name: "German Ctrl+Shift+1 gives ! and is not Ctrl+1", e: key("!", { ctrlKey: true, shiftKey: true }), combo: "mod+1", mac: false, want: false },
    { name: "Ctrl+1", e: key("1", { ctrlKey: true }), combo: "mod+1", mac: false, want: true },
    { name: "German Ctrl and plus key", e: key("+", { ctrlKey: true }), combo: "mod+plus", mac: false, want: true },
    { name: "English Ctrl and = key", e: key("=", { ctrlKey: true }), combo: "mod+=", mac: false, want: true },
    { name: "Alt must match", e: key("k", { ctrlKey: true, altKey: true }), combo: "mod+k", mac: false, want: false },
    { name: "AltGr-style Alt+Ctrl matches with alt in the combo", e: key("k", { ctrlKey: true, altKey: true }), combo: "mod+alt+k", mac: false, want: true },
    { name: "Enter without Shift", e: key("Enter", { ctrlKey: true }), combo: "mod+enter", mac: false, want: true },
    { name: "Shift is compared for named keys", e: key("Enter", { ctrlKey: true, shiftKey: true }), combo: "mod+enter", mac: false, want: false },
    { name: "Shift+Enter with shift in the combo", e: key("Enter", { shiftKey: true }), combo: "shift+enter", mac: false, want: true },
    { name: "Esc", e: key("Escape"), combo: "esc", mac: false, want: true },
    { name: "Space", e: key(" "), combo: "space", mac: false, want: true },
    { name: "Arrow", e: key("ArrowLeft"), combo: "left", mac: false, want: true },
    { name: "Ctrl+,", e: key(",", { ctrlKey: true }), combo: "mod+,", mac: false, want: true },
    { name: "Ctrl+8 is not Ctrl+1", e: key("8", { ctrlKey: true }), combo: "mod+1", mac: false, want: false },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(matchesCombo(c.e, c.combo, c.mac)).toBe(c.want);
    });
  }
});

describe("isTextEntry", () => {
  it.each([
    ["<input>", true],
    ['<input type="search">', true],
    ['<input type="checkbox">', false],
    ['<input type="range">', false],
    ["<textarea></textarea>", true],
    ["<select></select>", true],
    ["<button></button>", false],
    ['<div contenteditable="true"></div>', true],
  ])("%s", (html, want) => {
    const host = document.createElement("div");
    host.innerHTML = html;
    document.body.appendChild(host);
    expect(isTextEntry(host.firstElementChild)).toBe(want);
    host.remove();
  });
  it("null is no text entry", () => expect(isTextEntry(null)).toBe(false));
});
