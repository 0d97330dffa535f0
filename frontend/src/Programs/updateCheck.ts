import { useCallback, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { toAppError, type AppError } from "../ipc/errors";

// Refresh the catalog and rescan at once; whatever they answer, the list is read anew.
// A failed refresh is kept by the core in the catalog's status (lastError),
// which the list reads; the rescan's failure stays here until the next check.
export function useUpdateCheck() {
  const client = useQueryClient();
  const [checking, setChecking] = useState(false);
  const [failure, setFailure] = useState<AppError | null>(null);
  const check = useCallback(async () => {
    setChecking(true);
    setFailure(null);
    const [, rescan] = await Promise.allSettled([callCommand("catalog_refresh"), callCommand("programs_rescan")]);
    setFailure(rescan.status === "rejected" ? toAppError(rescan.reason) : null);
    setChecking(false);
    await client.invalidateQueries({ queryKey: ["programs_list"] });
  }, [client]);
  return { checking, check, failure };
}
