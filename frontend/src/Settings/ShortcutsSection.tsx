import { Button } from "../controls/Button";
import { Checkbox } from "../controls/Form";
import type { Settings } from "../ipc/types";
import { overlayStore } from "../stores/stores";
import { texts } from "../text/texts";
import { SettingRow } from "./Row";
import { useSettingsWriter } from "./useSettingsWriter";

const t = texts.settings.shortcuts;

export function ShortcutsSection({ settings }: { settings: Settings }) {
  const write = useSettingsWriter();
  return (
    <>
      <p className="t-read">{t.intro}</p>
      <SettingRow help={t.singleHelp}>
        <Checkbox
          checked={settings.ui.singleKeyShortcuts}
          onChange={(v) => void write({ ui: { singleKeyShortcuts: v } })}
        >
          {t.single}
        </Checkbox>
      </SettingRow>
      <div className="settings-inline">
        <Button onClick={() => overlayStore.getState().setHelp(true)}>{t.showAll}</Button>
      </div>
    </>
  );
}
