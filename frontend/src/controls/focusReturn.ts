// Where focus goes back to when an overlay closes. An overlay remembers the
// focused element and, behind it, where the overlay holding that element came
// from: the help opened from the palette returns to the palette's input while
// the palette is still open, and to what had focus before the palette once the
// palette is gone. Focus never drops to the page body on the way.

const origins = new WeakMap<Element, readonly HTMLElement[]>();
const HOST = "data-focus-host";

// The element with focus and the origins of the overlays around it, nearest first.
export function focusOrigin(): HTMLElement[] {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || active === document.body) return [];
  const host = active.closest(`[${HOST}]`);
  return [active, ...((host && origins.get(host)) ?? [])];
}

// Marks `host` as an overlay that was opened from `origin`.
export function holdFocusOrigin(host: HTMLElement, origin: readonly HTMLElement[]): void {
  host.setAttribute(HOST, "");
  origins.set(host, origin);
}

export function releaseFocusOrigin(host: HTMLElement): void {
  host.removeAttribute(HOST);
  origins.delete(host);
}

function tryFocus(el: HTMLElement | null | undefined): boolean {
  if (!el || !el.isConnected) return false;
  el.focus();
  return document.activeElement === el;
}

// Focuses the first origin that is still there and can take focus; else the
// page's work area, else its first region. Nothing when there was no origin
// (focus was on the body before).
export function returnFocus(origin: readonly HTMLElement[], fallbackWithoutOrigin = false): void {
  if (origin.length === 0 && !fallbackWithoutOrigin) return;
  for (const el of origin) if (tryFocus(el)) return;
  if (tryFocus(document.getElementById("main"))) return;
  tryFocus(document.querySelector<HTMLElement>("[data-region]"));
}
