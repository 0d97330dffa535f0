// The strip of templates: each tile opens a small form that creates a file
// from the template in a project and opens it.
import { useId, useRef, useState, type FormEvent, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { describeAppError, toAppError } from "../ipc/errors";
import { texts } from "../text/texts";
import { Button, Tip } from "../controls/Button";
import { SelectField, TextField } from "../controls/Form";
import { Popover, type VirtualAnchor } from "../controls/Popover";
import { Notice } from "../controls/Status";
import { RUN_COMBO } from "../controls/OutputBar";
import { useRovingList } from "../controls/useRovingList";
import { createAndOpen, followNewFile } from "./actions";
import { PREVIEW_HEIGHT, defaultFileName, opensInWord, previewWidth, submitLabel, type ProgramName } from "./logic";
import type { ProjectSummary, TemplateSummary } from "./types";

const t = texts.start.templates;

function TemplateForm({
  template,
  projects,
  programs,
  onClose,
  onNewProject,
}: {
  template: TemplateSummary;
  projects: readonly ProjectSummary[] | undefined;
  programs: readonly ProgramName[] | undefined;
  onClose: () => void;
  onNewProject: (template: TemplateSummary) => void;
}) {
  const [projectId, setProjectId] = useState<string | null>(null);
  const [edited, setEdited] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busyRef = useRef(false);

  if (projects && projects.length === 0) {
    return (
      <div className="start-template-form" data-testid="start-template-form">
        <p>{t.popover.noProject}</p>
        <Button
          variant="primary"
          onClick={() => {
            onClose();
            onNewProject(template);
          }}
        >
          {t.popover.needsProject}
        </Button>
      </div>
    );
  }

  const chosen = projects?.find((p) => p.id === projectId) ?? projects?.[0];
  const fileName = edited ?? defaultFileName(chosen?.name, template.title);

  const submit = () => {
    if (!chosen || busyRef.current || fileName.trim() === "") return;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    createAndOpen({ projectId: chosen.id, templateId: template.id, fileName })
      .then((result) => {
        onClose();
        followNewFile(result, programs, chosen.name);
      })
      .catch((e: unknown) => setError(describeAppError(toAppError(e)).text))
      .finally(() => {
        busyRef.current = false;
        setBusy(false);
      });
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    submit();
  };
  const onKeyDown = (e: KeyboardEvent<HTMLFormElement>) => {
    if (e.key !== "Enter") return;
    const mod = e.ctrlKey || e.metaKey;
    if (!mod && (e.target as HTMLElement).tagName !== "INPUT") return;
    e.preventDefault();
    e.stopPropagation();
    submit();
  };

  return (
    <form className="start-template-form" onSubmit={onSubmit} onKeyDown={onKeyDown} noValidate data-testid="start-template-form">
      <h3 className="t-section">{t.popover.title(template.title)}</h3>
      <TextField
        label={t.popover.fileName}
        mono
        value={fileName}
        onChange={setEdited}
        data-testid="start-template-file-name"
      />
      <SelectField
        label={t.popover.project}
        value={chosen?.id ?? ""}
        onChange={setProjectId}
        options={(projects ?? []).map((p) => ({ value: p.id, label: p.name }))}
      />
      {error !== null && <Notice kind="error" title={error} />}
      <Button
        variant="action"
        combo={RUN_COMBO}
        disabled={busy || !chosen}
        onClick={submit}
        data-testid="start-template-create"
      >
        {submitLabel(template, programs)}
      </Button>
    </form>
  );
}

// The tile's column from the panel's heading down: the popover above it
// leaves the heading readable.
function useAnchorBelow(heading: RefObject<HTMLElement | null>) {
  const tile = useRef<HTMLButtonElement | null>(null);
  const anchor = useRef<VirtualAnchor>({
    getBoundingClientRect: () => {
      const t = tile.current?.getBoundingClientRect();
      if (!t) return new DOMRect();
      const h = heading.current?.getBoundingClientRect();
      const top = h ? Math.min(h.top, t.top) : t.top;
      return new DOMRect(t.left, top, t.width, t.bottom - top);
    },
    get contextElement() {
      return tile.current ?? undefined;
    },
  });
  return { tile, anchor };
}

function Tile({
  template,
  programs,
  open,
  onOpenChange,
  itemProps,
  heading,
  children,
}: {
  template: TemplateSummary;
  programs: readonly ProgramName[] | undefined;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  itemProps: Record<string, unknown>;
  heading: RefObject<HTMLElement | null>;
  children: ReactNode;
}) {
  const word = opensInWord(template, programs);
  const width = previewWidth(template.aspect);
  const { "aria-selected": _selected, ...focusProps } = itemProps;
  const { tile, anchor } = useAnchorBelow(heading);
  return (
    <Popover
      open={open}
      onOpenChange={onOpenChange}
      anchor={anchor}
      side="top"
      label={t.popover.title(template.title)}
      className="start-template-popover"
      testId="start-template-popover"
      trigger={
        <button
          type="button"
          className={`start-tile${open ? " is-open" : ""}`}
          aria-expanded={open}
          data-testid="start-template-tile"
          data-template-id={template.id}
          {...focusProps}
          ref={tile}
        >
          <span className="start-tile-preview" style={{ width, height: PREVIEW_HEIGHT }} aria-hidden="true">
            {template.previewUrl && <img src={template.previewUrl} alt="" draggable={false} />}
          </span>
          <span className="start-tile-title t-strong">{template.title}</span>
          <span className="start-tile-format t-data t-mute">{template.format.label}</span>
          <Tip label={t.opensIn(word)}>
            <span className="start-tile-target t-label">{word.toUpperCase()}</span>
          </Tip>
        </button>
      }
    >
      {children}
    </Popover>
  );
}

export function TemplatesPanel({
  templates,
  pending,
  projects,
  programs,
  onNewProject,
}: {
  templates: readonly TemplateSummary[];
  pending: boolean;
  projects: readonly ProjectSummary[] | undefined;
  programs: readonly ProgramName[] | undefined;
  // The new-project dialog, for the template whose file the project is made for.
  onNewProject: (template: TemplateSummary) => void;
}) {
  const hintId = useId();
  const heading = useRef<HTMLHeadingElement | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);
  const roving = useRovingList({ count: templates.length, horizontal: true });
  return (
    <section className="start-panel start-templates" aria-label={t.title}>
      <div className="start-panel-head">
        <h2 className="t-section" ref={heading}>
          {t.title}
        </h2>
      </div>
      {pending ? (
        <div className="start-template-strip start-placeholder" role="status" aria-label={texts.common.loading} />
      ) : (
        <>
          <div
            className="start-template-strip"
            role="toolbar"
            aria-label={t.label}
            aria-describedby={hintId}
            data-testid="start-templates"
            {...roving.containerProps}
          >
            {templates.map((tpl, i) => (
              <Tile
                key={tpl.id}
                template={tpl}
                programs={programs}
                open={openId === tpl.id}
                onOpenChange={(o) => setOpenId((id) => (o ? tpl.id : id === tpl.id ? null : id))}
                itemProps={roving.itemProps(i)}
                heading={heading}
              >
                <TemplateForm
                  template={tpl}
                  projects={projects}
                  programs={programs}
                  onClose={() => setOpenId(null)}
                  onNewProject={onNewProject}
                />
              </Tile>
            ))}
          </div>
          <span id={hintId} className="visually-hidden">
            {t.hint}
          </span>
        </>
      )}
    </section>
  );
}
