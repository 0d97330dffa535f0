// Stand-ins for image bitmaps, fetch and drawing surfaces in the engine's tests
// (the test DOM has no canvas).
import { vi } from "vitest";
import type { DecodeLike, FetchLike } from "./imageCache";
import type { RenderSurface, SurfaceFactory } from "./surface";

export interface FakeBitmap {
  width: number;
  height: number;
  url: string;
  close: ReturnType<typeof vi.fn>;
}

export function fakeBitmap(width = 10, height = 10, url = ""): ImageBitmap {
  return { width, height, url, close: vi.fn() } as unknown as ImageBitmap;
}

// Serves every URL as an image of the given size; a status other than 200 for
// the URLs in `status`. `gate` holds fetches back until released.
export function fakeNet(options: { size?: (url: string) => [number, number]; status?: Record<string, number> } = {}) {
  const fetched: string[] = [];
  let hold: Promise<void> | null = null;
  let release = () => {};
  const fetchImpl: FetchLike = async (url) => {
    fetched.push(url);
    if (hold) await hold;
    const status = options.status?.[url] ?? 200;
    return { ok: status === 200, status, blob: async () => new Blob([url]) };
  };
  const decodeImpl: DecodeLike = async (blob) => {
    const url = await blob.text();
    const [w, h] = options.size?.(url) ?? [10, 10];
    return fakeBitmap(w, h, url);
  };
  return {
    fetched,
    fetch: fetchImpl,
    decode: decodeImpl,
    hold() {
      hold = new Promise((r) => (release = r));
    },
    release() {
      hold = null;
      release();
    },
  };
}

export interface DrawCall {
  surface: number;
  op: "drawImage" | "fillRect" | "clearRect" | "clip";
  composite: string;
  transform: number[];
  what: string;
}

// Surfaces that record what is drawn on them, in order. A surface whose first
// operation draws an image stands for that image when it is drawn elsewhere.
export function recordingSurfaces() {
  const calls: DrawCall[] = [];
  const made: { width: number; height: number; disposed: boolean; holds?: string; mixed?: boolean }[] = [];
  const factory: SurfaceFactory = (width, height) => {
    const index = made.length;
    const info: (typeof made)[number] = { width, height, disposed: false };
    made.push(info);
    let transform = [1, 0, 0, 1, 0, 0];
    const ctx = {
      globalCompositeOperation: "source-over",
      fillStyle: "",
      imageSmoothingEnabled: true,
      imageSmoothingQuality: "high",
      setTransform(...m: number[]) {
        transform = m;
      },
      drawImage(img: { url?: string; tag?: string; index?: number }) {
        const from = img.index === undefined ? undefined : made[img.index];
        const what = img.url ?? from?.holds ?? img.tag ?? "?";
        if (!info.mixed && info.holds === undefined) info.holds = what;
        calls.push({ surface: index, op: "drawImage", composite: ctx.globalCompositeOperation, transform, what });
      },
      fillRect() {
        info.mixed = true;
        calls.push({ surface: index, op: "fillRect", composite: ctx.globalCompositeOperation, transform, what: String(ctx.fillStyle) });
      },
      save() {},
      restore() {},
      beginPath() {},
      rect(x: number, y: number, w: number, h: number) {
        calls.push({ surface: index, op: "clip", composite: ctx.globalCompositeOperation, transform, what: `${x},${y},${w},${h}` });
      },
      clip() {},
      clearRect() {
        info.mixed = true;
        calls.push({ surface: index, op: "clearRect", composite: ctx.globalCompositeOperation, transform, what: "" });
      },
    };
    const surface: RenderSurface = {
      width,
      height,
      ctx: ctx as unknown as RenderSurface["ctx"],
      source: { tag: `surface${index}`, index, width, height } as unknown as OffscreenCanvas,
      readPixels: (_x, _y, w, h) => ({ data: new Uint8ClampedArray(w * h * 4), width: w, height: h }),
      writePixels: () => {},
      toBitmap: async () => fakeBitmap(width, height, `surface${index}`),
      toBlob: async (mime) => new Blob(["png"], { type: mime }),
      dispose: () => {
        info.disposed = true;
      },
    };
    return surface;
  };
  return { calls, made, factory };
}
