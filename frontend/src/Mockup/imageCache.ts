// Decoded images of the renderer, keyed by role and URL, oldest use first.
// Layers decode without colour-space conversion so masks and maps keep their
// raw values; the budget is enforced between renders by trim().
import { MockupEngineError, type MockupErrorCode } from "./errors";
import type { AssetRole } from "./types";

export type FetchLike = (url: string) => Promise<{ ok: boolean; status: number; blob(): Promise<Blob> }>;
export type DecodeLike = (blob: Blob, options?: ImageBitmapOptions) => Promise<ImageBitmap>;

export interface LoadedImage {
  source: ImageBitmap;
  width: number;
  height: number;
}

interface Entry {
  id: number;
  url: string;
  pending: Promise<LoadedImage>;
  bitmap: ImageBitmap | null;
  bytes: number;
}

export const DEFAULT_CACHE_BYTES = 536_870_912;

async function decodeFor(decode: DecodeLike, blob: Blob, role: AssetRole): Promise<ImageBitmap> {
  if (role !== "layer") return decode(blob);
  try {
    return await decode(blob, { colorSpaceConversion: "none" });
  } catch {
    return decode(blob);
  }
}

export class LayerImageCache {
  private readonly entries = new Map<string, Entry>();
  private readonly fetchImpl: FetchLike;
  private readonly decodeImpl: DecodeLike;
  readonly maxBytes: number;
  private disposed = false;
  private counter = 0;

  constructor(options: { fetch?: FetchLike; decode?: DecodeLike; maxBytes?: number } = {}) {
    this.fetchImpl = options.fetch ?? ((url) => fetch(url));
    this.decodeImpl = options.decode ?? ((blob, opts) => createImageBitmap(blob, opts));
    this.maxBytes = options.maxBytes ?? DEFAULT_CACHE_BYTES;
  }

  get cachedBytes(): number {
    let sum = 0;
    for (const e of this.entries.values()) sum += e.bytes;
    return sum;
  }

  get size(): number {
    return this.entries.size;
  }

  // The decoded image of a finished load, for drawing.
  get(url: string, role: AssetRole): LoadedImage | null {
    const e = this.entries.get(`${role}|${url}`);
    return e?.bitmap ? { source: e.bitmap, width: e.bitmap.width, height: e.bitmap.height } : null;
  }

  load({ url, role }: { url: string; role: AssetRole }): Promise<LoadedImage> {
    if (this.disposed) return Promise.reject(new MockupEngineError("disposed", "Image loader was disposed"));
    const key = `${role}|${url}`;
    const existing = this.entries.get(key);
    if (existing) {
      this.entries.delete(key);
      this.entries.set(key, existing);
      return existing.pending;
    }
    const id = ++this.counter;
    const entry: Entry = { id, url, pending: Promise.resolve(null as unknown as LoadedImage), bitmap: null, bytes: 0 };
    entry.pending = this.fetchAndDecode(url, role).then(
      (bitmap) => {
        if (this.disposed || this.entries.get(key) !== entry) {
          bitmap.close();
          throw new MockupEngineError("disposed", "Image was discarded while loading");
        }
        entry.bitmap = bitmap;
        entry.bytes = bitmap.width * bitmap.height * 4;
        return { source: bitmap, width: bitmap.width, height: bitmap.height };
      },
      (err: unknown) => {
        if (this.entries.get(key) === entry) this.entries.delete(key);
        if (err instanceof MockupEngineError) throw err;
        const code: MockupErrorCode = role === "design" ? "design-load-failed" : "layer-load-failed";
        const reason = err instanceof Error ? err.message : String(err);
        throw new MockupEngineError(code, `Could not load ${role} image: ${reason}`, { cause: err });
      },
    );
    // A load nobody waits for any more must not surface as an unhandled rejection.
    entry.pending.catch(() => undefined);
    this.entries.set(key, entry);
    return entry.pending;
  }

  private async fetchAndDecode(url: string, role: AssetRole): Promise<ImageBitmap> {
    const response = await this.fetchImpl(url);
    if (!response.ok) throw new Error(`HTTP ${response.status} for ${url}`);
    const blob = await response.blob();
    return decodeFor(this.decodeImpl, blob, role);
  }

  trim(): void {
    for (const [key, e] of this.entries) {
      if (this.cachedBytes <= this.maxBytes) return;
      if (!e.bitmap) continue;
      e.bitmap.close();
      this.entries.delete(key);
    }
  }

  invalidate(url?: string | null): void {
    for (const [key, e] of [...this.entries]) {
      if (url != null && e.url !== url) continue;
      e.bitmap?.close();
      this.entries.delete(key);
    }
  }

  dispose(): void {
    this.invalidate();
    this.disposed = true;
  }
}
