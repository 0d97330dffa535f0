// The worker's side of the protocol: one abort controller per request in
// flight; aborted requests end without a message.
import { isAbortError, wrapMockupError } from "../errors";
import type { MockupRenderer } from "../renderer";
import { readToWorker, type FromWorker } from "./protocol";

export type Post = (message: FromWorker, transfer?: Transferable[]) => void;

export interface RenderHost {
  handle(data: unknown): void;
}

export function createRenderHost(renderer: MockupRenderer, post: Post): RenderHost {
  const inFlight = new Map<number, AbortController>();

  const fail = (id: number, err: unknown) => {
    if (isAbortError(err)) return;
    const wrapped = wrapMockupError(err, "worker-failed");
    if (wrapped.code === "aborted") return;
    post({ type: "error", id, code: wrapped.code, message: wrapped.message });
  };

  return {
    handle(data) {
      const msg = readToWorker(data);
      if (!msg) return;
      switch (msg.type) {
        case "render": {
          const controller = new AbortController();
          inFlight.set(msg.id, controller);
          renderer.renderBitmap(msg.plan, controller.signal).then(
            (bitmap) => {
              inFlight.delete(msg.id);
              post({ type: "bitmap", id: msg.id, bitmap }, [bitmap]);
            },
            (err: unknown) => {
              inFlight.delete(msg.id);
              fail(msg.id, err);
            },
          );
          return;
        }
        case "export": {
          const controller = new AbortController();
          inFlight.set(msg.id, controller);
          renderer.renderBlob(msg.plan, msg.mime, msg.quality, controller.signal).then(
            (blob) => {
              inFlight.delete(msg.id);
              post({ type: "blob", id: msg.id, blob });
            },
            (err: unknown) => {
              inFlight.delete(msg.id);
              fail(msg.id, err);
            },
          );
          return;
        }
        case "cancel":
          inFlight.get(msg.id)?.abort();
          return;
        case "invalidate":
          renderer.invalidate(msg.url);
          return;
        case "dispose":
          for (const c of inFlight.values()) c.abort();
          inFlight.clear();
          renderer.dispose();
          return;
      }
    },
  };
}
