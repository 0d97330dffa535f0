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

  const run = <T>(id: number, work: (signal: AbortSignal) => Promise<T>, answer: (value: T) => void) => {
    const controller = new AbortController();
    inFlight.set(id, controller);
    work(controller.signal).then(
      (value) => {
        inFlight.delete(id);
        answer(value);
      },
      (err: unknown) => {
        inFlight.delete(id);
        fail(id, err);
      },
    );
  };

  return {
    handle(data) {
      const msg = readToWorker(data);
      if (!msg) return;
      switch (msg.type) {
        case "render":
          run(msg.id, (signal) => renderer.renderBitmap(msg.plan, signal), (bitmap) =>
            post({ type: "bitmap", id: msg.id, bitmap }, [bitmap]),
          );
          return;
        case "update":
          run(msg.id, (signal) => renderer.renderUpdate(msg.plan, msg.id, msg.onto, signal), (update) =>
            post({ type: "update", id: msg.id, ...update }, [update.bitmap]),
          );
          return;
        case "export":
          run(msg.id, (signal) => renderer.renderBlob(msg.plan, msg.mime, msg.quality, signal), (blob) =>
            post({ type: "blob", id: msg.id, blob }),
          );
          return;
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
