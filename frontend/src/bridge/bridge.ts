// The one module that knows the shell's injected bridge object. Everything else
// reaches the back end through the functions below.
import { internalError } from "../ipc/errors";
import { texts } from "../text/texts";

export interface ChannelDescriptor {
  __veltroChannel: number;
}

export interface VeltroBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  channel(onMessage: (message: unknown) => void): ChannelDescriptor;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  exportSaveImage(bytes: Uint8Array, meta: string): Promise<unknown>;
}

declare global {
  interface Window {
    __veltro?: VeltroBridge;
  }
}

// Without the shell (a plain browser, a unit test without a fake) every call
// rejects the way the shell refuses an unknown command: with a string.
const MISSING = "Veltro-Brücke fehlt";

// The shell reads each message {cmd, args} with its JSON reader, which takes
// at most 127 nested levels; the message is one of them, the arguments the next.
export const MAX_ARGS_DEPTH = 126;

const t = texts.bridge;

function bridge(): VeltroBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__veltro;
}

function detailOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function childPath(path: string, key: string | number): string {
  if (typeof key === "number") return `${path}[${key}]`;
  return path === "" ? key : `${path}.${key}`;
}

// Why `value` (at `path`, `depth` levels down) cannot be sent as JSON, or null.
// `open` holds the objects on the way down, which a cycle returns to.
function refusal(value: unknown, path: string, depth: number, open: Set<object>): string | null {
  switch (typeof value) {
    case "function":
      return t.function(path);
    case "symbol":
      return t.symbol(path);
    case "bigint":
      return t.bigint(path);
    case "object":
      break;
    default:
      return null;
  }
  if (value === null) return null;
  if (open.has(value)) return t.cycle(path);
  if (depth > MAX_ARGS_DEPTH) return t.tooDeep(MAX_ARGS_DEPTH);
  open.add(value);
  let found: string | null = null;
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length && found === null; i++) {
      found = refusal(value[i], childPath(path, i), depth + 1, open);
    }
  } else {
    const record = value as Record<string, unknown>;
    for (const key of Object.keys(record)) {
      found = refusal(record[key], childPath(path, key), depth + 1, open);
      if (found !== null) break;
    }
  }
  open.delete(value);
  return found;
}

// Why the arguments cannot reach the shell, or null when they can. The web
// view drops a message it cannot copy (a function, a symbol, an object of the
// page such as an element) without an answer; BigInt, cycles and deeper
// nesting than the shell reads have no JSON the shell could take. Such a
// call is refused here, so it settles.
function unsendable(args: Record<string, unknown>): string | null {
  try {
    const found = refusal(args, "", 1, new Set());
    if (found !== null) return found;
    if (typeof structuredClone === "function") structuredClone(args);
    return null;
  } catch (e) {
    return t.notData(detailOf(e));
  }
}

export function bridgeAvailable(): boolean {
  return bridge() !== undefined;
}

export function bridgeInvoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const b = bridge();
  if (!b) return Promise.reject(MISSING);
  const refused = unsendable(args);
  if (refused !== null) return Promise.reject(internalError(t.notSent(cmd, refused)));
  try {
    return Promise.resolve(b.invoke(cmd, args));
  } catch (e) {
    return Promise.reject(internalError(t.notSent(cmd, t.sendFailed(detailOf(e)))));
  }
}

export function bridgeChannel(onMessage: (message: unknown) => void): ChannelDescriptor {
  const b = bridge();
  if (!b) throw new Error(MISSING);
  return b.channel(onMessage);
}

export function bridgeListen(event: string, handler: (payload: unknown) => void): () => void {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(event, handler);
}

export function bridgeExportSaveImage(bytes: Uint8Array, meta: string): Promise<unknown> {
  const b = bridge();
  if (!b) return Promise.reject(MISSING);
  try {
    return b.exportSaveImage(bytes, meta);
  } catch (e) {
    return Promise.reject(e);
  }
}

// A thumbnail the shell could not make answers 404 with this header naming
// why ("cmyk", "damaged", "readError" …).
const PREVIEW_PROBLEM_HEADER = "X-Veltro-Preview-Problem";

// Why the thumbnail at `url` does not load: the shell's name of the problem,
// which a HEAD gets from the failure just recorded, without another render;
// "" when its answer names none or the question itself failed; null when it
// answers with a picture now.
export async function bridgeThumbnailProblem(url: string): Promise<string | null> {
  try {
    const answer = await fetch(url, { method: "HEAD", cache: "no-store" });
    if (answer.ok) return null;
    return answer.headers.get(PREVIEW_PROBLEM_HEADER) ?? "";
  } catch {
    return "";
  }
}
