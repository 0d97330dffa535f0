import {
  QueryClient,
  keepPreviousData,
  useQuery,
  type QueryKey,
  type UseQueryOptions,
  type UseQueryResult,
} from "@tanstack/react-query";
import { callCommand, type CommandArgs } from "./client";
import type { AppError } from "./errors";
import type { Settings, SettingsPatch } from "./types";

export const DEFAULT_STALE_MS = 5000;
export const SETTINGS_STALE_MS = 30_000;
export const REFRESH_WAIT_MS = 60_000;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: DEFAULT_STALE_MS,
        retry: false,
        refetchOnWindowFocus: false,
      },
    },
  });
}

// The command name alone, or the name and its argument object; refreshing by name
// matches every key that begins with it.
export function commandKey(cmd: string, args?: CommandArgs): QueryKey {
  return args === undefined ? [cmd] : [cmd, args];
}

export type CommandQueryOptions<T> = Omit<UseQueryOptions<T, AppError, T, QueryKey>, "queryKey" | "queryFn"> & {
  keepPrevious?: boolean;
};

export function useCommandQuery<T = unknown>(
  cmd: string,
  args?: CommandArgs,
  options: CommandQueryOptions<T> = {},
): UseQueryResult<T, AppError> {
  const { keepPrevious, ...rest } = options;
  return useQuery<T, AppError, T, QueryKey>({
    ...rest,
    queryKey: commandKey(cmd, args),
    queryFn: () => callCommand<T>(cmd, args),
    ...(keepPrevious ? { placeholderData: keepPreviousData } : {}),
  });
}

export function useSettings(): UseQueryResult<Settings, AppError> {
  return useCommandQuery<Settings>("settings_get", undefined, { staleTime: SETTINGS_STALE_MS });
}

export async function writeSettings(client: QueryClient, patch: SettingsPatch): Promise<Settings> {
  const next = await callCommand<Settings>("settings_update", { req: patch });
  await client.invalidateQueries({ queryKey: ["settings_get"] });
  return next;
}

// Invalidate every query of each command. A fetch already running when the change
// arrived may carry pre-change data, so once it ends the queries are invalidated
// once more; a fetch that never ends is given up on after a minute.
export function refreshQueries(client: QueryClient, names: readonly string[]): void {
  for (const name of names) {
    const filters = { queryKey: [name] as QueryKey };
    const wasFetching = client.isFetching(filters) > 0;
    void client.invalidateQueries(filters, { cancelRefetch: false });
    if (!wasFetching) continue;
    let done = false;
    const finish = () => {
      done = true;
      unsubscribe();
      clearTimeout(timer);
    };
    const unsubscribe = client.getQueryCache().subscribe(() => {
      if (done || client.isFetching(filters) > 0) return;
      finish();
      void client.invalidateQueries(filters, { cancelRefetch: false });
    });
    const timer = setTimeout(() => {
      if (!done) finish();
    }, REFRESH_WAIT_MS);
  }
}
