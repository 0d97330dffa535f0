// Messages between the page and the render worker, with the checks each side
// applies before acting on one: a malformed message is dropped unanswered.
import { isMockupErrorCode, type MockupErrorCode } from "../errors";
import type { MockupRenderPlan } from "../types";

export type ExportMime = "image/png" | "image/jpeg";

export type ToWorker =
  | { type: "render"; id: number; plan: MockupRenderPlan }
  | { type: "export"; id: number; plan: MockupRenderPlan; mime: ExportMime; quality: number | null }
  | { type: "cancel"; id: number }
  | { type: "invalidate"; url: string | null }
  | { type: "dispose" };

export type FromWorker =
  | { type: "bitmap"; id: number; bitmap: ImageBitmap }
  | { type: "blob"; id: number; blob: Blob }
  | { type: "error"; id: number; code: MockupErrorCode; message: string };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;

function isPlan(v: unknown): v is MockupRenderPlan {
  return isObject(v) && Array.isArray(v.steps) && isObject(v.output) && isObject(v.view);
}

export function readToWorker(data: unknown): ToWorker | null {
  if (!isObject(data)) return null;
  switch (data.type) {
    case "render":
      return Number.isInteger(data.id) && isPlan(data.plan) ? (data as ToWorker) : null;
    case "export": {
      const mimeOk = data.mime === "image/png" || data.mime === "image/jpeg";
      const qualityOk = data.quality === null || typeof data.quality === "number";
      return Number.isInteger(data.id) && isPlan(data.plan) && mimeOk && qualityOk ? (data as ToWorker) : null;
    }
    case "cancel":
      return Number.isInteger(data.id) ? (data as ToWorker) : null;
    case "invalidate":
      return data.url === null || typeof data.url === "string" ? (data as ToWorker) : null;
    case "dispose":
      return { type: "dispose" };
    default:
      return null;
  }
}

export function readFromWorker(data: unknown): FromWorker | null {
  if (!isObject(data) || !Number.isInteger(data.id)) return null;
  switch (data.type) {
    case "bitmap":
      return isObject(data.bitmap) ? (data as FromWorker) : null;
    case "blob":
      return isObject(data.blob) ? (data as FromWorker) : null;
    case "error":
      return isMockupErrorCode(data.code) && typeof data.message === "string" ? (data as FromWorker) : null;
    default:
      return null;
  }
}
