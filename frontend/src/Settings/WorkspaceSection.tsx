import { useState } from "react";
import { Button } from "../controls/Button";
import { Segmented, Slider } from "../controls/Form";
import type { MeasureColor, Settings, SurroundValue } from "../ipc/types";
import { texts } from "../text/texts";
import { BAR_MAX, BAR_MIN, calibrationValue, DEFAULT_BAR_PX, initialBar } from "./logic";
import { SettingRow } from "./Row";
import { useSettingsWriter } from "./useSettingsWriter";

const t = texts.settings.workspace;

const options = <K extends string>(words: Record<K, string>) =>
  (Object.keys(words) as K[]).map((value) => ({ value, label: words[value] }));

export function WorkspaceSection({ settings }: { settings: Settings }) {
  const write = useSettingsWriter();
  const ui = settings.ui;
  const [bar, setBar] = useState(() => initialBar(ui.calibrationPxPerMm));
  const rounded = Math.round(bar);
  const stored = calibrationValue(ui.calibrationPxPerMm);
  const setSurround = (which: "paper" | "ink", v: SurroundValue) =>
    void write({ ui: { surround: { ...ui.surround, [which]: v } } });
  return (
    <>
      <SettingRow label={t.surround} help={t.surroundHelp}>
        <div className="settings-pair">
          <div>
            <p className="t-mute">{t.inPaper}</p>
            <Segmented
              label={t.inPaper}
              value={ui.surround.paper}
              options={options(t.surrounds)}
              onChange={(v) => setSurround("paper", v as SurroundValue)}
            />
          </div>
          <div>
            <p className="t-mute">{t.inInk}</p>
            <Segmented
              label={t.inInk}
              value={ui.surround.ink}
              options={options(t.surrounds)}
              onChange={(v) => setSurround("ink", v as SurroundValue)}
            />
          </div>
        </div>
      </SettingRow>
      <SettingRow label={t.measure} help={t.measureHelp}>
        <Segmented
          label={t.measure}
          value={ui.measureColor}
          options={options(t.measures)}
          onChange={(v) => void write({ ui: { measureColor: v as MeasureColor } })}
        />
      </SettingRow>
      <SettingRow label={t.calibrate} help={t.calibrateHelp}>
        <div className="settings-calibration">
          <div
            className="settings-bar"
            style={{ width: `${bar}px` }}
            role="img"
            aria-label={t.barText(rounded)}
            data-testid="calibration-bar"
          >
            <span>{texts.common.hundredMm}</span>
          </div>
          <div className="settings-slider">
            <Slider
              label={t.barLength}
              value={rounded}
              min={BAR_MIN}
              max={BAR_MAX}
              step={1}
              valueText={String(rounded)}
              onChange={setBar}
            />
          </div>
          <p className="t-data">{t.barText(rounded)}</p>
          <div className="settings-inline">
            <Button onClick={() => void write({ ui: { calibrationPxPerMm: bar / 100 } })}>{t.apply}</Button>
            <Button
              variant="text"
              onClick={() => {
                setBar(DEFAULT_BAR_PX);
                void write({ ui: { calibrationPxPerMm: null } });
              }}
            >
              {t.reset}
            </Button>
          </div>
          <p className="t-mute" data-testid="calibration-status">
            {stored ? t.calibrated(stored) : t.notCalibrated}
          </p>
        </div>
      </SettingRow>
    </>
  );
}
