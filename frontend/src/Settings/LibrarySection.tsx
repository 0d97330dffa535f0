import { useEffect, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button } from "../controls/Button";
import { callCommand, createChannel } from "../ipc/client";
import type { Settings } from "../ipc/types";
import { useRootChooser } from "../Library/RootChooser";
import { toastStore } from "../stores/stores";
import { texts } from "../text/texts";
import { libraryProjectsDir } from "./logic";
import { chooseDir } from "./ProgramsSection";
import { SettingRow } from "./Row";
import { useSettingsWriter } from "./useSettingsWriter";

const t = texts.settings.library;

export const DISPLAY_NAME_MAX = 60;

export function LibrarySection({ settings }: { settings: Settings }) {
  const client = useQueryClient();
  const write = useSettingsWriter();
  const chooser = useRootChooser(() => void client.invalidateQueries({ queryKey: ["settings_get"] }));
  const [scanning, setScanning] = useState(false);
  const [name, setName] = useState(settings.profile.displayName);
  useEffect(() => setName(settings.profile.displayName), [settings.profile.displayName]);

  const rebuild = () => {
    setScanning(true);
    void callCommand("library_scan", { onEvent: createChannel(() => undefined) })
      .catch(() => undefined)
      .finally(() => setScanning(false));
  };
  const clear = () => {
    void callCommand("library_thumbnails_clear")
      .then(() => toastStore.getState().push({ kind: "info", text: t.cleared }))
      .catch(() => undefined);
  };

  const changeProjectsDir = (
    <Button small onClick={() => chooseDir(client, "projectsDir")}>
      {t.change}
    </Button>
  );

  return (
    <>
      <SettingRow label={t.shared} help={t.sharedHelp}>
        <div className="settings-inline">
          <span className="t-data settings-path">{settings.libraryRoot ?? t.notChosen}</span>
          <Button small disabled={chooser.busy} onClick={chooser.start}>
            {settings.libraryRoot ? t.switchFolder : t.chooseFolder}
          </Button>
        </div>
        {chooser.dialog}
      </SettingRow>
      <SettingRow label={t.projects} help={settings.libraryRoot ? t.projectsHelpShared : t.projectsHelpOwn}>
        <div className="settings-inline" data-testid="settings-projects-now">
          <span>{t.projectsNow}</span>
          <span className="t-data settings-path">
            {settings.libraryRoot ? libraryProjectsDir(settings.libraryRoot) : settings.projectsDir}
          </span>
          {!settings.libraryRoot && changeProjectsDir}
        </div>
        {settings.libraryRoot && (
          <div className="settings-inline" data-testid="settings-projects-own">
            <span className="t-mute">{t.projectsOwn}</span>
            <span className="t-data t-mute settings-path">{settings.projectsDir}</span>
            {changeProjectsDir}
          </div>
        )}
      </SettingRow>
      <SettingRow label={t.thumbs} help={t.thumbsHelp}>
        <div className="settings-inline">
          <Button disabled={scanning || !settings.libraryRoot} onClick={rebuild}>
            {scanning ? t.reading : t.rebuild}
          </Button>
          <Button onClick={clear}>{t.clear}</Button>
        </div>
      </SettingRow>
      <SettingRow label={t.name} help={t.nameHelp}>
        <input
          className="input settings-name"
          aria-label={t.name}
          maxLength={DISPLAY_NAME_MAX}
          value={name}
          onChange={(e) => setName(e.target.value.slice(0, DISPLAY_NAME_MAX))}
          onBlur={() => {
            if (name !== settings.profile.displayName) void write({ profile: { displayName: name } });
          }}
        />
      </SettingRow>
      <p className="t-mute">{t.packHint}</p>
    </>
  );
}
