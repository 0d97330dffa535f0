import { describe, expect, it } from "vitest";
import { bridgeInvoke, MAX_ARGS_DEPTH } from "./bridge";
import { installFakeBridge } from "../test/fakeBridge";

// An object `depth` levels deep, itself the first.
function nested(depth: number): Record<string, unknown> {
  const root: Record<string, unknown> = {};
  let at = root;
  for (let i = 1; i < depth; i++) {
    const next: Record<string, unknown> = {};
    at.a = next;
    at = next;
  }
  return root;
}

function cyclic(): Record<string, unknown> {
  const req: Record<string, unknown> = { name: "x" };
  const args = { req };
  req.back = args;
  return args;
}

async function outcome(call: Promise<unknown>): Promise<{ value?: unknown; error?: unknown }> {
  return call.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );
}

describe("bridgeInvoke", () => {
  // [case, args, a text the error must name]
  const refused: [string, Record<string, unknown>, string][] = [
    ["a function", { req: { onDone: () => 1 } }, "„req.onDone“"],
    ["a symbol", { req: { tags: ["a", Symbol("b")] } }, "„req.tags[1]“"],
    ["a cycle", cyclic(), "„req.back“"],
    ["nesting beyond the shell's limit", nested(MAX_ARGS_DEPTH + 1), `${MAX_ARGS_DEPTH} Ebenen`],
    ["a BigInt", { req: { size: 10n } }, "„req.size“"],
    ["a value the web view cannot copy", { req: { cache: new WeakMap() } }, "nicht übertragen"],
  ];

  it.each(refused)("rejects %s as an internal error without sending it", async (_, args, named) => {
    const fake = installFakeBridge({ probe: () => "sent" });
    const { error } = await outcome(bridgeInvoke("probe", args));
    expect(error).toMatchObject({ kind: "internal", correlationId: "unbekannt" });
    const message = (error as { message: string }).message;
    expect(message).toContain("„probe“");
    expect(message).toContain(named);
    expect(fake.calls).toEqual([]);
  });

  const shared = { x: 1 };
  const sent: [string, Record<string, unknown>][] = [
    ["a plain request", { req: { id: "a", count: 2, on: true, none: null, list: [1, "b", {}] } }],
    ["nesting at the shell's limit", nested(MAX_ARGS_DEPTH)],
    ["one object reached twice, without a cycle", { req: { a: shared, b: [shared, shared] } }],
  ];

  it.each(sent)("sends %s and resolves with the answer", async (_, args) => {
    const fake = installFakeBridge({ probe: () => "answer" });
    expect(await outcome(bridgeInvoke("probe", args))).toEqual({ value: "answer" });
    expect(fake.calls).toEqual([{ cmd: "probe", args }]);
  });

  it("rejects when sending throws or fails", async () => {
    const fake = installFakeBridge();
    fake.invoke = () => {
      throw new TypeError("postMessage kaputt");
    };
    const thrown = await outcome(bridgeInvoke("probe", {}));
    expect(thrown.error).toMatchObject({ kind: "internal" });
    expect((thrown.error as { message: string }).message).toContain("postMessage kaputt");

    fake.invoke = () => Promise.reject("Bridge unavailable");
    expect(await outcome(bridgeInvoke("probe", {}))).toEqual({ error: "Bridge unavailable" });
  });
});
