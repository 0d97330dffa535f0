import { useEffect, useId, useState } from "react";
import { callCommand } from "../ipc/client";
import { describedAsSentences, isAppError, type AppError } from "../ipc/errors";
import { outputActionStore } from "../stores/stores";
import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { PageFrame } from "../controls/Frames";
import { Notice } from "../controls/Status";
import { useRovingList } from "../controls/useRovingList";
import { navigate } from "../shell/router";
import { runRowAction, useProgramRows } from "./rows";
import { detailPath, LIST_LAYOUT, ProgramRowView } from "./ProgramRow";
import type { ProgramsList } from "./types";
import { catalogLine } from "./catalogLine";
import { useUpdateCheck } from "./updateCheck";

const t = texts.programs;
const PLACEHOLDER_ROWS = 4;

// `catalog`: the catalog the list still shows when the catalog's refresh
// failed; null when only the rescan did.
function CheckFailure({ failure, catalog }: { failure: AppError; catalog: string | null }) {
  return (
    <Notice
      kind="warn"
      role="status"
      title={t.checkFailed}
      text={t.checkFailedText(describedAsSentences(failure), catalog)}
    />
  );
}

function Foot({ data, onTrademarks }: { data: ProgramsList | undefined; onTrademarks: () => void }) {
  const catalog = data?.catalog;
  return (
    <div className="programs-foot t-mute">
      <span>{t.foot}</span>
      {catalog && !catalog.expired && <span>{catalogLine(catalog)}</span>}
      <Button variant="text" small onClick={onTrademarks}>
        {t.trademarks}
      </Button>
    </div>
  );
}

export function ProgramList() {
  const { query, rows } = useProgramRows();
  const { checking, check, failure } = useUpdateCheck();
  const [trademarks, setTrademarks] = useState(false);
  const hintId = useId();
  const roving = useRovingList({
    count: rows.length,
    onEnter: (i) => {
      const row = rows[i];
      if (row) navigate(detailPath(row.program.id));
    },
    onModEnter: (i, e) => {
      e.preventDefault();
      const row = rows[i];
      if (row) runRowAction(row);
    },
  });

  const selected = rows[roving.active];
  useEffect(() => {
    outputActionStore.getState().set(selected ? () => runRowAction(selected) : null);
  }, [selected]);
  useEffect(() => () => outputActionStore.getState().set(null), []);

  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key !== "u" && e.key !== "U") return;
      const target = e.target as HTMLElement | null;
      if (target?.closest?.("input, textarea, select, [contenteditable=''], [contenteditable='true'], dialog")) return;
      e.preventDefault();
      if (!checking) void check();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [check, checking]);

  const data = query.data;
  const links = data?.links ?? [];
  const refreshFailure = data && isAppError(data.catalog.lastError) ? data.catalog.lastError : null;
  const tools = (
    <Button onClick={() => void check()} disabled={checking} aria-keyshortcuts="U" data-testid="check-updates">
      {checking ? t.checking : t.checkUpdates}
    </Button>
  );
  return (
    <PageFrame title={t.title} tools={tools}>
      <div className="programs-page" data-testid="programs-page">
        {refreshFailure && data ? (
          <CheckFailure failure={refreshFailure} catalog={catalogLine(data.catalog)} />
        ) : (
          failure && <CheckFailure failure={failure} catalog={null} />
        )}
        {data?.catalog?.expired && (
          <Notice
            kind="warn"
            title={t.expiredTitle}
            text={t.expiredText}
            actions={
              <Button small onClick={() => void check()} disabled={checking}>
                {t.checkOnline}
              </Button>
            }
          />
        )}
        <div
          className="program-grid"
          role="grid"
          aria-label={t.gridLabel}
          aria-describedby={hintId}
          aria-busy={query.isPending || undefined}
          {...roving.containerProps}
        >
          {query.isPending
            ? Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
                <div key={i} className="program-row program-row-placeholder" role="row" aria-hidden="true" />
              ))
            : rows.map((row, i) => (
                <ProgramRowView
                  key={row.program.id}
                  row={row}
                  layout={LIST_LAYOUT}
                  index={i}
                  itemProps={roving.itemProps(i)}
                />
              ))}
        </div>
        <span id={hintId} className="visually-hidden">
          {t.gridHint}
        </span>
        <Foot data={data} onTrademarks={() => setTrademarks(true)} />
        {links.length > 0 && (
          <section className="programs-links">
            <h2 className="t-section">{t.linksHeading}</h2>
            <ul>
              {links.map((l) => (
                <li key={l.id}>
                  <Button
                    variant="text"
                    small
                    onClick={() =>
                      void callCommand("app_open_external", {
                        req: { target: { kind: "catalogLink", linkId: l.id } },
                      }).catch(() => {})
                    }
                  >
                    {l.name}
                  </Button>{" "}
                  <span className="t-mute">{l.note ?? l.description}</span>
                </li>
              ))}
            </ul>
          </section>
        )}
      </div>
      <Dialog
        open={trademarks}
        title={t.trademarks}
        onClose={() => setTrademarks(false)}
        footer={<Button onClick={() => setTrademarks(false)}>{texts.common.close}</Button>}
      >
        <p className="t-read">{t.trademarkText}</p>
      </Dialog>
    </PageFrame>
  );
}
