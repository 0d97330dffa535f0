// One selected file: its facts, collection, status and tags, and what can be done with it.
import { useEffect, useRef, useState, type FormEvent, type RefObject } from "react";
import { useQueryClient } from "@tanstack/react-query";
import type { ProgramsListLite } from "../ipc/types";
import { texts } from "../text/texts";
import { NONE, formatBytes, formatDateTime, formatInteger, formatRelativeDay } from "../text/format";
import { Button, IconButton } from "../controls/Button";
import { SelectField } from "../controls/Form";
import { Facts, Notice, type FactRow } from "../controls/Status";
import { icons } from "../controls/icons";
import { RUN_COMBO } from "../controls/OutputBar";
import { handOver, openEntry, reveal, updateMeta, type MetaPatch } from "./actions";
import { TAG_MAX_CHARS, addedTag, handOversFor } from "./logic";
import { usePreviewProblem, useUnreadable } from "./previewFailures";
import { Thumb } from "./Thumb";
import type { Collection, LibraryEntry, MetaStatus } from "./types";
import { META_STATUSES } from "./types";

const t = texts.library.inspector;
const SAVED_MS = 2000;
const NO_COLLECTION = "";

export function InspectorEmpty({ selectedCount }: { selectedCount: number }) {
  return (
    <p className="t-mute" data-testid="library-inspector-empty">
      {selectedCount > 1 ? texts.library.grid.selectedCount(formatInteger(selectedCount)) : t.empty}
    </p>
  );
}

export function Inspector({
  entry,
  collections,
  programs,
  tagInputRef,
}: {
  entry: LibraryEntry;
  collections: readonly Collection[];
  programs: ProgramsListLite | undefined;
  tagInputRef: RefObject<HTMLInputElement | null>;
}) {
  const client = useQueryClient();
  const [tagText, setTagText] = useState("");
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const send = (patch: MetaPatch) => {
    setSaved(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), SAVED_MS);
    void updateMeta(client, entry.id, patch);
  };

  const submitTag = (e: FormEvent) => {
    e.preventDefault();
    const tag = addedTag(entry.meta.tags, tagText);
    setTagText("");
    if (tag) send({ addTags: [tag] });
  };

  // A file whose thumbnail found no readable picture has no size to show.
  const unreadable = useUnreadable(entry);
  const kept = usePreviewProblem(entry);
  const unsupported = entry.kind === "image" && (kept === "unsupported" || entry.picture?.problem === "unsupported");
  // Where the file can go follows what the scan read of it, not how far its thumbnail got.
  const to = handOversFor(entry, unreadable !== null);
  const cmyk = entry.kind === "image" && entry.roads?.cutout === "cmyk";
  const now = Date.now();
  const rows: FactRow[] = [
    { label: t.facts.path, value: <span className="selectable">{entry.relPath}</span> },
    { label: t.facts.size, value: formatBytes(entry.size) },
  ];
  if (unreadable === null && entry.widthPx !== null && entry.heightPx !== null) {
    rows.push({
      label: t.facts.dimensions,
      value: t.dimensionsValue(formatInteger(entry.widthPx), formatInteger(entry.heightPx)),
    });
  }
  rows.push({
    label: t.facts.modified,
    value: `${formatRelativeDay(entry.modifiedAt, now)} · ${formatDateTime(entry.modifiedAt)}`,
  });
  rows.push({ label: t.facts.author, value: entry.meta.author.trim() !== "" ? entry.meta.author : NONE });

  const program = entry.openWith !== null ? programs?.programs.find((p) => p.id === entry.openWith) : undefined;
  const openLabel = program ? t.openIn(program.name) : t.openDefault;

  return (
    <div className="library-inspector" data-testid="library-inspector">
      <div className="library-inspector-preview">
        <Thumb entry={entry} />
      </div>
      <h3 className="library-inspector-name selectable">{entry.fileName}</h3>
      <Facts rows={rows} />
      {unreadable !== null && (
        <Notice kind="warn" title={texts.library.unreadable.title} text={texts.library.unreadable.text(unreadable)} />
      )}
      {unsupported && (
        <Notice kind="info" title={texts.library.unsupported.title} text={texts.library.unsupported.text} />
      )}
      {entry.conflict && (
        <Notice
          kind="warn"
          title={t.conflictTitle}
          text={t.conflictText(entry.conflict.originalRelPath ?? null)}
        />
      )}
      <SelectField
        label={texts.library.filters.collection}
        value={entry.meta.collection ?? NO_COLLECTION}
        onChange={(v) => send({ collection: v === NO_COLLECTION ? null : v })}
        options={[
          { value: NO_COLLECTION, label: texts.library.multi.noCollection },
          ...collections.map((c) => ({ value: c.id, label: c.name })),
          // A collection removed from the list stays on its files.
          ...(entry.meta.collection !== null && !collections.some((c) => c.id === entry.meta.collection)
            ? [{ value: entry.meta.collection, label: entry.meta.collection }]
            : []),
        ]}
      />
      <SelectField
        label={t.facts.status}
        value={entry.meta.status}
        onChange={(v) => send({ status: v as MetaStatus })}
        options={META_STATUSES.map((s) => ({ value: s, label: t.status[s] }))}
      />
      <section className="library-tags" aria-label={t.tags}>
        <div className="library-tags-head">
          <h4 className="t-label">{t.tags}</h4>
          {saved && <span className="t-mute" role="status">{t.tagSaved}</span>}
        </div>
        <ul className="chip-list">
          {entry.meta.tags.map((tag) => (
            <li key={tag} className="chip">
              <span>{tag}</span>
              <IconButton
                icon={icons.close}
                bare
                label={t.removeTag(tag)}
                onClick={() => send({ removeTags: [tag] })}
              />
            </li>
          ))}
        </ul>
        <form className="library-tag-form" onSubmit={submitTag}>
          <input
            ref={tagInputRef}
            className="input"
            value={tagText}
            placeholder={t.tagPlaceholder}
            aria-label={t.addTag}
            // A tag holds at most 40 characters: typing stops there instead of failing on save.
            onChange={(e) => setTagText(Array.from(e.target.value).slice(0, TAG_MAX_CHARS).join(""))}
            data-testid="library-tag-input"
          />
          <IconButton icon={icons.plus} label={t.addTag} type="submit" />
        </form>
      </section>
      {entry.sidecarMissing && <p className="t-mute">{t.sidecarMissing}</p>}
      {cmyk && (
        <p className="t-mute" data-testid="library-cutout-cmyk">
          {t.cutoutCmyk}
        </p>
      )}
      <div className="library-inspector-actions">
        <Button variant="action" combo={RUN_COMBO} onClick={() => void openEntry(entry, programs)}>
          {openLabel}
        </Button>
        {to.print && <Button onClick={() => void handOver(entry, "/druck")}>{t.checkPrint}</Button>}
        {to.mockup && <Button onClick={() => void handOver(entry, "/mockups")}>{t.mockup}</Button>}
        {to.cutout && <Button onClick={() => void handOver(entry, "/freistellen")}>{t.cutout}</Button>}
        <Button variant="text" onClick={() => void reveal(entry)}>
          {t.reveal}
        </Button>
      </div>
    </div>
  );
}
