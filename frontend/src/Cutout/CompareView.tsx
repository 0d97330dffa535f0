// Before and after over a chosen backdrop, split by a divider that the pointer
// or the keys move.
import { useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { texts } from "../text/texts";
import { dividerAfterKey, dividerAt } from "./logic";
import type { Backdrop } from "./types";

const cc = texts.cutout.compare;

export interface CompareViewProps {
  beforeUrl: string;
  afterUrl: string | null;
  backdrop: Backdrop;
  alt: string;
}

export function CompareView({ beforeUrl, afterUrl, backdrop, alt }: CompareViewProps) {
  const [position, setPosition] = useState(50);
  const view = useRef<HTMLDivElement>(null);
  const pressed = useRef(false);

  const follow = (e: PointerEvent<HTMLDivElement>) => {
    const box = view.current?.getBoundingClientRect();
    if (box) setPosition(dividerAt(e.clientX, box.left, box.width));
  };
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const next = dividerAfterKey(position, e.key, e.shiftKey);
    if (next === null) return;
    e.preventDefault();
    setPosition(next);
  };

  return (
    <div
      ref={view}
      className="cmp-view"
      data-backdrop={backdrop}
      data-testid="compare-view"
      onPointerDown={(e) => {
        pressed.current = true;
        e.currentTarget.setPointerCapture?.(e.pointerId);
        follow(e);
      }}
      onPointerMove={(e) => {
        if (pressed.current) follow(e);
      }}
      onPointerUp={(e) => {
        pressed.current = false;
        e.currentTarget.releasePointerCapture?.(e.pointerId);
      }}
      onPointerCancel={() => {
        pressed.current = false;
      }}
    >
      <div className="cmp-layer">
        <img src={beforeUrl} alt={alt} draggable={false} />
      </div>
      {afterUrl && (
        <>
          <div className="cmp-layer cmp-after" style={{ clipPath: `inset(0 0 0 ${position}%)` }} data-testid="compare-after">
            <img src={afterUrl} alt={alt} draggable={false} />
          </div>
          <span className="cmp-tag cmp-tag-before t-data">{cc.before}</span>
          <span className="cmp-tag cmp-tag-after t-data">{cc.after}</span>
          <div
            className="cmp-handle"
            style={{ left: `${position}%` }}
            role="slider"
            tabIndex={0}
            aria-label={cc.divider}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(position)}
            aria-valuetext={cc.dividerValue(Math.round(100 - position))}
            onKeyDown={onKey}
          >
            <span className="cmp-grip" aria-hidden="true" />
          </div>
        </>
      )}
    </div>
  );
}
