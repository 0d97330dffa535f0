// The history tab of a program: every setup of the pack's first scope, with the one undo.
import { useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { describeAppError, toAppError } from "../ipc/errors";
import { useCommandQuery } from "../ipc/query";
import { toastStore } from "../stores/stores";
import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import type { ProgramView } from "../Programs/types";
import { historyLine, historyTitle } from "./logic";
import type { SetupRecord } from "./types";
import "../styles/setup.css";

const t = texts.setup.history;

export function HistoryTab({ program }: { program: ProgramView }) {
  const client = useQueryClient();
  const packId = program.setup?.packId;
  const scope = program.setup?.scopes[0];
  const query = useCommandQuery<SetupRecord[]>(
    "setup_history",
    packId && scope ? { req: { packId, scopeId: scope.scopeId } } : undefined,
    { enabled: !!packId && !!scope },
  );
  const records = query.data ?? [];

  const restore = (record: SetupRecord) => {
    callCommand("setup_undo", { req: { setupId: record.setupId } }).then(
      () => void client.invalidateQueries(),
      (e) => toastStore.getState().push({ kind: "error", text: describeAppError(toAppError(e)).title }),
    );
  };

  return (
    <div className="setup-history" data-testid="setup-history">
      <h2 className="t-section">{t.title}</h2>
      {records.length === 0 ? (
        <p className="t-mute">{t.empty}</p>
      ) : (
        <ul className="setup-history-list">
          {records.map((r) => (
            <li key={r.setupId} className="setup-history-row" data-testid={`history-${r.setupId}`}>
              <div>
                <div>{historyTitle(r)}</div>
                <div className="t-data t-mute">{historyLine(r)}</div>
              </div>
              {r.undoAvailable && (
                <Button small onClick={() => restore(r)}>
                  {t.restore}
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
      <p className="t-mute setup-history-hint">{t.jobsHint}</p>
    </div>
  );
}
