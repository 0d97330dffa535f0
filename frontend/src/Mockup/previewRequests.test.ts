import { describe, expect, it, vi } from "vitest";
import { MockupEngineError } from "./errors";
import { PreviewRequests } from "./previewRequests";
import { fakeBitmap } from "./testFakes";
import { input } from "./testTemplates";
import type { MockupInput } from "./types";

// A renderer whose answers the test gives by hand, in any order.
function heldClient() {
  const asked: { width: number; signal: AbortSignal; resolve(b: ImageBitmap): void; reject(e: unknown): void }[] = [];
  return {
    asked,
    render: vi.fn((i: MockupInput, options: { signal?: AbortSignal } = {}) =>
      new Promise<ImageBitmap>((resolve, reject) => asked.push({ width: i.placement.widthMm, signal: options.signal!, resolve, reject })),
    ),
  };
}

function sink() {
  return { pictures: [] as ImageBitmap[], errors: [] as unknown[], asked: 0 };
}

function setup() {
  const client = heldClient();
  const seen = sink();
  const requests = new PreviewRequests(client, 0.5, {
    picture: (b) => seen.pictures.push(b),
    failed: (e) => seen.errors.push(e),
    asked: () => (seen.asked += 1),
  });
  const want = (widthMm: number, designUrl = "vxfile://d/motiv.png") => {
    const i = input({ designUrl, placement: { widthMm, offsetTopMm: 60, offsetCenterMm: 0 } });
    requests.want(`${designUrl}|w${widthMm}`, i);
  };
  return { client, seen, requests, want };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("PreviewRequests", () => {
  it("sends each new ask at once, aborting the render before it, and shows only the newest picture", async () => {
    const { client, seen, want } = setup();
    want(200);
    want(201);
    want(250, "vxfile://d/neu.png");
    expect(client.asked.map((a) => a.width)).toEqual([200, 201, 250]);
    expect(client.asked.map((a) => a.signal.aborted)).toEqual([true, true, false]);
    expect(client.render.mock.calls[2]![1]).toMatchObject({ scale: 0.5 });
    // A replaced render may still answer with a picture or with its abort.
    const stale = fakeBitmap();
    client.asked[0]!.resolve(stale);
    client.asked[1]!.reject(new MockupEngineError("aborted", "Render request was aborted"));
    const fresh = fakeBitmap();
    client.asked[2]!.resolve(fresh);
    await flush();
    expect(stale.close).toHaveBeenCalled();
    expect(fresh.close).not.toHaveBeenCalled();
    expect(seen.pictures).toEqual([fresh]);
    expect(seen.errors).toEqual([]);
  });

  it("does not render the picture asked for last again, but does once it failed", async () => {
    const { client, seen, want } = setup();
    want(200);
    want(200);
    client.asked[0]!.resolve(fakeBitmap());
    await flush();
    want(200);
    expect(client.asked).toHaveLength(1);
    want(210);
    const error = new MockupEngineError("design-load-failed", "x");
    client.asked[1]!.reject(error);
    await flush();
    expect(seen.errors).toEqual([error]);
    want(210);
    expect(client.asked.map((a) => a.width)).toEqual([200, 210, 210]);
    // Every ask that renders something new clears a shown error; a repeat does not.
    expect(seen.asked).toBe(3);
  });

  it("renders an earlier picture again when the ask returns to it, since its render was aborted", async () => {
    const { client, seen, want } = setup();
    want(200);
    want(201);
    want(200);
    expect(client.asked.map((a) => a.width)).toEqual([200, 201, 200]);
    const last = fakeBitmap();
    client.asked[2]!.resolve(last);
    await flush();
    expect(seen.pictures).toEqual([last]);
  });

  it("drops the failure of a picture that a newer ask replaces, and stays silent on an abort", async () => {
    const { client, seen, want } = setup();
    want(200);
    want(220);
    client.asked[0]!.reject(new MockupEngineError("worker-failed", "gone"));
    await flush();
    expect(seen.errors).toEqual([]);
    client.asked[1]!.reject(new MockupEngineError("aborted", "Render request was aborted"));
    await flush();
    expect(seen.errors).toEqual([]);
    expect(client.asked.map((a) => a.width)).toEqual([200, 220]);
  });

  it("on dispose aborts the running render, releases a late picture and asks for nothing more", async () => {
    const { client, seen, requests, want } = setup();
    want(200);
    requests.dispose();
    expect(client.asked[0]!.signal.aborted).toBe(true);
    const late = fakeBitmap();
    client.asked[0]!.resolve(late);
    await flush();
    expect(late.close).toHaveBeenCalled();
    expect(seen.pictures).toEqual([]);
    want(240);
    expect(client.asked).toHaveLength(1);
  });
});
