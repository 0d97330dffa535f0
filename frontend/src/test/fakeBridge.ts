// A stand-in for the shell's injected bridge, for tests only.
import type { VeltroBridge } from "../bridge/bridge";

export interface FakeBridge extends VeltroBridge {
  calls: { cmd: string; args: Record<string, unknown> | undefined }[];
  emit(event: string, payload: unknown): void;
  listeners: Map<string, Set<(p: unknown) => void>>;
  // The message handler of each channel made, by its number.
  channels: Map<number, (message: unknown) => void>;
}

export type Handler = (args: Record<string, unknown> | undefined) => unknown;

export function installFakeBridge(handlers: Record<string, Handler> = {}): FakeBridge {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  let nextChannel = 1;
  const channels = new Map<number, (message: unknown) => void>();
  const fake: FakeBridge = {
    calls: [],
    listeners,
    channels,
    invoke(cmd, args) {
      fake.calls.push({ cmd, args });
      const h = handlers[cmd];
      if (!h) return Promise.reject(`Command ${cmd} not found`);
      try {
        return Promise.resolve(h(args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    channel(onMessage) {
      const id = nextChannel++;
      channels.set(id, onMessage);
      return { __veltroChannel: id };
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set!.delete(handler);
    },
    exportSaveImage(bytes, meta) {
      fake.calls.push({ cmd: "export_save_image", args: { bytes, meta } });
      const h = handlers.export_save_image;
      return h ? Promise.resolve().then(() => h({ bytes, meta })) : Promise.resolve(null);
    },
    emit(event, payload) {
      for (const h of listeners.get(event) ?? []) h(payload);
    },
  };
  window.__veltro = fake;
  return fake;
}
