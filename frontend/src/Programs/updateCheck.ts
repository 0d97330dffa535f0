import { useCallback, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { toAppError, type AppError } from "../ipc/errors";

// The first failure of a check: the catalog's before the rescan's.
export function checkFailure(results: readonly PromiseSettledResult<unknown>[]): AppError | null {
  const failed = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
  return failed ? toAppError(failed.reason) : null;
}

// Refresh the catalog and rescan at once; whatever they answer, the list is read anew.
// A failure stays until the next check, so the page can say why nothing changed.
export function useUpdateCheck() {
  const client = useQueryClient();
  const [checking, setChecking] = useState(false);
  const [failure, setFailure] = useState<AppError | null>(null);
  const check = useCallback(async () => {
    setChecking(true);
    setFailure(null);
    const results = await Promise.allSettled([callCommand("catalog_refresh"), callCommand("programs_rescan")]);
    setFailure(checkFailure(results));
    setChecking(false);
    await client.invalidateQueries({ queryKey: ["programs_list"] });
  }, [client]);
  return { checking, check, failure };
}
