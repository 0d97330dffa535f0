import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { Command } from "cmdk";
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { texts } from "../text/texts";
import { callCommand } from "../ipc/client";
import { describeAppError, isAppError } from "../ipc/errors";
import { useCommandQuery, useSettings, writeSettings } from "../ipc/query";
import type { ProgramsListLite, ProjectSummaryLite, Settings, SurroundValue, ThemePref } from "../ipc/types";
import { overlayStore, toastStore, useOverlayStore } from "../stores/stores";
import { documentTheme, surroundPatch } from "../appearance/ui";
import { Kbd } from "../controls/Button";
import { focusOrigin, holdFocusOrigin, releaseFocusOrigin, returnFocus } from "../controls/focusReturn";
import { Glyph, icons } from "../controls/icons";
import { dispatchOpenFile } from "./shortcuts";
import { navigate, useLocation } from "./router";
import { SETTINGS_PATH, routes } from "./routes";

const t = texts.shell.palette;

export const PREVIEW_PREFIXES = ["/druck", "/mockups", "/social", "/freistellen"];
export const RECENT_PROJECTS = 6;

export function showsSurround(pathname: string): boolean {
  return PREVIEW_PREFIXES.some((p) => pathname === p || pathname.startsWith(p + "/") || pathname.startsWith(p + "?"));
}

interface PaletteItem {
  id: string;
  text: ReactNode;
  value: string;
  combo?: string;
  run: () => unknown;
}

interface PaletteGroup {
  heading: string;
  items: PaletteItem[];
}

export function runPaletteAction(action: () => unknown): void {
  overlayStore.getState().setPalette(false);
  let result: unknown;
  try {
    result = action();
  } catch {
    return;
  }
  if (result && typeof (result as Promise<unknown>).then === "function") {
    (result as Promise<unknown>).then(undefined, (e: unknown) => {
      if (isAppError(e)) toastStore.getState().push({ kind: "error", text: describeAppError(e).title });
    });
  }
}

function lastSegment(relPath: string): string {
  const parts = relPath.split("/");
  return parts[parts.length - 1] ?? relPath;
}

export function buildPaletteGroups(opts: {
  pathname: string;
  client: QueryClient;
  settings: Settings | undefined;
  programs: ProgramsListLite | undefined;
  projects: ProjectSummaryLite[] | undefined;
}): PaletteGroup[] {
  const { client, settings } = opts;
  const writeUi = (ui: Partial<Settings["ui"]>) => writeSettings(client, { ui });
  const theme = (v: ThemePref) => () => writeUi({ theme: v });
  const surround = (v: SurroundValue) => () => writeUi({ surround: surroundPatch(settings?.ui, documentTheme(), v) });

  const modules: PaletteItem[] = routes.map((r) => ({
    id: `module-${r.id}`,
    text: t.openModule(r.name),
    value: `${r.name} ${t.openModule(r.name)}`,
    combo: `mod+${r.digit}`,
    run: () => navigate(r.path),
  }));

  const actions: PaletteItem[] = [
    { id: "updates", text: t.checkUpdates, value: t.checkUpdates, run: () => navigate(`${SETTINGS_PATH}/updates?check=1`) },
    { id: "new-project", text: t.newProject, value: t.newProject, combo: "mod+n", run: () => navigate("/start?neu=1") },
    { id: "open-file", text: t.openFile, value: t.openFile, combo: "mod+o", run: dispatchOpenFile },
  ];
  if (showsSurround(opts.pathname)) {
    actions.push(
      { id: "surround-light", text: t.surroundLight, value: t.surroundLight, run: surround("light") },
      { id: "surround-mid", text: t.surroundMid, value: t.surroundMid, run: surround("mid") },
      { id: "surround-dark", text: t.surroundDark, value: t.surroundDark, run: surround("dark") },
    );
  }
  actions.push(
    { id: "theme-system", text: t.themeSystem, value: t.themeSystem, run: theme("system") },
    { id: "theme-paper", text: t.themePaper, value: t.themePaper, run: theme("paper") },
    { id: "theme-ink", text: t.themeInk, value: t.themeInk, run: theme("ink") },
    {
      id: "help",
      text: t.showShortcuts,
      value: t.showShortcuts,
      combo: "F1",
      run: () => overlayStore.getState().setHelp(true),
    },
    {
      id: "jobs",
      text: t.showJobs,
      value: t.showJobs,
      combo: "mod+j",
      run: () => overlayStore.getState().setJobs(true),
    },
  );
  for (const p of opts.programs?.programs ?? []) {
    if (!Array.isArray(p.installations) || p.installations.length === 0) continue;
    actions.push({
      id: `launch-${p.id}`,
      text: t.launch(p.name),
      value: t.launch(p.name),
      run: () => callCommand("program_launch", { req: { programId: p.id } }),
    });
  }

  const groups: PaletteGroup[] = [
    { heading: t.groupModules, items: modules },
    { heading: t.groupActions, items: actions },
  ];

  const recent = (opts.projects ?? []).filter((p) => p.lastFile).slice(0, RECENT_PROJECTS);
  if ((opts.projects ?? []).length > 0 && recent.length > 0) {
    groups.push({
      heading: t.groupRecent,
      items: recent.map((p) => ({
        id: `project-${p.id}`,
        text: (
          <>
            <span>{lastSegment(p.lastFile!.relPath)}</span> <span className="t-mute">{p.name}</span>
          </>
        ),
        value: `${p.name} ${p.lastFile!.relPath}`,
        run: () => navigate(`/bibliothek?projekt=${encodeURIComponent(p.id)}`),
      })),
    });
  }
  return groups;
}

function PaletteContent({ inputRef }: { inputRef: React.RefObject<HTMLInputElement | null> }) {
  const client = useQueryClient();
  const { pathname } = useLocation();
  const settings = useSettings();
  const programs = useCommandQuery<ProgramsListLite>("programs_list");
  const projects = useCommandQuery<ProjectSummaryLite[]>("projects_list", undefined, { retry: false });
  const groups = buildPaletteGroups({
    pathname,
    client,
    settings: settings.data,
    programs: programs.data,
    projects: Array.isArray(projects.data) ? projects.data : undefined,
  });
  return (
    // No vim-style keys: Ctrl+J, K, N and P stay the global shortcuts.
    <Command label={t.label} loop vimBindings={false} className="palette-command">
      <div className="palette-head">
        <Glyph icon={icons.search} />
        <Command.Input ref={inputRef} placeholder={t.placeholder} aria-label={t.label} className="palette-input" />
        <Kbd combo="esc" />
      </div>
      <Command.List className="palette-list">
        <Command.Empty className="palette-empty">{t.empty}</Command.Empty>
        {groups.map((g) => (
          <Command.Group key={g.heading} heading={g.heading} className="palette-group">
            {g.items.map((item) => (
              <Command.Item
                key={item.id}
                value={item.value}
                onSelect={() => runPaletteAction(item.run)}
                className="palette-item"
                data-testid={`palette-item-${item.id}`}
              >
                <span className="palette-item-text">{item.text}</span>
                {item.combo && <Kbd combo={item.combo} className="palette-kbd" />}
              </Command.Item>
            ))}
          </Command.Group>
        ))}
      </Command.List>
    </Command>
  );
}

export function CommandPalette() {
  const open = useOverlayStore((s) => s.paletteOpen);
  const ref = useRef<HTMLDialogElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => {
    const d = ref.current;
    if (!d || !open) return;
    const origin = focusOrigin();
    holdFocusOrigin(d, origin);
    if (!d.open) {
      try {
        d.showModal();
      } catch {
        d.setAttribute("open", "");
      }
    }
    const raf = requestAnimationFrame(() => inputRef.current?.focus());
    // Closing runs before the effects of the same update: an overlay that an
    // action opens finds focus back where it was before the palette.
    return () => {
      cancelAnimationFrame(raf);
      releaseFocusOrigin(d);
      if (d.open) d.close();
      else d.removeAttribute("open");
      const active = document.activeElement;
      if (!active || active === document.body || d.contains(active)) returnFocus(origin);
    };
  }, [open]);

  useEffect(() => {
    const d = ref.current;
    if (!d) return;
    const onClose = () => overlayStore.getState().setPalette(false);
    d.addEventListener("close", onClose);
    return () => d.removeEventListener("close", onClose);
  }, []);

  return (
    <dialog
      ref={ref}
      className="palette"
      aria-label={t.label}
      data-testid="palette"
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          overlayStore.getState().setPalette(false);
        }
      }}
    >
      {open && <PaletteContent inputRef={inputRef} />}
    </dialog>
  );
}
