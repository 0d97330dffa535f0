import { afterEach, describe, expect, it, vi } from "vitest";
import { QueryObserver, type QueryClient } from "@tanstack/react-query";
import { commandKey, createQueryClient, refreshQueries, REFRESH_WAIT_MS } from "./query";

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

// An observed query whose fetches the test finishes by hand.
function observed(client: QueryClient, key: unknown[]) {
  const pending: ReturnType<typeof deferred<string>>[] = [];
  let n = 0;
  const observer = new QueryObserver(client, {
    queryKey: key,
    queryFn: () => {
      n += 1;
      const d = deferred<string>();
      pending.push(d);
      return d.promise;
    },
  });
  const unsubscribe = observer.subscribe(() => {});
  return {
    fetches: () => n,
    finish: (value: string) => pending.shift()!.resolve(value),
    data: () => observer.getCurrentResult().data,
    unsubscribe,
  };
}

describe("commandKey", () => {
  it("is the name alone without arguments", () => {
    expect(commandKey("programs_list")).toEqual(["programs_list"]);
    expect(commandKey("library_query", { req: { sort: "nameAsc" } })).toEqual(["library_query", { req: { sort: "nameAsc" } }]);
  });
});

describe("refreshQueries", () => {
  afterEach(() => vi.useRealTimers());

  it("refreshes every cached argument object of a command", async () => {
    const client = createQueryClient();
    const a = observed(client, ["library_query", { req: { text: "a" } }]);
    const b = observed(client, ["library_query", { req: { text: "b" } }]);
    const other = observed(client, ["projects_list"]);
    a.finish("a1");
    b.finish("b1");
    other.finish("p1");
    await flush();
    refreshQueries(client, ["library_query"]);
    await flush();
    expect(a.fetches()).toBe(2);
    expect(b.fetches()).toBe(2);
    expect(other.fetches()).toBe(1);
    a.unsubscribe();
    b.unsubscribe();
    other.unsubscribe();
  });

  it("fetches once more after a fetch that was running when the change came", async () => {
    const client = createQueryClient();
    const q = observed(client, ["programs_list"]);
    expect(q.fetches()).toBe(1);
    refreshQueries(client, ["programs_list"]);
    await flush();
    // The running fetch is not cancelled and not doubled.
    expect(q.fetches()).toBe(1);
    q.finish("stale");
    await flush();
    expect(q.fetches()).toBe(2);
    q.finish("fresh");
    await flush();
    expect(q.data()).toBe("fresh");
    expect(q.fetches()).toBe(2);
    q.unsubscribe();
  });

  it("stops waiting for a fetch that never ends after a minute", async () => {
    vi.useFakeTimers();
    const client = createQueryClient();
    const q = observed(client, ["catalog_status"]);
    refreshQueries(client, ["catalog_status"]);
    const listeners = () => (client.getQueryCache() as unknown as { listeners: Set<unknown> }).listeners.size;
    const withWaiter = listeners();
    vi.advanceTimersByTime(REFRESH_WAIT_MS);
    expect(listeners()).toBe(withWaiter - 1);
    vi.useRealTimers();
    q.finish("late");
    await flush();
    expect(q.fetches()).toBe(1);
    q.unsubscribe();
  });
});
