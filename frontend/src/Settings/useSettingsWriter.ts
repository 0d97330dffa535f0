// The one way the settings page (and the update section) changes a setting:
// show it at once, send it, and fall back to the stored value when refused.
import { useCallback } from "react";
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { describeAppError, toAppError } from "../ipc/errors";
import type { Settings, SettingsPatch } from "../ipc/types";
import { toastStore } from "../stores/stores";
import { finitePatch, mergePatch } from "./logic";

const KEY = ["settings_get"];

export async function writeSettingsPatch(client: QueryClient, raw: SettingsPatch): Promise<Settings | null> {
  const patch = finitePatch(raw);
  if (!patch) return null;
  const cached = client.getQueryData<Settings>(KEY);
  if (cached) client.setQueryData<Settings>(KEY, mergePatch(cached, patch));
  try {
    const next = await callCommand<Settings>("settings_update", { req: patch });
    client.setQueryData<Settings>(KEY, next);
    return next;
  } catch (e) {
    const d = describeAppError(toAppError(e));
    toastStore.getState().push({ kind: "error", text: d.text });
    void client.invalidateQueries({ queryKey: KEY });
    return null;
  }
}

export function useSettingsWriter(): (patch: SettingsPatch) => Promise<Settings | null> {
  const client = useQueryClient();
  return useCallback((patch: SettingsPatch) => writeSettingsPatch(client, patch), [client]);
}
