import { Checkbox } from "../controls/Form";
import { useCommandQuery } from "../ipc/query";
import type { Settings } from "../ipc/types";
import { formatBytes, formatDateTime, NONE } from "../text/format";
import { texts } from "../text/texts";
import { endpointWhen, newestRequests, type RequestRow } from "./logic";
import { SectionHeading, SettingRow } from "./Row";
import { useSettingsWriter } from "./useSettingsWriter";

const t = texts.settings.network;

export interface NetworkEndpointView {
  purpose: string;
  host: string;
  urlPattern: string;
  when: string;
  enabled: boolean;
  fallback?: boolean;
}

export interface NetworkInfoView {
  endpoints: NetworkEndpointView[];
  recent: RequestRow[];
  telemetry?: boolean;
}

export function NetworkSection({ settings }: { settings: Settings }) {
  const write = useSettingsWriter();
  const info = useCommandQuery<NetworkInfoView>("network_info");
  const endpoints = Array.isArray(info.data?.endpoints) ? info.data.endpoints : [];
  const recent = newestRequests(Array.isArray(info.data?.recent) ? info.data.recent : []);
  return (
    <>
      <p className="t-read">{t.intro}</p>
      <SectionHeading>{t.endpoints}</SectionHeading>
      <table className="settings-table" data-testid="network-endpoints">
        <thead>
          <tr>
            <th>{t.columns.purpose}</th>
            <th>{t.columns.address}</th>
            <th>{t.columns.when}</th>
            <th>{t.columns.active}</th>
          </tr>
        </thead>
        <tbody>
          {endpoints.map((e, i) => (
            <tr key={i}>
              <td>{t.purposes[e.purpose] ?? e.purpose}</td>
              <td>
                <span className="t-data settings-select">{e.host}</span>
                <br />
                <span className="t-data t-mute settings-select">{e.urlPattern}</span>
              </td>
              <td>
                {endpointWhen(endpoints, i, settings.updates?.frequency)}
                {e.purpose === "catalog" && (
                  <>
                    <br />
                    <span className="t-mute">{t.catalogRetries}</span>
                  </>
                )}
              </td>
              <td>{e.enabled ? t.yes : t.no}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <SettingRow>
        <Checkbox checked={settings.catalog.autoRefresh} onChange={(v) => void write({ catalog: { autoRefresh: v } })}>
          {t.autoRefresh}
        </Checkbox>
      </SettingRow>
      <p>
        {t.telemetry}: <strong>{t.telemetryOff}</strong>
      </p>
      <SectionHeading>{t.recent}</SectionHeading>
      {recent.length === 0 ? (
        <p className="t-mute">{t.noRecent}</p>
      ) : (
        <table className="settings-table" data-testid="network-recent">
          <thead>
            <tr>
              <th>{t.columns.time}</th>
              <th>{t.columns.address}</th>
              <th>{t.columns.purpose}</th>
              <th>{t.columns.status}</th>
              <th>{t.columns.size}</th>
            </tr>
          </thead>
          <tbody>
            {recent.map((r, i) => (
              <tr key={i}>
                <td className="t-data">{formatDateTime(r.at)}</td>
                <td className="t-data">{r.host}</td>
                <td>{t.purposes[r.purpose] ?? r.purpose}</td>
                <td className="t-data">{typeof r.status === "number" ? String(r.status) : t.networkError}</td>
                <td className="t-data">{typeof r.bytes === "number" ? formatBytes(r.bytes) : NONE}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}
