// "/bibliothek": the files of the shared folder as a virtual grid or list,
// with search, filters, sort, selection, quick view, inspector and bulk editing.
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
} from "react";
import { keepPreviousData, useQueries, useQueryClient } from "@tanstack/react-query";
import { useVirtualizer } from "@tanstack/react-virtual";
import { callCommand } from "../ipc/client";
import { commandKey, useCommandQuery, useSettings } from "../ipc/query";
import { describeAppError, type AppError } from "../ipc/errors";
import type { ProgramsListLite, ProjectSummaryLite } from "../ipc/types";
import { useEffectiveTheme, surroundFor, surroundWord } from "../appearance/ui";
import { useJobsStore } from "../stores/stores";
import { singleKeyAllowed } from "../shell/keys";
import { navigate, useSearchParams } from "../shell/router";
import { texts } from "../text/texts";
import { ellipsizeMiddle, formatBytes, formatInteger, formatRelativeDay } from "../text/format";
import { BenchFrame } from "../controls/Frames";
import { Button, IconButton } from "../controls/Button";
import { Checkbox, Segmented, SelectField } from "../controls/Form";
import { Dialog } from "../controls/Dialog";
import { EmptyState, Notice } from "../controls/Status";
import { Glyph, icons } from "../controls/icons";
import { useDebounced } from "../controls/useDebounced";
import { useElementSize } from "../controls/useElementSize";
import { openEntry, retryLibrary } from "./actions";
import { Inspector, InspectorEmpty } from "./Inspector";
import { BulkTagsDialog, MultiBar } from "./MultiBar";
import { RootChooserButton } from "./RootChooser";
import { useLibraryStatus } from "./status";
import { usePreviewFailures } from "./previewFailures";
import { Thumb } from "./Thumb";
import {
  EMPTY_SELECTION,
  GAP,
  OVERSCAN,
  PERIODS,
  QUERY_STALE_MS,
  SEARCH_DELAY_MS,
  blockRequest,
  entryAt,
  extensionLabel,
  filterChips,
  gridLayout,
  keyboardMove,
  moveTarget,
  noMatchList,
  onlyProject,
  pageSetFor,
  periodTicked,
  pointerSelect,
  queryInUse,
  rowCount,
  sameSet,
  scanCount,
  selectAllLoaded,
  selectedLoaded,
  setConflicts,
  setPeriod,
  toggleMember,
  topTags,
  unreachableRoot,
  visibleKinds,
  type Blocks,
  type LibraryView,
  type SelectionState,
} from "./logic";
import { LIBRARY_SORTS, type LibraryEntry, type LibraryFilters, type LibraryPage, type LibraryStatus } from "./types";
import "../styles/library.css";

export const LIBRARY_PATH = "/bibliothek";
const t = texts.library;
const PROGRAMS_STALE_MS = 30_000;
const FOCUS_TRIES = 9;

function isFormTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  const tag = el?.tagName;
  return tag === "INPUT" || tag === "SELECT" || tag === "TEXTAREA";
}

export default function LibraryPageRoute() {
  // Failed reads of thumbnails are tried again on a new visit of the page.
  useEffect(() => usePreviewFailures.getState().resetTries(), []);
  const status = useLibraryStatus();
  const settings = useSettings();
  const theme = useEffectiveTheme(settings.data?.ui);
  const surround = surroundWord(surroundFor(settings.data?.ui, theme));

  const away = unreachableRoot(status.data, settings.data?.libraryRoot);
  if (away !== null) {
    return (
      <BenchFrame
        title={t.title}
        context={<span className="t-data">{away}</span>}
        surround={surround}
        inspectorTitle={t.inspector.title}
        inspector={<p className="t-mute">{t.inspector.empty}</p>}
        preview={<FolderAway root={away} />}
      />
    );
  }
  // Until the settings tell whether a folder was chosen, "not configured" may mean either.
  if (status.data && !status.data.configured && !settings.isPending) {
    return (
      <BenchFrame
        title={t.title}
        surround={surround}
        inspectorTitle={t.inspector.title}
        inspector={<p className="t-mute">{t.inspector.empty}</p>}
        preview={
          <div className="library-empty">
            <EmptyState
              title={t.empty.noFolder.title}
              text={t.empty.noFolder.text}
              actions={<RootChooserButton />}
            />
          </div>
        }
      />
    );
  }
  if (!status.data || !status.data.configured) {
    return <BenchFrame title={t.title} surround={surround} inspectorTitle={t.inspector.title} preview={null} />;
  }
  return (
    <ConfiguredLibrary
      status={status.data}
      surround={surround}
      density={settings.data?.ui?.density ?? "normal"}
      ui={settings.data?.ui}
    />
  );
}

function FolderAway({ root }: { root: string }) {
  const client = useQueryClient();
  const [busy, setBusy] = useState(false);
  const retry = () => {
    setBusy(true);
    void retryLibrary(client, root).finally(() => setBusy(false));
  };
  return (
    <div className="library-files" data-testid="library-away">
      <Notice
        kind="error"
        title={t.empty.folderLost(root)}
        text={t.empty.folderAway}
        actions={
          <>
            <Button disabled={busy} onClick={retry}>
              {t.empty.retry}
            </Button>
            <RootChooserButton variant="default" label={t.empty.other} />
          </>
        }
      />
    </div>
  );
}

function ConfiguredLibrary({
  status,
  surround,
  density,
  ui,
}: {
  status: LibraryStatus;
  surround: ReturnType<typeof surroundWord>;
  density: "compact" | "normal" | "large";
  ui: { singleKeyShortcuts?: boolean } | undefined;
}) {
  const client = useQueryClient();
  const params = useSearchParams();
  const projectId = params.get("projekt");
  const [filters, setFilters] = useState<LibraryFilters>({ sort: "modifiedDesc" });
  const [searchText, setSearchText] = useState("");
  const settledText = useDebounced(searchText, SEARCH_DELAY_MS);
  const [view, setView] = useState<LibraryView>("grid");
  const [sel, setSel] = useState<SelectionState>(EMPTY_SELECTION);
  const [quickIndex, setQuickIndex] = useState<number | null>(null);
  const [bulkOpen, setBulkOpen] = useState(false);
  const [bulkText, setBulkText] = useState("");
  const [pageSet, setPageSet] = useState<number[]>([0]);
  const searchRef = useRef<HTMLInputElement>(null);
  const tagInputRef = useRef<HTMLInputElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const size = useElementSize(scrollRef);

  const query = useMemo(() => queryInUse(filters, settledText, projectId), [filters, settledText, projectId]);
  const queryId = JSON.stringify(query);

  const projects = useCommandQuery<ProjectSummaryLite[]>("projects_list");
  const programs = useCommandQuery<ProgramsListLite>("programs_list", undefined, { staleTime: PROGRAMS_STALE_MS });
  const scanJob = useJobsStore((s) => s.active.find((j) => j.kind === "libraryScan"));

  const results = useQueries({
    queries: pageSet.map((block) => {
      const args = { req: blockRequest(query, block) };
      return {
        queryKey: commandKey("library_query", args),
        queryFn: () => callCommand<LibraryPage>("library_query", args),
        staleTime: QUERY_STALE_MS,
        retry: false,
        ...(block === 0 ? { placeholderData: keepPreviousData } : {}),
      };
    }),
  });
  const first = results[0];
  const page0 = first?.data;
  const total = page0?.total ?? 0;
  const fetching = results.some((r) => r.isFetching);

  // A handful of blocks at most: cheap enough to gather on every render.
  const blocks: Blocks = new Map<number, LibraryEntry[]>();
  pageSet.forEach((b, i) => {
    const r = results[i];
    if (r?.data && !(b === 0 && r.isPlaceholderData)) (blocks as Map<number, LibraryEntry[]>).set(b, r.data.entries);
  });

  const width = size.width > 0 ? size.width : 960;
  const layout = gridLayout(width, density, view);
  const rows = rowCount(total, layout.columns);
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => layout.rowHeight,
    overscan: OVERSCAN,
    paddingStart: GAP,
    paddingEnd: GAP,
    gap: view === "grid" ? GAP : 0,
    initialRect: { width: 960, height: 720 },
  });
  useEffect(() => virtualizer.measure(), [virtualizer, layout.rowHeight, view]);
  const items = virtualizer.getVirtualItems();
  const firstRow = items[0]?.index ?? 0;
  const lastRow = items[items.length - 1]?.index ?? -1;

  useEffect(() => {
    const next = pageSetFor(firstRow, lastRow, layout.columns, total);
    setPageSet((prev) => (sameSet(prev, next) ? prev : next));
  }, [firstRow, lastRow, layout.columns, total]);

  // A new query starts from the top with nothing selected.
  const firstQuery = useRef(true);
  useEffect(() => {
    if (firstQuery.current) {
      firstQuery.current = false;
      return;
    }
    setSel(EMPTY_SELECTION);
    scrollRef.current?.scrollTo?.({ top: 0 });
    virtualizer.scrollToOffset(0);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [queryId]);
  const firstView = useRef(true);
  useEffect(() => {
    if (firstView.current) {
      firstView.current = false;
      return;
    }
    virtualizer.scrollToOffset(0);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view]);

  // Ctrl/Meta+F focuses the search.
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "f") {
        e.preventDefault();
        searchRef.current?.focus();
        searchRef.current?.select();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const focusCell = useCallback((index: number) => {
    let tries = 0;
    const attempt = () => {
      const el = listRef.current?.querySelector<HTMLElement>(`[data-cell-index="${index}"]`);
      if (el) el.focus();
      else if (++tries < FOCUS_TRIES) requestAnimationFrame(attempt);
    };
    requestAnimationFrame(attempt);
  }, []);

  const programsData = programs.data;
  const open = (entry: LibraryEntry) => void openEntry(entry, programsData);
  const projectName = (id: string) =>
    Array.isArray(projects.data) ? projects.data.find((p) => p.id === id)?.name : undefined;
  const chips = filterChips(filters, status.collections, projectId, projectName);
  const clearAll = () => {
    setFilters({ sort: filters.sort });
    setSearchText("");
    if (params.toString() !== "") navigate(LIBRARY_PATH, { replace: true });
  };

  const onCellClick = (e: MouseEvent, index: number) => {
    setSel((s) => pointerSelect(s, index, { shift: e.shiftKey, mod: e.ctrlKey || e.metaKey }, blocks));
  };

  const onListKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (isFormTarget(e.target)) return;
    const mod = e.ctrlKey || e.metaKey;
    const to = moveTarget(e.key, sel.active, layout.columns, total);
    if (to !== null) {
      e.preventDefault();
      setSel((s) => keyboardMove(s, to, { shift: e.shiftKey, mod }, blocks));
      virtualizer.scrollToIndex(Math.floor(to / layout.columns));
      focusCell(to);
      return;
    }
    const entry = entryAt(blocks, sel.active);
    const singleKeys = singleKeyAllowed(e, ui);
    if (e.key === " ") {
      if (!singleKeys) return;
      e.preventDefault();
      if (entry) setQuickIndex(sel.active);
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (entry) open(entry);
    } else if (mod && e.key.toLowerCase() === "a") {
      e.preventDefault();
      setSel((s) => selectAllLoaded(s, blocks));
    } else if (e.key === "Escape") {
      if (sel.selection.size > 0) {
        e.preventDefault();
        setSel((s) => ({ ...s, selection: new Set() }));
      }
    } else if (singleKeys && e.key.toLowerCase() === "t") {
      if (tagInputRef.current) {
        e.preventDefault();
        tagInputRef.current.focus();
      }
    }
  };

  const onListFocus = (e: FocusEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    const el =
      listRef.current?.querySelector<HTMLElement>(`[data-cell-index="${sel.active}"]`) ??
      listRef.current?.querySelector<HTMLElement>("[data-cell-index]");
    el?.focus();
  };

  const selected = selectedLoaded(sel.selection, blocks);
  const m = status.entryCount > 0 ? status.entryCount : total;
  let countText = t.grid.count(total, m);
  if (scanJob) {
    countText += " · " + t.grid.scanning(formatInteger(scanCount(scanJob.progress, status.entryCount)), formatInteger(status.entryCount));
  }

  const now = Date.now();
  const facets = page0?.facets;
  const kinds = visibleKinds(facets?.kinds, filters.kinds ?? []);
  const filterColumn = (
    <nav className="library-filters" aria-label={t.filters.title} data-testid="library-filters">
      {/* A group with nothing to tick shows no heading either. */}
      {kinds.length > 0 && (
        <fieldset>
          <legend className="t-label">{t.filters.kind}</legend>
          {kinds.map((k) => (
            <FilterBox
              key={k}
              checked={(filters.kinds ?? []).includes(k)}
              onChange={(on) => setFilters((f) => toggleMember(f, "kinds", k, on))}
              label={t.kinds[k]}
              count={facets?.kinds[k] ?? 0}
            />
          ))}
        </fieldset>
      )}
      {status.collections.length > 0 && (
        <fieldset>
          <legend className="t-label">{t.filters.collection}</legend>
          {status.collections.map((c) => (
            <FilterBox
              key={c.id}
              checked={(filters.collections ?? []).includes(c.id)}
              onChange={(on) => setFilters((f) => toggleMember(f, "collections", c.id, on))}
              label={
                <>
                  <span className="library-swatch" style={{ background: c.hex }} aria-hidden="true" />
                  {c.name}
                </>
              }
              count={facets?.collections[c.id] ?? 0}
            />
          ))}
        </fieldset>
      )}
      <fieldset>
        <legend className="t-label">{t.filters.tags}</legend>
        {topTags(facets?.tags).length === 0 && <p className="t-mute">{t.filters.noTags}</p>}
        {topTags(facets?.tags).map(([tag, n]) => (
          <FilterBox
            key={tag}
            checked={(filters.tags ?? []).includes(tag)}
            onChange={(on) => setFilters((f) => toggleMember(f, "tags", tag, on))}
            label={tag}
            count={n}
          />
        ))}
      </fieldset>
      <fieldset>
        <legend className="t-label">{t.filters.period}</legend>
        {PERIODS.map((days) => (
          <Checkbox
            key={days}
            checked={periodTicked(filters.modifiedAfter, days, now)}
            onChange={(on) => setFilters((f) => setPeriod(f, on ? days : null, Date.now()))}
          >
            {days === 7 ? t.filters.period7 : days === 30 ? t.filters.period30 : t.filters.period365}
          </Checkbox>
        ))}
        <Checkbox checked={filters.onlyConflicts === true} onChange={(on) => setFilters((f) => setConflicts(f, on))}>
          {t.filters.conflicts}
        </Checkbox>
      </fieldset>
    </nav>
  );

  const bar = (
    <div className="library-bar">
      <p className="library-count t-data" aria-live="polite" data-testid="library-count">
        {countText}
      </p>
      {chips.length > 0 && (
        <div className="library-chips" role="group" aria-label={t.filters.active}>
          {chips.map((c) => (
            <span key={c.key} className="chip">
              <span>{c.label}</span>
              <IconButton
                icon={icons.close}
                bare
                label={t.filters.removeFilter(c.label)}
                onClick={() => {
                  if (c.remove) setFilters((f) => c.remove!(f));
                  else navigate(LIBRARY_PATH, { replace: true });
                }}
              />
            </span>
          ))}
          <Button variant="text" small onClick={clearAll}>
            {t.filters.clear}
          </Button>
        </div>
      )}
    </div>
  );

  let area;
  if (first?.isError && !first.data) {
    const err = describeAppError(first.error as unknown as AppError);
    area = (
      <Notice
        kind="error"
        title={t.empty.folderLost(status.root ?? "")}
        text={err.safe}
        actions={
          <>
            <Button onClick={() => void client.invalidateQueries({ queryKey: ["library_query"] })}>
              {t.empty.retry}
            </Button>
            <RootChooserButton variant="default" label={t.empty.other} />
          </>
        }
      />
    );
  } else if (page0 && !first?.isPlaceholderData && total === 0 && (chips.length > 0 || searchText.trim() !== "")) {
    const project = onlyProject(chips, searchText);
    area = (
      <div className="library-empty" data-testid="library-empty">
        {project !== null ? (
          <EmptyState
            text={t.empty.projectEmpty(project)}
            actions={<Button onClick={clearAll}>{t.empty.showAll}</Button>}
          />
        ) : (
          <EmptyState
            text={t.empty.noMatch(noMatchList(chips.map((c) => c.label), searchText))}
            actions={<Button onClick={clearAll}>{t.empty.clearFilters}</Button>}
          />
        )}
      </div>
    );
  } else if (page0 && !first?.isPlaceholderData && total === 0 && status.firstRead) {
    area = (
      <div className="library-empty" data-testid="library-reading" role="status">
        <EmptyState
          title={t.empty.reading.title}
          text={t.empty.reading.text(status.root ?? "", status.firstRead.found)}
        />
      </div>
    );
  } else if (page0 && !first?.isPlaceholderData && total === 0) {
    area = (
      <div className="library-empty" data-testid="library-empty">
        <EmptyState title={t.empty.noFiles.title} text={t.empty.noFiles.text(status.root ?? "")} />
      </div>
    );
  }

  const fileArea = (
    <div className="library-scroll" ref={scrollRef} data-testid="library-scroll" hidden={area !== undefined}>
      <div
        ref={listRef}
        role="listbox"
        aria-label={t.grid.label}
        aria-multiselectable="true"
        aria-busy={fetching}
        tabIndex={-1}
        className={`library-listbox library-${view}`}
        style={{ height: virtualizer.getTotalSize(), position: "relative" }}
        onKeyDown={onListKey}
        onFocus={onListFocus}
        data-testid="library-list"
      >
        {items.map((row) => (
          <div
            key={row.key}
            className="library-row"
            role="presentation"
            style={{
              position: "absolute",
              top: 0,
              // The 16 px margins of the file area are inside the measured width.
              left: GAP,
              right: GAP,
              height: row.size,
              transform: `translateY(${row.start}px)`,
              gridTemplateColumns: view === "grid" ? `repeat(${layout.columns}, ${layout.cellWidth}px)` : undefined,
            }}
          >
            {Array.from({ length: layout.columns }, (_, c) => row.index * layout.columns + c)
              .filter((i) => i < total)
              .map((i) => {
                const entry = entryAt(blocks, i);
                if (!entry) {
                  return (
                    <div
                      key={i}
                      className="library-placeholder"
                      aria-hidden="true"
                      style={view === "grid" ? { height: layout.imageHeight + 48 } : undefined}
                    />
                  );
                }
                const props = {
                  entry,
                  index: i,
                  selected: sel.selection.has(entry.id),
                  active: sel.active === i,
                  onClick: onCellClick,
                  onOpen: () => open(entry),
                };
                return view === "grid" ? (
                  <GridCell key={entry.id} {...props} cellWidth={layout.cellWidth} imageHeight={layout.imageHeight} />
                ) : (
                  <ListRow key={entry.id} {...props} collections={status.collections} />
                );
              })}
          </div>
        ))}
      </div>
    </div>
  );

  const single = selected.length === 1 ? selected[0]! : null;
  const quickEntry = quickIndex !== null ? entryAt(blocks, quickIndex) : undefined;
  const stepQuick = (by: number) =>
    setQuickIndex((q) => (q === null ? q : Math.max(0, Math.min(Math.max(0, total - 1), q + by))));

  return (
    <>
      <BenchFrame
        title={t.title}
        context={<span className="t-data">{status.root}</span>}
        tools={
          <div className="library-tools">
            <label className="library-search">
              <Glyph icon={icons.search} />
              <input
                ref={searchRef}
                type="search"
                className="input"
                value={searchText}
                onChange={(e) => setSearchText(e.target.value)}
                placeholder={t.searchPlaceholder(status.entryCount)}
                aria-label={t.searchLabel}
                data-testid="library-search"
              />
            </label>
            <Segmented
              label={t.view.label}
              value={view}
              onChange={(v) => setView(v as LibraryView)}
              options={[
                { value: "grid", label: t.view.grid },
                { value: "list", label: t.view.list },
              ]}
            />
            <SelectField
              label={t.sort.label}
              hideLabel
              value={filters.sort}
              onChange={(v) => setFilters((f) => ({ ...f, sort: v as LibraryFilters["sort"] }))}
              options={LIBRARY_SORTS.map((s) => ({ value: s, label: t.sort[s] }))}
            />
          </div>
        }
        surround={surround}
        preview={
          <div className="library-layout">
            {filterColumn}
            <div className="library-files">
              {bar}
              {area}
              {fileArea}
            </div>
          </div>
        }
        inspectorTitle={t.inspector.title}
        inspector={
          single ? (
            <Inspector
              key={single.id}
              entry={single}
              collections={status.collections}
              programs={programsData}
              tagInputRef={tagInputRef}
            />
          ) : (
            <InspectorEmpty selectedCount={selected.length} />
          )
        }
        output={
          selected.length > 1 ? (
            <MultiBar
              selected={selected}
              collections={status.collections}
              onOpenTags={() => setBulkOpen(true)}
              onClear={() => setSel((s) => ({ ...s, selection: new Set() }))}
            />
          ) : undefined
        }
      />
      <BulkTagsDialog
        open={bulkOpen}
        text={bulkText}
        onText={setBulkText}
        onClose={() => setBulkOpen(false)}
        entryIds={selected.map((e) => e.id)}
      />
      <Dialog
        open={quickIndex !== null}
        wide
        className="library-quick"
        title={quickEntry?.fileName ?? t.quick.title}
        onClose={() => setQuickIndex(null)}
        onKeyDown={(e) => {
          if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
            e.preventDefault();
            stepQuick(e.key === "ArrowLeft" ? -1 : 1);
          }
        }}
        testId="library-quick"
        footerStart={
          <>
            <IconButton icon={icons.previous} label={t.quick.previous} onClick={() => stepQuick(-1)} />
            <IconButton icon={icons.next} label={t.quick.next} onClick={() => stepQuick(1)} />
          </>
        }
        footer={<Button onClick={() => setQuickIndex(null)}>{t.quick.close}</Button>}
      >
        <div className="library-quick-body">
          {quickEntry && <Thumb key={quickEntry.id} entry={quickEntry} />}
        </div>
      </Dialog>
    </>
  );
}

function FilterBox({
  checked,
  onChange,
  label,
  count,
}: {
  checked: boolean;
  onChange: (on: boolean) => void;
  label: ReactNode;
  count: number;
}) {
  return (
    <Checkbox checked={checked} onChange={onChange}>
      <span className="library-filter-label">{label}</span>
      <span className="library-filter-count t-mute t-data">{formatInteger(count)}</span>
    </Checkbox>
  );
}

interface CellProps {
  entry: LibraryEntry;
  index: number;
  selected: boolean;
  active: boolean;
  onClick: (e: MouseEvent, index: number) => void;
  onOpen: () => void;
}

function GridCell({
  entry,
  index,
  selected,
  active,
  onClick,
  onOpen,
  cellWidth,
  imageHeight,
}: CellProps & { cellWidth: number; imageHeight: number }) {
  const ext = extensionLabel(entry.fileName);
  return (
    <div
      role="option"
      aria-selected={selected}
      tabIndex={active ? 0 : -1}
      data-cell-index={index}
      data-testid="library-cell"
      className={`library-cell${selected ? " is-selected" : ""}`}
      style={{ width: cellWidth }}
      onClick={(e) => onClick(e, index)}
      onDoubleClick={onOpen}
    >
      <div className="library-image" style={{ height: imageHeight }}>
        <Thumb entry={entry} />
        {selected && (
          <span className="library-check" aria-hidden="true">
            <Glyph icon={icons.check} />
          </span>
        )}
      </div>
      <div className="library-name" title={entry.fileName}>
        {ellipsizeMiddle(entry.fileName, Math.max(12, Math.floor(cellWidth / 8)))}
      </div>
      <div className="library-meta t-data t-mute">
        {t.grid.typeAndSize(ext, formatBytes(entry.size))}
        {entry.conflict && (
          <>
            {" · "}
            <span className="library-conflict">{t.grid.conflictBadge}</span>
          </>
        )}
      </div>
    </div>
  );
}

function ListRow({
  entry,
  index,
  selected,
  active,
  onClick,
  onOpen,
  collections,
}: CellProps & { collections: LibraryStatus["collections"] }) {
  const collection = entry.meta.collection
    ? (collections.find((c) => c.id === entry.meta.collection)?.name ?? entry.meta.collection)
    : "";
  return (
    <div
      role="option"
      aria-selected={selected}
      tabIndex={active ? 0 : -1}
      data-cell-index={index}
      data-testid="library-cell"
      className={`library-line${selected ? " is-selected" : ""}`}
      onClick={(e) => onClick(e, index)}
      onDoubleClick={onOpen}
    >
      <span className="library-line-name" title={entry.fileName}>
        {entry.fileName}
      </span>
      <span className="library-line-kind">{t.kinds[entry.kind]}</span>
      <span className="library-line-collection">{collection}</span>
      <span className="library-line-tags">{entry.meta.tags.join(", ")}</span>
      <span className="t-data">{formatRelativeDay(entry.modifiedAt, Date.now())}</span>
      <span className="t-data library-line-size">{formatBytes(entry.size)}</span>
    </div>
  );
}

