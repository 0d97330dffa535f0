// The mockup preview: renders the shown colour at half the output size, at once
// when the placement or anything else but the colour changes, and after the
// colour has rested a moment. A new picture goes straight into the canvas, and
// the page may ask for one before it renders itself again.
import { memo, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { texts } from "../text/texts";
import { Notice } from "../controls/Status";
import { useDebounced } from "../controls/useDebounced";
import { describeAppError, toAppError } from "../ipc/errors";
import { MockupEngineError } from "./errors";
import { PreviewRequests } from "./previewRequests";
import type { MockupRenderClient } from "./renderClient";
import type { MockupInput } from "./types";

const mt = texts.mockup;
export const PREVIEW_SETTLE_MS = 60;
export const PREVIEW_SCALE = 0.5;

export function mockupErrorText(err: unknown): string {
  if (err instanceof MockupEngineError) return mt.errors[err.code];
  return describeAppError(toAppError(err)).text;
}

// Puts a bitmap into a canvas of its size, without a copy where the web view
// can; the bitmap is used up then.
function paintBitmap(canvas: HTMLCanvasElement, bitmap: ImageBitmap): void {
  // A size set again, even to the same value, would clear the canvas.
  if (canvas.width !== bitmap.width) canvas.width = bitmap.width;
  if (canvas.height !== bitmap.height) canvas.height = bitmap.height;
  const renderer = canvas.getContext("bitmaprenderer");
  if (renderer) {
    renderer.transferFromImageBitmap(bitmap);
    return;
  }
  const ctx = canvas.getContext("2d");
  ctx?.clearRect(0, 0, bitmap.width, bitmap.height);
  ctx?.drawImage(bitmap, 0, 0);
}

// Shows a rendered bitmap in a canvas of its own size.
export function BitmapCanvas({ bitmap, label }: { bitmap: ImageBitmap; label?: string }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    if (ref.current) paintBitmap(ref.current, bitmap);
  }, [bitmap]);
  return <canvas ref={ref} className="mk-canvas" role="img" aria-label={label} />;
}

// What decides the preview: a change of `immediate` renders at once, a change
// of the colour only once it has rested.
export function previewKeys(input: MockupInput | null): { immediate: string; full: string } {
  const base = input
    ? [input.template.id, input.printAreaMm, input.designUrl, input.placement, input.background, input.output]
    : null;
  return { immediate: JSON.stringify(base), full: JSON.stringify([base, input?.colorId]) };
}

// Lets the page ask for a picture at once, before it renders itself again.
export interface PreviewHandle {
  show(input: MockupInput): void;
}

type Status = "waiting" | "picture" | { error: string };

export const MockupPreview = memo(function MockupPreview({
  client,
  input,
  label,
  handle,
}: {
  client: MockupRenderClient | null;
  input: MockupInput | null;
  label: string | undefined;
  handle?: RefObject<PreviewHandle | null>;
}) {
  const [status, setStatus] = useState<Status>("waiting");
  const canvas = useRef<HTMLCanvasElement>(null);
  // A picture that came while no canvas was there.
  const unshown = useRef<ImageBitmap | null>(null);
  const serial = useRef(0);
  const requests = useRef<PreviewRequests | null>(null);
  const keys = previewKeys(input);
  const settledKey = useDebounced(keys.full, PREVIEW_SETTLE_MS);
  const seen = useRef<{ immediate: string; settled: string } | null>(null);

  // A picture goes into the canvas as it arrives, without a render of the
  // page; the serial counts the pictures shown, so a reader can tell a new one.
  const paint = (c: HTMLCanvasElement, bitmap: ImageBitmap) => {
    paintBitmap(c, bitmap);
    bitmap.close();
    serial.current += 1;
    c.dataset.serial = String(serial.current);
  };

  useEffect(() => {
    if (!client) return;
    const r = new PreviewRequests(client, PREVIEW_SCALE, {
      picture: (bitmap) => {
        if (canvas.current) {
          paint(canvas.current, bitmap);
          return;
        }
        unshown.current?.close();
        unshown.current = bitmap;
        setStatus("picture");
      },
      failed: (err) => setStatus({ error: mockupErrorText(err) }),
      asked: () => setStatus((s) => (typeof s === "object" ? "waiting" : s)),
    });
    requests.current = r;
    if (handle)
      handle.current = {
        show: (next) => {
          r.want(previewKeys(next).full, next);
        },
      };
    return () => {
      r.dispose();
      requests.current = null;
      if (handle) handle.current = null;
      seen.current = null;
    };
  }, [client, handle]);
  useEffect(
    () => () => {
      unshown.current?.close();
      unshown.current = null;
    },
    [],
  );

  useLayoutEffect(() => {
    const bitmap = unshown.current;
    if (!bitmap || !canvas.current) return;
    unshown.current = null;
    paint(canvas.current, bitmap);
  }, [status]);

  useEffect(() => {
    const changed = !seen.current || seen.current.immediate !== keys.immediate || seen.current.settled !== settledKey;
    seen.current = { immediate: keys.immediate, settled: settledKey };
    if (changed && input) requests.current?.want(keys.full, input);
  }, [input, keys.immediate, settledKey, keys.full, client]);

  if (typeof status === "object") return <Notice kind="error" title={status.error} />;
  if (status === "picture") return <canvas ref={canvas} className="mk-canvas" role="img" aria-label={label} data-testid="mockup-canvas" />;
  return (
    <span className="t-mute" role="status">
      {mt.stage.rendering}
    </span>
  );
});
