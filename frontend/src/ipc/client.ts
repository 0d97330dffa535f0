import { bridgeChannel, bridgeExportSaveImage, bridgeInvoke, type ChannelDescriptor } from "../bridge/bridge";
import { toAppError, type AppError } from "./errors";
import type { ExportImageMeta, FileHandleInfo } from "./types";

declare global {
  interface Window {
    __VELTRO_IPC_ERRORS__?: unknown;
  }
}

export type CommandArgs = Record<string, unknown>;

function record(cmd: string, error: AppError): void {
  const list = typeof window === "undefined" ? undefined : window.__VELTRO_IPC_ERRORS__;
  if (Array.isArray(list)) list.push({ cmd, error });
}

function fail(cmd: string, raw: unknown): never {
  const error = toAppError(raw);
  record(cmd, error);
  throw error;
}

export async function callCommand<T = unknown>(cmd: string, args?: CommandArgs): Promise<T> {
  try {
    return (await bridgeInvoke(cmd, args ?? {})) as T;
  } catch (raw) {
    fail(cmd, raw);
  }
}

export type Channel = ChannelDescriptor;

export function createChannel<M = unknown>(onMessage: (message: M) => void): Channel {
  return bridgeChannel((m) => onMessage(m as M));
}

export async function callExportSaveImage(
  bytes: Uint8Array,
  meta: ExportImageMeta,
): Promise<FileHandleInfo | null> {
  const cmd = "export_save_image";
  try {
    const header = encodeURIComponent(JSON.stringify(meta));
    return ((await bridgeExportSaveImage(bytes, header)) ?? null) as FileHandleInfo | null;
  } catch (raw) {
    fail(cmd, raw);
  }
}
