import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { dropStore, toastStore } from "../stores/stores";
import type { SocialTemplate } from "./types";

const settings = {
  ui: {
    theme: "system",
    density: "normal",
    motion: "system",
    zoomPercent: 100,
    measureColor: "cyan",
    surround: { paper: "light", ink: "dark" },
    calibrationPxPerMm: null,
    singleKeyShortcuts: true,
  },
  onboarding: { status: "done", step: 0, selectedPrograms: [], applySetup: true },
};

const post: SocialTemplate = {
  id: "post-drop",
  title: "Drop-Ankündigung",
  format: "post",
  size: { width: 1080, height: 1350 },
  background: { type: "solid", color: "#efeee9" },
  layers: [
    { type: "image", id: "bild", slot: "bild", rect: { x: 72, y: 72, width: 936, height: 760 }, fit: "cover", radiusPx: 24, required: true },
    {
      type: "text",
      id: "titel",
      slot: "titel",
      rect: { x: 72, y: 912, width: 936, height: 200 },
      fontFamily: "Anybody",
      fontWeight: 800,
      sizePx: 96,
      minSizePx: 56,
      lineHeight: 1,
      letterSpacingEm: 0,
      color: "#0d0d0d",
      align: "left",
      valign: "top",
      transform: "uppercase",
      maxLines: 2,
      defaultText: "Neuer Drop",
    },
  ],
  safeZones: [{ x: 0, y: 0, width: 1080, height: 120 }],
  gridCrop: { x: 0, y: 45, width: 1080, height: 1260 },
};
const story: SocialTemplate = { ...post, id: "story-termin", title: "Termin", format: "story", size: { width: 1080, height: 1920 } };

const brand = {
  palettes: [{ colors: [{ name: "Tinte", hex: "#0d0d0d" }, { name: "Papier", hex: "#efeee9" }] }],
  collections: [],
  logos: [],
};

function social(extra: Record<string, Handler> = {}): FakeBridge {
  return installFakeBridge({
    settings_get: () => settings,
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.1.0", checkedAt: "x" }),
    projects_list: () => [{ id: "p1", name: "Sommer Fest", lastFile: null }],
    programs_list: () => ({ programs: [] }),
    social_templates_list: () => [post, story],
    brand_get: () => brand,
    project_read_document: () => null,
    project_write_document: (a) => ({ relPath: (a as { req: { relPath: string } }).req.relPath }),
    ...extra,
  });
}

// Generous waits: the page is a lazy chunk and the suite may share the machine.
const WAIT = { timeout: 5000 };

const callsOf = (b: FakeBridge, cmd: string) => b.calls.filter((c) => c.cmd === cmd).map((c) => (c.args as { req: Record<string, unknown> }).req);

beforeAll(async () => {
  await import("./SocialPage");
});
beforeEach(() => {
  dropStore.setState({ serial: 0, handles: [] });
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

async function openTemplate(id: string) {
  navigate("/social", { replace: true });
  render(<AppRoot client={createQueryClient()} />);
  await screen.findByText("Wähle eine Vorlage. Text und Bild füllst du rechts aus.", undefined, WAIT);
  const button = document.querySelector(`[data-testid="social-template"][data-template="${id}"]`) as HTMLElement;
  fireEvent.click(button);
  return (await screen.findByTestId("social-text-titel", undefined, WAIT)) as HTMLTextAreaElement;
}

describe("social page", () => {
  it("saves a typed text as the template's social document, and nothing before it", async () => {
    const b = social();
    const field = await openTemplate("post-drop");
    expect(field.value).toBe("Neuer Drop");
    await waitFor(() => expect(callsOf(b, "project_read_document")).toEqual([{ projectId: "p1", relPath: "Social/post-drop.social.json" }]), WAIT);
    await new Promise((r) => setTimeout(r, 1200));
    expect(callsOf(b, "project_write_document")).toEqual([]);
    fireEvent.change(field, { target: { value: "Sommerfest" } });
    await waitFor(() => expect(callsOf(b, "project_write_document")).toHaveLength(1), WAIT);
    // Built on no file: the document is made anew only where there is none.
    expect(callsOf(b, "project_write_document")[0]).toEqual({
      projectId: "p1",
      relPath: "Social/post-drop.social.json",
      baseVersion: null,
      document: {
        schemaVersion: 1,
        module: "social",
        data: {
          templateId: "post-drop",
          format: "post",
          texts: { titel: "Sommerfest" },
          images: {},
          colorOverrides: {},
          exportFormat: "jpeg",
        },
      },
    });
    await screen.findByText("Gespeichert", undefined, WAIT);
  });

  it("takes the texts of a stored document and does not write them back", async () => {
    const b = social({
      project_read_document: () => ({
        schemaVersion: 1,
        module: "social",
        data: { templateId: "post-drop", format: "post", texts: { titel: "Gespeichert war" }, images: {}, colorOverrides: {}, exportFormat: "png" },
      }),
    });
    const field = await openTemplate("post-drop");
    await waitFor(() => expect(field.value).toBe("Gespeichert war"), WAIT);
    await new Promise((r) => setTimeout(r, 1300));
    expect(callsOf(b, "project_write_document")).toEqual([]);
  });

  it("opens the document it is sent to and writes the edits into that file", async () => {
    const file = "Social/sommer-fest_instagram-post.social.json";
    const b = social({
      projects_list: () => [
        { id: "p0", name: "Anderes", lastFile: null },
        { id: "p1", name: "Sommer Fest", lastFile: null },
      ],
      project_read_document: (a) =>
        (a as { req: { relPath: string } }).req.relPath === file
          ? {
              schemaVersion: 1,
              module: "social",
              data: { templateId: "post-drop", format: "post", texts: { titel: "Aus der Vorlage" }, images: { bild: null }, colorOverrides: {}, exportFormat: "png" },
            }
          : null,
    });
    navigate(`/social?projekt=p1&datei=${encodeURIComponent(file)}`, { replace: true });
    render(<AppRoot client={createQueryClient()} />);
    const field = (await screen.findByTestId("social-text-titel", undefined, WAIT)) as HTMLTextAreaElement;
    await waitFor(() => expect(field.value).toBe("Aus der Vorlage"), WAIT);
    fireEvent.change(field, { target: { value: "Sommerfest" } });
    await waitFor(() => expect(callsOf(b, "project_write_document")).toHaveLength(1), WAIT);
    const written = callsOf(b, "project_write_document")[0]!;
    expect(written.projectId).toBe("p1");
    expect(written.relPath).toBe(file);
    expect((written.document as { data: { texts: Record<string, string> } }).data.texts).toEqual({ titel: "Sommerfest" });
    expect(callsOf(b, "project_read_document").every((r) => r.relPath === file && r.projectId === "p1")).toBe(true);
  });

  it("says it cannot open a document it was sent to, never writes into it, and starts a new one beside it", async () => {
    const file = "Social/sommer-fest_instagram-post.social.json";
    const b = social({
      project_read_document: (a) => {
        if ((a as { req: { relPath: string } }).req.relPath === file) {
          throw { kind: "invalidInput", field: "relPath", reason: "Dokumentversion wird nicht unterstützt" };
        }
        return null;
      },
    });
    navigate(`/social?projekt=p1&datei=${encodeURIComponent(file)}`, { replace: true });
    render(<AppRoot client={createQueryClient()} />);
    const notice = await screen.findByTestId("document-unreadable", undefined, WAIT);
    expect(notice.textContent).toContain("Dieses Dokument lässt sich nicht öffnen");
    expect(notice.textContent).toContain("sommer-fest_instagram-post.social.json: Dokumentversion wird nicht unterstützt.");
    // With a template chosen, its edits stay out of the file.
    const button = document.querySelector(`[data-testid="social-template"][data-template="post-drop"]`) as HTMLElement;
    fireEvent.click(button);
    const field = (await screen.findByTestId("social-text-titel", undefined, WAIT)) as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: "Sommerfest" } });
    await new Promise((r) => setTimeout(r, 1300));
    expect(callsOf(b, "project_write_document")).toEqual([]);
    fireEvent.click(await screen.findByRole("button", { name: "Neues Dokument anlegen" }, WAIT));
    await waitFor(() => expect(callsOf(b, "project_write_document")).toHaveLength(1), WAIT);
    const written = callsOf(b, "project_write_document")[0]!;
    expect(written.relPath).toBe("Social/sommer-fest_instagram-post-2.social.json");
    expect(written.baseVersion).toBeNull();
    expect((written.document as { data: { texts: Record<string, string> } }).data.texts).toEqual({ titel: "Sommerfest" });
    await waitFor(() => expect(screen.queryByTestId("document-unreadable")).toBeNull(), WAIT);
  });

  it("stores a chosen colour world only with the next text change", async () => {
    const b = social();
    const field = await openTemplate("post-drop");
    await waitFor(() => expect(callsOf(b, "project_read_document")).toHaveLength(1), WAIT);
    const world = screen.getByLabelText("Farbwelt") as HTMLSelectElement;
    fireEvent.change(world, { target: { value: "ink" } });
    await new Promise((r) => setTimeout(r, 1300));
    expect(callsOf(b, "project_write_document")).toEqual([]);
    fireEvent.change(field, { target: { value: "Nachts" } });
    await waitFor(() => expect(callsOf(b, "project_write_document")).toHaveLength(1), WAIT);
    const doc = callsOf(b, "project_write_document")[0]?.document as { data: { colorOverrides: Record<string, string> } };
    expect(doc.data.colorOverrides).toEqual({ background: "#0d0d0d", titel: "#efeee9" });
  });

  it("keeps typed texts on switching templates unless the other template has a document", async () => {
    const stored = {
      schemaVersion: 1,
      module: "social",
      data: { templateId: "story-termin", format: "story", texts: { titel: "Aus der Story" }, images: {}, colorOverrides: {}, exportFormat: "png" },
    };
    const b = social({
      project_read_document: (a) => ((a as { req: { relPath: string } }).req.relPath.includes("story-termin") ? stored : null),
    });
    const field = await openTemplate("post-drop");
    await waitFor(() => expect(callsOf(b, "project_read_document")).toHaveLength(1), WAIT);
    fireEvent.change(field, { target: { value: "Getippt" } });
    // Alle: the post stays current; the typed text shows in both panes' documents.
    fireEvent.click(screen.getByRole("radio", { name: "Alle" }));
    fireEvent.click(document.querySelector('[data-testid="social-template"][data-template="story-termin"]') as HTMLElement);
    await waitFor(() => expect(screen.getAllByTestId("social-pane")).toHaveLength(2), WAIT);
    expect((screen.getByTestId("social-text-titel") as HTMLTextAreaElement).value).toBe("Getippt");
    // Story alone makes the story current: its stored document replaces the texts, and the post's edit was written.
    fireEvent.click(screen.getByRole("radio", { name: "Story 9:16" }));
    await waitFor(() => expect((screen.getByTestId("social-text-titel") as HTMLTextAreaElement).value).toBe("Aus der Story"), WAIT);
    const writes = callsOf(b, "project_write_document");
    expect(writes.map((w) => [w.relPath, (w.document as { data: { texts: unknown } }).data.texts])).toEqual([
      ["Social/post-drop.social.json", { titel: "Getippt" }],
    ]);
  });

  describe("on switching the project", () => {
    const sommer = {
      schemaVersion: 1,
      module: "social",
      data: {
        templateId: "post-drop",
        format: "post",
        texts: { titel: "Sommer" },
        images: { bild: { relPath: "Motive/bild.png", focal: { x: 10, y: 20 } } },
        colorOverrides: {},
        exportFormat: "jpeg",
      },
    };
    const twoProjects = (copy: Handler, read: Handler = (a) => ((a as { req: { projectId: string } }).req.projectId === "p1" ? sommer : null)) =>
      social({
        projects_list: () => [
          { id: "p1", name: "Sommer", lastFile: null },
          { id: "p2", name: "Winter", lastFile: null },
        ],
        project_read_document: read,
        project_file_handle: (a) => {
          const req = (a as { req: { projectId: string; relPath: string } }).req;
          return { id: `h-${req.projectId}-${req.relPath}`, name: "bild.png", url: `vxfile://${req.projectId}/${req.relPath}` };
        },
        project_add_asset: copy,
      });

    it.each([
      ["copied into the new project", () => ({ relPath: "Motive/bild-2.png", handle: { id: "h-new", name: "bild-2.png", url: "vxfile://p2/bild-2.png" } }), { relPath: "Motive/bild-2.png", focal: { x: 10, y: 20 } }],
      ["left out when it cannot be copied", () => Promise.reject({ kind: "notFound", entity: "fileHandle", id: "x" }), null],
    ])("the picture is %s; the new project's document names none of the old one's files", async (_, copy, expected) => {
      const b = twoProjects(copy as Handler);
      const field = await openTemplate("post-drop");
      await waitFor(() => expect(field.value).toBe("Sommer"), WAIT);
      fireEvent.change(screen.getByLabelText("Projekt"), { target: { value: "p2" } });
      await waitFor(() => expect(callsOf(b, "project_read_document").some((r) => r.projectId === "p2")).toBe(true), WAIT);
      fireEvent.change(field, { target: { value: "Winter" } });
      await waitFor(() => expect(callsOf(b, "project_write_document").some((w) => w.projectId === "p2")).toBe(true), WAIT);
      const adds = callsOf(b, "project_add_asset");
      expect(adds).toEqual([{ projectId: "p2", handleId: "h-p1-Motive/bild.png", folder: "Motive" }]);
      const writes = callsOf(b, "project_write_document").filter((w) => w.projectId === "p2");
      expect(writes.map((w) => (w.document as { data: { images: unknown } }).data.images)).toEqual([{ bild: expected }]);
    });

    it("copies nothing into a project that keeps its own document for the template, and takes that one", async () => {
      const winter = { ...sommer, data: { ...sommer.data, texts: { titel: "Winter" }, images: { bild: { relPath: "Motive/schnee.png", focal: { x: 1, y: 2 } } } } };
      const b = twoProjects(
        () => {
          throw new Error("no copy expected");
        },
        (a) => ((a as { req: { projectId: string } }).req.projectId === "p1" ? sommer : winter),
      );
      const field = await openTemplate("post-drop");
      await waitFor(() => expect(field.value).toBe("Sommer"), WAIT);
      fireEvent.change(screen.getByLabelText("Projekt"), { target: { value: "p2" } });
      await waitFor(() => expect(field.value).toBe("Winter"), WAIT);
      await new Promise((r) => setTimeout(r, 300));
      expect(callsOf(b, "project_add_asset")).toEqual([]);
    });
  });


  it("blocks the export without a template, then without a project", async () => {
    social({ projects_list: () => [] });
    navigate("/social", { replace: true });
    render(<AppRoot client={createQueryClient()} />);
    await screen.findByText("Erst eine Vorlage wählen", undefined, WAIT);
    await screen.findByText("Wähle eine Vorlage. Text und Bild füllst du rechts aus.", undefined, WAIT);
    fireEvent.click(document.querySelector('[data-testid="social-template"]') as HTMLElement);
    await screen.findByText("Erst ein Projekt wählen", undefined, WAIT);
    expect(screen.getByText("Lege zuerst ein Projekt an, dann speichert Veltro Studio deine Vorlage dort.")).toBeTruthy();
  });

  it("says that the brand kit does not read instead of loading its templates for ever", async () => {
    const unreadable = () => Promise.reject({ kind: "packInvalid", reason: "/opt/veltro/packs/shared/brand/brand.json: missing field `heather`" });
    social({ social_templates_list: unreadable, brand_get: unreadable });
    navigate("/social", { replace: true });
    render(<AppRoot client={createQueryClient()} />);
    await screen.findByText("Das Markenpaket ließ sich nicht lesen: Die Datei brand.json ist fehlerhaft oder unvollständig.", undefined, WAIT);
    expect(screen.queryByText("Vorlagen werden geladen")).toBeNull();
  });
});
