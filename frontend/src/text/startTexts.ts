// The start page's section of the text dictionary.
import { formatCount as count, formatInteger } from "./format";

export const startTexts = {
  title: "Start",
  newProject: "Neues Projekt",
  openFile: "Datei öffnen",
  openFileFailed: "Die Datei ließ sich nicht öffnen.",
  projects: {
    title: "Projekte",
    listLabel: "Projekte",
    folderLabel: "Gemeinsamer Ordner",
    ownFolderLabel: "Projektordner",
    lastFile: (file: string) => `zuletzt: ${file}`,
    // A listed project whose folder is no longer there.
    missing: (dir: string) => `Ordner fehlt: ${dir}`,
    files: (n: number) => count(n, "Datei", "Dateien"),
    noCollection: "ohne Kollektion",
    all: (n: number) => `Alle ${n} Projekte in der Bibliothek`,
    hint: "Pfeiltasten wählen, Enter öffnet das Projekt, Strg+Enter öffnet die zuletzt bearbeitete Datei.",
    loadingStatus: "Projekte werden geladen",
    scanning: (a: number, b: number) => `${formatInteger(a)} von ${count(b, "Datei", "Dateien")} gelesen`,
    // Projects that lie outside the shared folder, under the folder they lie in.
    elsewhere: (folder: string) => `Projekte in ${folder}`,
    menuLabel: (more: string, name: string) => `${more}: ${name}`,
    menu: {
      reveal: "Im Ordner zeigen",
      collection: (name: string) => `Kollektion ändern: ${name}`,
      forget: "Aus der Liste entfernen",
      forgetFailed: (name: string) => `„${name}“ ließ sich nicht aus der Liste entfernen.`,
      // After the library's "Der Ordner ließ sich nicht öffnen.": why. The
      // file manager's own words stay in the log.
      revealGone: "Den Ordner des Projekts gibt es nicht mehr.",
      revealNoManager: "Das System hat keinen Dateimanager dafür gestartet.",
    },
    empty: {
      noFolder: {
        title: "Noch kein gemeinsamer Ordner",
        text: "Wähle den Ordner, den ihr teilt, dann erscheinen hier eure Projekte.",
        action: "Ordner wählen",
      },
      noProjects: {
        // True whether the folder "Projekte" is there yet or not.
        text: (root: string) => `In ${root} gibt es noch kein Projekt. Neue Projekte entstehen im Ordner „Projekte“.`,
        action: "Erstes Projekt anlegen",
      },
    },
    error: {
      unreachable: (root: string) =>
        `${root} ist gerade nicht erreichbar (Laufwerk getrennt?). Deine Dateien sind nicht betroffen.`,
      permission: (root: string) => `Veltro Studio darf ${root} nicht lesen.`,
      generic: "Die Projekte ließen sich nicht lesen. Deine Dateien sind nicht betroffen.",
      retry: "Erneut versuchen",
      other: "Anderen Ordner wählen",
    },
  },
  templates: {
    title: "Vorlagen",
    label: "Formate",
    opensIn: (word: string) => `öffnet in ${word}`,
    opensInModule: { mockup: "Mockups", social: "Social" },
    hint: "Pfeiltasten wählen, Enter legt eine Datei aus der Vorlage an.",
    popover: {
      title: (title: string) => `${title} anlegen`,
      fileName: "Dateiname",
      project: "Projekt",
      create: (program: string) => `Anlegen und in ${program} öffnen`,
      createPlain: "Anlegen",
      noProject: "Lege zuerst ein Projekt an.",
      needsProject: "Neues Projekt anlegen …",
      created: (name: string) => `${name} angelegt.`,
    },
    createdWhere: (project: string, folder: string | null) =>
      folder ? `im Projekt „${project}“, Ordner ${folder}` : `im Projekt „${project}“`,
    createdProgramMissing: (file: string, where: string, program: string) =>
      `${file} ist angelegt, ${where}. ${program} ist noch nicht installiert.`,
    install: (program: string) => `${program} installieren`,
  },
  programs: {
    title: "Programme",
    all: "Alle Programme",
  },
  folder: {
    title: "Gemeinsamer Ordner",
    none: "Noch nicht gewählt",
    choose: "Ordner wählen",
    summary: (root: string, n: number) => `${root} · ${count(n, "Datei", "Dateien")}`,
    // The first read of a large folder may take minutes; until then it is not empty.
    reading: (root: string, found: number) =>
      found > 0 ? `${root} · wird gelesen, bisher ${count(found, "Datei", "Dateien")}` : `${root} · wird gelesen`,
    unreachable: (root: string) => `${root} · nicht erreichbar`,
    change: "Ordner wechseln",
  },
  onboarding: {
    banner: (percent: number, minutes: number) =>
      minutes <= 1 ? `Einrichtung zu ${percent} % · noch etwa 1 Min.` : `Einrichtung zu ${percent} % · noch etwa ${minutes} Min.`,
    resume: "Weitermachen",
  },
  newProjectDialog: {
    title: "Neues Projekt",
    name: "Name",
    namePlaceholder: "z. B. Herbst-Drop 27",
    nameError: "Gib dem Projekt einen Namen (höchstens 80 Zeichen).",
    collection: "Kollektion",
    collectionNone: "ohne Kollektion",
    create: "Projekt anlegen",
    hintShared: (root: string) => `Der Ordner „Projekte/<Name>“ entsteht im gemeinsamen Ordner ${root}.`,
    hintOwn: (dir: string) =>
      `Noch ist kein gemeinsamer Ordner gewählt: Der Ordner „<Name>“ entsteht in deinem Projektordner ${dir}.`,
    created: (name: string) => `${name} angelegt.`,
    unreachable: "Der gemeinsame Ordner ist gerade nicht erreichbar (Laufwerk getrennt?). Es wurde nichts angelegt.",
    createdOwn: (name: string, dir: string) => `${name} angelegt in deinem Projektordner ${dir}.`,
    reveal: "Im Ordner zeigen",
  },
} as const;
