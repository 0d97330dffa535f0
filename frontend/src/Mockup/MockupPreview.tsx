// The mockup preview: renders the shown colour at half the output size, at once
// when the placement or anything else but the colour changes, and after the
// colour has rested a moment. Kept apart from the page so that a new picture
// re-renders only this part.
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { texts } from "../text/texts";
import { Notice } from "../controls/Status";
import { useDebounced } from "../controls/useDebounced";
import { describeAppError, toAppError } from "../ipc/errors";
import { MockupEngineError, isAbortError } from "./errors";
import type { MockupRenderClient, ShownUpdate } from "./renderClient";
import type { MockupInput } from "./types";

const mt = texts.mockup;
export const PREVIEW_SETTLE_MS = 60;
export const PREVIEW_SCALE = 0.5;

export function mockupErrorText(err: unknown): string {
  if (err instanceof MockupEngineError) return mt.errors[err.code];
  return describeAppError(toAppError(err)).text;
}

// Shows a rendered bitmap in a canvas of its own size. The bitmap is handed to
// the canvas without a copy where the web view can; it is used up then.
export function BitmapCanvas({ bitmap, label, testId, serial }: { bitmap: ImageBitmap; label?: string; testId?: string; serial?: number }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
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
  }, [bitmap]);
  // The serial counts the pictures shown, so a reader can tell a new one has arrived.
  return <canvas ref={ref} className="mk-canvas" role="img" aria-label={label} data-testid={testId} data-serial={serial} />;
}

// Draws an update onto the canvas: a whole picture sets the canvas's size, a
// box replaces its part of the picture there. The bitmap is used up.
function paint(canvas: HTMLCanvasElement, update: ShownUpdate): boolean {
  const { bitmap, x, y, width, height } = update;
  const whole = x === 0 && y === 0 && bitmap.width === width && bitmap.height === height;
  try {
    // A size set again, even to the same value, would clear the canvas.
    if (canvas.width !== width || canvas.height !== height) {
      if (!whole) return false;
      canvas.width = width;
      canvas.height = height;
    }
    const ctx = canvas.getContext("2d");
    if (!ctx) return false;
    ctx.clearRect(x, y, bitmap.width, bitmap.height);
    ctx.drawImage(bitmap, x, y);
    return true;
  } finally {
    bitmap.close();
  }
}

type Shown = "none" | "painted" | { error: string };

export const MockupPreview = memo(function MockupPreview({
  client,
  input,
  label,
}: {
  client: MockupRenderClient | null;
  input: MockupInput | null;
  label: string | undefined;
}) {
  const [shown, setShown] = useState<Shown>("none");
  const base = input
    ? [input.template.id, input.printAreaMm, input.designUrl, input.placement, input.background, input.output]
    : null;
  const immediateKey = JSON.stringify(base);
  const fullKey = JSON.stringify([base, input?.colorId]);
  const settledKey = useDebounced(fullKey, PREVIEW_SETTLE_MS);
  const seen = useRef<{ immediate: string; settled: string } | null>(null);
  const renderedKey = useRef<string | null>(null);
  const running = useRef<AbortController | null>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  // The update the canvas shows, for the next one to be drawn onto; the
  // serial counts the pictures shown, so a reader can tell a new one has arrived.
  const onCanvas = useRef<number | null>(null);
  const serial = useRef(0);
  const setCanvas = useCallback((element: HTMLCanvasElement | null) => {
    if (element !== canvas.current) onCanvas.current = null;
    canvas.current = element;
  }, []);

  useEffect(() => {
    const changed = !seen.current || seen.current.immediate !== immediateKey || seen.current.settled !== settledKey;
    seen.current = { immediate: immediateKey, settled: settledKey };
    if (!changed || !client || !input || renderedKey.current === fullKey) return;
    renderedKey.current = fullKey;
    running.current?.abort();
    const controller = new AbortController();
    running.current = controller;
    setShown((p) => (typeof p === "object" ? "none" : p));
    const onto = canvas.current ? onCanvas.current : null;
    client.renderUpdate(input, { scale: PREVIEW_SCALE, signal: controller.signal, onto }).then(
      (update) => {
        const target = canvas.current;
        if (controller.signal.aborted || !target) {
          update.bitmap.close();
          if (!controller.signal.aborted) renderedKey.current = null;
          return;
        }
        if (!paint(target, update)) {
          // Not drawable onto what the canvas shows: the next change asks for the whole picture.
          onCanvas.current = null;
          renderedKey.current = null;
          return;
        }
        onCanvas.current = update.id;
        serial.current += 1;
        target.dataset.serial = String(serial.current);
        setShown("painted");
      },
      (err: unknown) => {
        if (isAbortError(err) || controller.signal.aborted) return;
        renderedKey.current = null;
        setShown({ error: mockupErrorText(err) });
      },
    );
  }, [client, input, immediateKey, settledKey, fullKey]);
  useEffect(() => () => running.current?.abort(), []);

  if (typeof shown === "object") return <Notice kind="error" title={shown.error} />;
  return (
    <>
      <canvas
        ref={setCanvas}
        className="mk-canvas"
        role="img"
        aria-label={label}
        data-testid="mockup-canvas"
        hidden={shown !== "painted"}
      />
      {shown !== "painted" ? (
        <span className="t-mute" role="status">
          {mt.stage.rendering}
        </span>
      ) : null}
    </>
  );
});
