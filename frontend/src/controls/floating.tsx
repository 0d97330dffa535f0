import { forwardRef, type ForwardRefExoticComponent, type RefAttributes } from "react";

export interface SidePadding {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

// Collision padding that keeps a floating element `px` inside the window. The
// positioning library takes the window's size in unzoomed pixels, while this
// web view measures boxes under the app zoom in zoomed ones. The root fills the
// window, so its box is the window in the units the library compares; the
// right and bottom sides take up the difference.
export function windowPadding(px: number): SidePadding {
  const box = document.documentElement.getBoundingClientRect();
  if (!(box.width > 0 && box.height > 0)) return { top: px, right: px, bottom: px, left: px };
  return {
    top: px,
    left: px,
    right: px + window.innerWidth - box.width,
    bottom: px + window.innerHeight - box.height,
  };
}

type CollisionPadding = number | Partial<Record<keyof SidePadding, number>>;

// A floating content part (tooltip, popover, menu) kept 8px inside the window.
// It renders only while open, so the window is measured then and not on every
// render of a trigger.
export function keptInWindow<P extends { collisionPadding?: CollisionPadding }>(
  Content: ForwardRefExoticComponent<P & RefAttributes<HTMLDivElement>>,
) {
  return forwardRef<HTMLDivElement, Omit<P, "collisionPadding">>(function InWindow(props, ref) {
    const all = { ...props, collisionPadding: windowPadding(8) } as unknown as P;
    return <Content {...all} ref={ref} />;
  });
}
