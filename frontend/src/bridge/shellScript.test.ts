// The shell's injected bridge script, run as the web view runs it: calls are
// taken at once and answered later by id, and an answer for the page before a
// reload never settles a call of the page after it.
import { describe, expect, it } from "vitest";
import shellSource from "../../../desktop/gtk/bridge_text.cpp?raw";

const script = /R"JS\(([\s\S]*?)\)JS"/.exec(shellSource)?.[1] ?? "";

interface Posted {
  cmd: string;
  args: unknown;
  call: string;
}

interface Page {
  bridge: {
    invoke(cmd: string, args?: unknown): Promise<unknown>;
    _reply(call: string, envelope: unknown): void;
    channel(onMessage: (message: unknown) => void): { __veltroChannel: number };
    listen(event: string, handler: (payload: unknown) => void): () => void;
    _channel(channel: number, message: string): void;
    _emit(name: string, payload: string): void;
  };
  posted: Posted[];
}

// One page load: a fresh window with the script run in it. `ack` is what the
// shell answers each message with at once.
function loadPage(ack: (message: Posted) => string = () => '{"taken":true}'): Page {
  const posted: Posted[] = [];
  const fakeWindow: Record<string, unknown> = {
    crypto: globalThis.crypto,
    fetch: () => Promise.reject(new Error("no fetch")),
    webkit: {
      messageHandlers: {
        veltro: {
          postMessage(message: Posted) {
            posted.push(message);
            return Promise.resolve(ack(message));
          },
        },
      },
    },
  };
  new Function("window", script)(fakeWindow);
  return { bridge: fakeWindow.__veltro as Page["bridge"], posted };
}

async function outcome(call: Promise<unknown>): Promise<{ value?: unknown; error?: unknown }> {
  return call.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the shell's bridge script", () => {
  it("is found in the shell's source", () => {
    expect(script).toContain("_reply: deliverReply");
  });

  it("settles each taken call by its own id, in any order, once", async () => {
    const page = loadPage();
    const first = outcome(page.bridge.invoke("a", { req: 1 }));
    const second = outcome(page.bridge.invoke("b"));
    await settled();
    expect(page.posted.map((m) => [m.cmd, m.args])).toEqual([
      ["a", { req: 1 }],
      ["b", {}],
    ]);
    const [a, b] = page.posted;
    expect(a!.call).not.toEqual(b!.call);

    page.bridge._reply(b!.call, { ok: false, error: { kind: "cancelled" } });
    page.bridge._reply(a!.call, { ok: true, value: "erste" });
    page.bridge._reply(a!.call, { ok: true, value: "noch einmal" });
    page.bridge._reply("unbekannt-1", { ok: true, value: "fremd" });
    expect(await first).toEqual({ value: "erste" });
    expect(await second).toEqual({ error: { kind: "cancelled" } });
  });

  it("takes a refusal at once as the answer, and nothing after it", async () => {
    const page = loadPage(() => '{"ok":false,"error":"Nachricht ohne Befehlsnamen"}');
    const call = outcome(page.bridge.invoke("x"));
    await settled();
    page.bridge._reply(page.posted[0]!.call, { ok: true, value: 1 });
    expect(await call).toEqual({ error: "Nachricht ohne Befehlsnamen" });
  });

  it("never settles a call of a reloaded page with an answer meant for the page before", async () => {
    const before = loadPage();
    void before.bridge.invoke("slow");
    await settled();
    const after = loadPage();
    const call = outcome(after.bridge.invoke("fast"));
    await settled();
    // Both pages count their calls from the start; the ids still differ.
    expect(after.posted[0]!.call).not.toEqual(before.posted[0]!.call);
    after.bridge._reply(before.posted[0]!.call, { ok: true, value: "alt" });
    after.bridge._reply(after.posted[0]!.call, { ok: true, value: "neu" });
    expect(await call).toEqual({ value: "neu" });
  });

  // The shell hands every payload over as JSON text, passed as an argument.
  it("takes answers, channel messages and events as JSON text", async () => {
    const page = loadPage();
    const call = outcome(page.bridge.invoke("a"));
    const messages: unknown[] = [];
    const events: unknown[] = [];
    const { __veltroChannel: id } = page.bridge.channel((m) => messages.push(m));
    page.bridge.listen("jobs:changed", (p) => events.push(p));
    await settled();

    page.bridge._channel(id, '{"type":"progress","done":0.5}');
    page.bridge._channel(id, "nicht lesbar");
    page.bridge._emit("jobs:changed", '{"active":[]}');
    page.bridge._emit("jobs:changed", "{");
    page.bridge._reply(page.posted[0]!.call, '{"ok":true,"value":{"a":[1]}}');

    expect(messages).toEqual([{ type: "progress", done: 0.5 }]);
    expect(events).toEqual([{ active: [] }]);
    expect(await call).toEqual({ value: { a: [1] } });
  });
});
