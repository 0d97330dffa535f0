// The preview's render requests: each new ask aborts the render before it and
// goes to the renderer at once, so only the newest picture is ever shown.
import { isAbortError } from "./errors";
import type { MockupRenderClient } from "./renderClient";
import type { MockupInput } from "./types";

export interface PreviewSink {
  // A new picture; the receiver owns the bitmap from here.
  picture(bitmap: ImageBitmap): void;
  failed(err: unknown): void;
  // A new render was asked for: a shown error goes.
  asked(): void;
}

export class PreviewRequests {
  private wanted: string | null = null;
  private running: AbortController | null = null;
  private disposed = false;

  constructor(
    private readonly client: Pick<MockupRenderClient, "render">,
    private readonly scale: number,
    private readonly sink: PreviewSink,
  ) {}

  // Asks for the picture of `input`, which `key` names; asking again for the
  // picture last asked for does nothing.
  want(key: string, input: MockupInput): void {
    if (this.disposed || key === this.wanted) return;
    this.wanted = key;
    this.sink.asked();
    this.running?.abort();
    const controller = new AbortController();
    this.running = controller;
    this.client.render(input, { scale: this.scale, signal: controller.signal }).then(
      (bitmap) => {
        if (this.running !== controller) {
          bitmap.close();
          return;
        }
        this.running = null;
        this.sink.picture(bitmap);
      },
      (err: unknown) => {
        if (this.running !== controller) return;
        this.running = null;
        if (isAbortError(err)) return;
        // A failed picture may be asked for again.
        this.wanted = null;
        this.sink.failed(err);
      },
    );
  }

  dispose(): void {
    this.disposed = true;
    this.running?.abort();
    this.running = null;
  }
}
