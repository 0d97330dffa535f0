import { IconButton, Button } from "../controls/Button";
import { Segmented, Slider } from "../controls/Form";
import { icons } from "../controls/icons";
import type { Density, MotionPref, Settings, ThemePref } from "../ipc/types";
import { texts } from "../text/texts";
import { stepZoom, ZOOM_MAX, ZOOM_MIN, ZOOM_STEP } from "./logic";
import { SettingRow } from "./Row";
import { useSettingsWriter } from "./useSettingsWriter";

const t = texts.settings.appearance;

const options = <K extends string>(words: Record<K, string>) =>
  (Object.keys(words) as K[]).map((value) => ({ value, label: words[value] }));

export function AppearanceSection({ settings }: { settings: Settings }) {
  const write = useSettingsWriter();
  const ui = settings.ui;
  const zoom = ui.zoomPercent;
  const setZoom = (v: number) => void write({ ui: { zoomPercent: v } });
  return (
    <>
      <SettingRow label={t.theme} help={t.themeHelp}>
        <Segmented
          label={t.theme}
          value={ui.theme}
          options={options(t.themes)}
          onChange={(v) => void write({ ui: { theme: v as ThemePref } })}
        />
      </SettingRow>
      <SettingRow label={t.density} help={t.densityHelp}>
        <Segmented
          label={t.density}
          value={ui.density}
          options={options(t.densities)}
          onChange={(v) => void write({ ui: { density: v as Density } })}
        />
      </SettingRow>
      <SettingRow label={t.motion} help={t.motionHelp}>
        <Segmented
          label={t.motion}
          value={ui.motion}
          options={options(t.motions)}
          onChange={(v) => void write({ ui: { motion: v as MotionPref } })}
        />
      </SettingRow>
      <SettingRow label={t.zoom} help={t.zoomHelp}>
        <div className="settings-inline">
          <IconButton icon={icons.minus} label={t.zoomOut} onClick={() => setZoom(stepZoom(zoom, -ZOOM_STEP))} />
          <div className="settings-slider">
            <Slider
              label={t.zoom}
              value={zoom}
              min={ZOOM_MIN}
              max={ZOOM_MAX}
              step={ZOOM_STEP}
              valueText={t.zoomValue(zoom)}
              onChange={(v) => setZoom(stepZoom(v, 0))}
            />
          </div>
          <IconButton icon={icons.plus} label={t.zoomIn} onClick={() => setZoom(stepZoom(zoom, ZOOM_STEP))} />
          <span className="t-data" data-testid="zoom-value">
            {t.zoomValue(zoom)}
          </span>
          <Button small onClick={() => setZoom(100)}>
            {t.reset}
          </Button>
        </div>
      </SettingRow>
    </>
  );
}
