// The open library's status as every page asks for it. While its folder is
// read for the first time it is asked again each second, so the count found
// so far moves on and the end of the read shows on whichever page is open.
import type { UseQueryResult } from "@tanstack/react-query";
import type { AppError } from "../ipc/errors";
import { useCommandQuery } from "../ipc/query";
import type { LibraryStatus } from "./types";

export const FIRST_READ_POLL_MS = 1000;

export function useLibraryStatus(): UseQueryResult<LibraryStatus, AppError> {
  return useCommandQuery<LibraryStatus>("library_status", undefined, {
    refetchInterval: (q) => (q.state.data?.firstRead ? FIRST_READ_POLL_MS : false),
  });
}
