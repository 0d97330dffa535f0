import { useCallback, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";

export interface RovingOptions {
  count: number;
  columns?: number;
  horizontal?: boolean;
  onEnter?: (index: number, e: KeyboardEvent) => void;
  onModEnter?: (index: number, e: KeyboardEvent) => void;
  onMove?: (index: number) => void;
  onKey?: (e: KeyboardEvent, index: number) => void;
}

// The next index for a key, or null when the key does not move.
export function rovingTarget(
  key: string,
  index: number,
  count: number,
  columns = 1,
  horizontal = false,
): number | null {
  if (count <= 0) return null;
  let next: number | null = null;
  const vertical = !horizontal && columns === 1;
  const singleRow = horizontal && columns === 1;
  switch (key) {
    case "ArrowDown":
      if (!singleRow) next = index + columns;
      break;
    case "ArrowUp":
      if (!singleRow) next = index - columns;
      break;
    case "ArrowRight":
      if (!vertical) next = index + 1;
      break;
    case "ArrowLeft":
      if (!vertical) next = index - 1;
      break;
    case "Home":
      next = 0;
      break;
    case "End":
      next = count - 1;
      break;
  }
  if (next === null) return null;
  return Math.min(count - 1, Math.max(0, next));
}

export function useRovingList({ count, columns = 1, horizontal = false, onEnter, onModEnter, onMove, onKey }: RovingOptions) {
  const [rawActive, setActive] = useState(0);
  const active = count > 0 ? Math.min(count - 1, Math.max(0, rawActive)) : 0;
  const container = useRef<HTMLElement | null>(null);

  const focusItem = useCallback((index: number) => {
    requestAnimationFrame(() => {
      const el = container.current?.querySelector<HTMLElement>(`[data-roving-index="${index}"]`);
      if (!el) return;
      el.focus({ preventScroll: true });
      el.scrollIntoView?.({ block: "nearest", inline: "nearest" });
    });
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    const item = (e.target as HTMLElement).closest?.("[data-roving-index]");
    if (!item || !container.current?.contains(item)) return;
    const index = Number(item.getAttribute("data-roving-index"));
    onKey?.(e, index);
    if (e.defaultPrevented) return;
    if (e.key === "Enter") {
      if ((e.ctrlKey || e.metaKey) && onModEnter) onModEnter(index, e);
      else if (!e.ctrlKey && !e.metaKey && onEnter) onEnter(index, e);
      return;
    }
    const next = rovingTarget(e.key, index, count, columns, horizontal);
    if (next === null) return;
    e.preventDefault();
    setActive(next);
    onMove?.(next);
    focusItem(next);
  };

  const onFocus = (e: FocusEvent<HTMLElement>) => {
    const item = (e.target as HTMLElement).closest?.("[data-roving-index]");
    if (item) setActive(Number(item.getAttribute("data-roving-index")));
  };

  return {
    active,
    setActive,
    focusItem,
    containerProps: {
      ref: (el: HTMLElement | null) => {
        container.current = el;
      },
      onKeyDown,
      onFocus,
    },
    itemProps: (index: number) => ({
      "data-roving-index": index,
      tabIndex: index === active ? 0 : -1,
      "aria-selected": index === active,
    }),
  };
}
