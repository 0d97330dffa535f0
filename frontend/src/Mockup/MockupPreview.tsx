// The mockup preview: renders the shown colour at half the output size, at once
// when the placement or anything else but the colour changes, and after the
// colour has rested a moment. Kept apart from the page so that a new picture
// re-renders only this part.
import { memo, useEffect, useRef, useState } from "react";
import { texts } from "../text/texts";
import { Notice } from "../controls/Status";
import { useDebounced } from "../controls/useDebounced";
import { describeAppError, toAppError } from "../ipc/errors";
import { MockupEngineError, isAbortError } from "./errors";
import type { MockupRenderClient } from "./renderClient";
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

type Shown = { bitmap: ImageBitmap; serial: number } | { error: string } | null;

export const MockupPreview = memo(function MockupPreview({
  client,
  input,
  label,
}: {
  client: MockupRenderClient | null;
  input: MockupInput | null;
  label: string | undefined;
}) {
  const [shown, setShown] = useState<Shown>(null);
  const base = input
    ? [input.template.id, input.printAreaMm, input.designUrl, input.placement, input.background, input.output]
    : null;
  const immediateKey = JSON.stringify(base);
  const fullKey = JSON.stringify([base, input?.colorId]);
  const settledKey = useDebounced(fullKey, PREVIEW_SETTLE_MS);
  const seen = useRef<{ immediate: string; settled: string } | null>(null);
  const renderedKey = useRef<string | null>(null);
  const running = useRef<AbortController | null>(null);

  useEffect(() => {
    const changed = !seen.current || seen.current.immediate !== immediateKey || seen.current.settled !== settledKey;
    seen.current = { immediate: immediateKey, settled: settledKey };
    if (!changed || !client || !input || renderedKey.current === fullKey) return;
    renderedKey.current = fullKey;
    running.current?.abort();
    const controller = new AbortController();
    running.current = controller;
    setShown((p) => (p && "error" in p ? null : p));
    client.render(input, { scale: PREVIEW_SCALE, signal: controller.signal }).then(
      (bitmap) => {
        if (controller.signal.aborted) {
          bitmap.close();
          return;
        }
        setShown((p) => {
          if (p && "bitmap" in p) p.bitmap.close();
          return { bitmap, serial: (p && "serial" in p ? p.serial : 0) + 1 };
        });
      },
      (err: unknown) => {
        if (isAbortError(err) || controller.signal.aborted) return;
        renderedKey.current = null;
        setShown({ error: mockupErrorText(err) });
      },
    );
  }, [client, input, immediateKey, settledKey, fullKey]);
  useEffect(() => () => running.current?.abort(), []);

  if (shown && "error" in shown) return <Notice kind="error" title={shown.error} />;
  if (shown) return <BitmapCanvas bitmap={shown.bitmap} label={label} testId="mockup-canvas" serial={shown.serial} />;
  return (
    <span className="t-mute" role="status">
      {mt.stage.rendering}
    </span>
  );
});
