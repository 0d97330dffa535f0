import { useCallback, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";

// Refresh the catalog and rescan at once; whatever they answer, the list is read anew.
export function useUpdateCheck() {
  const client = useQueryClient();
  const [checking, setChecking] = useState(false);
  const check = useCallback(async () => {
    setChecking(true);
    await Promise.allSettled([callCommand("catalog_refresh"), callCommand("programs_rescan")]);
    setChecking(false);
    await client.invalidateQueries({ queryKey: ["programs_list"] });
  }, [client]);
  return { checking, check };
}
