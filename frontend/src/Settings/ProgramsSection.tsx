import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button } from "../controls/Button";
import { Checkbox, Segmented, SelectField } from "../controls/Form";
import { Facts, Notice } from "../controls/Status";
import { callCommand } from "../ipc/client";
import { describeAppError, toAppError, type AppError } from "../ipc/errors";
import { useCommandQuery } from "../ipc/query";
import type { AppInfo, Settings } from "../ipc/types";
import { toastStore } from "../stores/stores";
import { formatDate, formatDateTime, NONE } from "../text/format";
import { texts } from "../text/texts";
import { SectionHeading, SettingRow } from "./Row";
import { useSettingsWriter } from "./useSettingsWriter";

const t = texts.settings.programs;

export interface CatalogStatusView {
  sourceUrl: string | null;
  sequence: number;
  expiresAt: string;
  expired: boolean;
  source: string;
  lastCheckAt: string | null;
  lastError: AppError | null;
}

export const APP_INFO_STALE_MS = 60_000;

export function chooseDir(client: ReturnType<typeof useQueryClient>, which: "programsDir" | "projectsDir") {
  // A cancelled dialog and a refused folder change nothing; the stored folder stays.
  void callCommand("settings_choose_dir", { req: { which } })
    .catch(() => undefined)
    .finally(() => void client.invalidateQueries({ queryKey: ["settings_get"] }));
}

export function ProgramsSection({ settings }: { settings: Settings }) {
  const client = useQueryClient();
  const write = useSettingsWriter();
  const status = useCommandQuery<CatalogStatusView>("catalog_status");
  const info = useCommandQuery<AppInfo>("app_info", undefined, { staleTime: APP_INFO_STALE_MS });
  const [refreshing, setRefreshing] = useState(false);
  const [rescanning, setRescanning] = useState(false);
  const busy = refreshing || rescanning;

  const refresh = () => {
    setRefreshing(true);
    void callCommand("catalog_refresh")
      .then(() => toastStore.getState().push({ kind: "info", text: t.refreshed }))
      .catch((e) => toastStore.getState().push({ kind: "error", text: describeAppError(toAppError(e)).text }))
      .finally(() => {
        setRefreshing(false);
        void client.invalidateQueries({ queryKey: ["catalog_status"] });
      });
  };
  const rescan = () => {
    setRescanning(true);
    void callCommand("programs_rescan")
      .then(() => toastStore.getState().push({ kind: "info", text: t.rescanned }))
      .catch(() => undefined)
      .finally(() => setRescanning(false));
  };

  const c = status.data;
  return (
    <>
      <SettingRow label={t.installDir} help={t.installDirHelp}>
        <div className="settings-inline">
          <span className="t-data settings-path">{settings.programsDir}</span>
          <Button small onClick={() => chooseDir(client, "programsDir")}>
            {t.change}
          </Button>
        </div>
      </SettingRow>
      <SettingRow label={t.catalog}>
        {c && (
          <Facts
            rows={[
              { label: t.source, value: c.sourceUrl ?? NONE },
              { label: t.sequence, value: String(c.sequence) },
              { label: t.origin, value: t.origins[c.source] ?? c.source },
              { label: t.lastCheck, value: c.lastCheckAt ? formatDateTime(c.lastCheckAt) : NONE },
              { label: t.validUntil, value: formatDate(c.expiresAt) },
            ]}
          />
        )}
        {c?.expired && <Notice kind="warn" title={t.expiredTitle} text={t.expiredText} />}
        {c?.lastError && <p className="t-mute">{t.lastError(describeAppError(c.lastError).title)}</p>}
        <div className="settings-inline">
          <Button disabled={busy} onClick={refresh}>
            {t.refresh}
          </Button>
          <Button disabled={busy} onClick={rescan}>
            {rescanning ? t.rescanning : t.rescan}
          </Button>
        </div>
      </SettingRow>
      <SettingRow label={t.parallel}>
        <Segmented
          label={t.parallel}
          value={String(settings.downloads.maxParallel)}
          options={["1", "2", "3"].map((v) => ({ value: v, label: v }))}
          onChange={(v) => void write({ downloads: { maxParallel: Number(v) } })}
        />
      </SettingRow>
      <SettingRow help={t.keepCacheHelp}>
        <Checkbox
          checked={settings.downloads.keepCache}
          onChange={(v) => void write({ downloads: { keepCache: v } })}
        >
          {t.keepCache}
        </Checkbox>
      </SettingRow>
      {info.data?.os === "linux" && (
        <>
          <SectionHeading>{t.linux}</SectionHeading>
          <SelectField
            label={t.appImage}
            value={settings.linux.appImageMode}
            options={(Object.keys(t.appImageModes) as (keyof typeof t.appImageModes)[]).map((v) => ({
              value: v,
              label: t.appImageModes[v],
            }))}
            onChange={(v) => void write({ linux: { appImageMode: v } })}
          />
          <Checkbox
            checked={settings.linux.graphicsCompat}
            onChange={(v) => void write({ linux: { graphicsCompat: v } })}
          >
            {t.graphicsCompat}
          </Checkbox>
        </>
      )}
    </>
  );
}
