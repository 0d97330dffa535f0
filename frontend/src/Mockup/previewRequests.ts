// The preview's render requests: at most one is with the renderer, and what is
// asked for meanwhile waits in a single slot that the newest ask takes over. A
// running render of the same scene (all but the placement) is not aborted for
// a newer one, so a drag keeps showing pictures instead of starting over with
// every step; one of another scene is of no use any more and is aborted.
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

interface Ask {
  key: string;
  scene: string;
  input: MockupInput;
}

export class PreviewRequests {
  private wanted: string | null = null;
  private running: { ask: Ask; controller: AbortController } | null = null;
  private waiting: Ask | null = null;
  private disposed = false;

  constructor(
    private readonly client: Pick<MockupRenderClient, "render">,
    private readonly scale: number,
    private readonly sink: PreviewSink,
  ) {}

  // Asks for the picture of `input`, which `key` names (`scene` names it
  // without the placement); asking again for the picture last asked for does
  // nothing.
  want(key: string, scene: string, input: MockupInput): void {
    if (this.disposed || key === this.wanted) return;
    this.wanted = key;
    this.sink.asked();
    const running = this.running;
    if (running && running.ask.scene !== scene) {
      this.running = null;
      running.controller.abort();
    }
    // Back to the picture being rendered: nothing needs to wait for it.
    if (this.running) this.waiting = this.running.ask.key === key ? null : { key, scene, input };
    else {
      this.waiting = null;
      this.run({ key, scene, input });
    }
  }

  dispose(): void {
    this.disposed = true;
    this.waiting = null;
    this.running?.controller.abort();
    this.running = null;
  }

  private run(ask: Ask): void {
    const running = { ask, controller: new AbortController() };
    this.running = running;
    this.client.render(ask.input, { scale: this.scale, signal: running.controller.signal }).then(
      (bitmap) => {
        if (this.running !== running) {
          bitmap.close();
          return;
        }
        // The next request goes out before this picture is handed on, so the
        // renderer works while the page shows it.
        this.next();
        this.sink.picture(bitmap);
      },
      (err: unknown) => {
        if (this.running !== running) return;
        this.next();
        if (isAbortError(err) || this.running) return;
        // A failed picture may be asked for again.
        if (this.wanted === ask.key) this.wanted = null;
        this.sink.failed(err);
      },
    );
  }

  private next(): void {
    const ask = this.waiting;
    this.waiting = null;
    this.running = null;
    if (ask) this.run(ask);
  }
}
