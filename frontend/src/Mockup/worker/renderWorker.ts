// Entry of the module worker that renders mockups off the page's thread.
import { MockupRenderer } from "../renderer";
import { createRenderHost } from "./host";

const scope = self as unknown as {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
};

const host = createRenderHost(new MockupRenderer(), (message, transfer) => scope.postMessage(message, transfer ?? []));
scope.addEventListener("message", (event) => host.handle(event.data));
