// Whether the cut-out can take a picture, asked of the core before a run is
// offered: the reason it cannot, or null. Null too while the answer is out and
// when asking fails; a run then says why it fails.
import { texts } from "../text/texts";
import { useCommandQuery } from "../ipc/query";

export interface BgRemoveCheck {
  refusal: string | null;
}

export function cutoutRefusalText(check: BgRemoveCheck | undefined): string | null {
  const refusal = check?.refusal;
  if (!refusal) return null;
  return texts.common.cutoutRefused[refusal] ?? texts.common.cutoutRefusedOther;
}

export function useCutoutRefusal(handleId: string | null | undefined): string | null {
  const check = useCommandQuery<BgRemoveCheck>(
    "bgremove_check",
    { req: { handleId } },
    { enabled: !!handleId, retry: false },
  );
  return handleId ? cutoutRefusalText(check.data) : null;
}
