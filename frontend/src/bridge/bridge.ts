// The one module that knows the shell's injected bridge object. Everything else
// reaches the back end through the functions below.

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

function bridge(): VeltroBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__veltro;
}

export function bridgeAvailable(): boolean {
  return bridge() !== undefined;
}

export function bridgeInvoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const b = bridge();
  if (!b) return Promise.reject(MISSING);
  try {
    return b.invoke(cmd, args);
  } catch (e) {
    return Promise.reject(e);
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
