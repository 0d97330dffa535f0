// Whether the mockup can take a picture as its motif, asked of the core when
// one is chosen: the reason it cannot, or null. Null too while the answer is
// out and when asking fails; the render then says why it fails.
import { useCommandQuery } from "../ipc/query";

interface MockupCheck {
  refusal: string | null;
}

export function useMotifRefusal(handleId: string | null | undefined): string | null {
  const check = useCommandQuery<MockupCheck>(
    "mockup_check",
    { req: { handleId } },
    { enabled: !!handleId, retry: false },
  );
  return handleId ? (check.data?.refusal ?? null) : null;
}
