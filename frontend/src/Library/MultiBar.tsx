// Several files selected: bulk tags, collection, print check and reveal.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { texts } from "../text/texts";
import { formatInteger } from "../text/format";
import { Button } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { MoreMenu } from "../controls/Popover";
import { RUN_COMBO } from "../controls/OutputBar";
import { bulkMeta, handOver, reveal } from "./actions";
import { handOversFor, parseBulkTags } from "./logic";
import { useUnreadable } from "./previewFailures";
import { toastStore } from "../stores/stores";
import type { Collection, LibraryEntry } from "./types";

const t = texts.library.multi;

async function checkFirst(first: LibraryEntry, n: number): Promise<void> {
  if (await handOver(first, "/druck")) {
    toastStore.getState().push({ kind: "info", text: t.checkPrintFirst(first.fileName, n) });
  }
}

export function MultiBar({
  selected,
  collections,
  onOpenTags,
  onClear,
}: {
  selected: readonly LibraryEntry[];
  collections: readonly Collection[];
  onOpenTags: () => void;
  onClear: () => void;
}) {
  const client = useQueryClient();
  const n = texts.library.grid.selectedCount(formatInteger(selected.length));
  const ids = selected.map((e) => e.id);
  const first = selected[0]!;
  const firstUnreadable = useUnreadable(first) !== null;
  return (
    <div className="output-bar library-multi" role="region" aria-label={n} data-testid="library-multi">
      <span className="t-strong">{n}</span>
      <Button onClick={onOpenTags}>{t.setTags}</Button>
      <MoreMenu
        label={t.collection}
        entries={[
          ...collections.map((c) => ({
            id: c.id,
            label: c.name,
            onSelect: () => void bulkMeta(client, ids, { collection: c.id }),
          })),
          {
            id: "__none",
            label: t.noCollection,
            separatorBefore: collections.length > 0,
            onSelect: () => void bulkMeta(client, ids, { collection: null }),
          },
        ]}
      />
      {handOversFor(first, firstUnreadable).print && (
        <Button title={t.checkPrintOne(first.fileName)} onClick={() => void checkFirst(first, selected.length)}>
          {t.checkPrint}
        </Button>
      )}
      <Button onClick={() => void reveal(first)}>{t.reveal}</Button>
      <Button variant="text" onClick={onClear}>
        {t.clear}
      </Button>
    </div>
  );
}

export function BulkTagsDialog({
  open,
  text,
  onText,
  onClose,
  entryIds,
}: {
  open: boolean;
  text: string;
  onText: (text: string) => void;
  onClose: () => void;
  entryIds: readonly string[];
}) {
  const client = useQueryClient();
  const input = useRef<HTMLInputElement>(null);
  const [focusTick, setFocusTick] = useState(0);
  useEffect(() => {
    if (open) setFocusTick((n) => n + 1);
  }, [open]);
  useEffect(() => {
    if (focusTick > 0) input.current?.focus();
  }, [focusTick]);

  const add = () => {
    const tags = parseBulkTags(text);
    if (tags.length > 0) void bulkMeta(client, [...entryIds], { addTags: tags });
    onText("");
    onClose();
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDialogElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      add();
    }
  };
  return (
    <Dialog
      open={open}
      title={t.tagsTitle}
      onClose={onClose}
      onKeyDown={onKeyDown}
      testId="library-bulk-tags"
      footer={
        <>
          <Button onClick={onClose}>{texts.common.cancel}</Button>
          <Button variant="action" combo={RUN_COMBO} onClick={add}>
            {t.addTag}
          </Button>
        </>
      }
    >
      <p>{t.tagsHelp}</p>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input
          ref={input}
          className="input"
          value={text}
          placeholder={t.addTagPlaceholder}
          aria-label={t.addTagPlaceholder}
          onChange={(e) => onText(e.target.value)}
          data-testid="library-bulk-input"
        />
      </form>
    </Dialog>
  );
}
