import { useState } from "react";
import { Button } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { Facts } from "../controls/Status";
import { licenseTextOf, fontLicenses } from "../fonts/licenseTexts";
import type { FontLicense } from "../fonts/licenses";
import { callCommand } from "../ipc/client";
import { useCommandQuery } from "../ipc/query";
import type { AppInfo, FileHandleInfo } from "../ipc/types";
import { toastStore } from "../stores/stores";
import { texts } from "../text/texts";
import { APP_INFO_STALE_MS } from "./ProgramsSection";
import { SectionHeading } from "./Row";

const t = texts.settings.about;

export function AboutSection() {
  const info = useCommandQuery<AppInfo>("app_info", undefined, { staleTime: APP_INFO_STALE_MS });
  const [font, setFont] = useState<FontLicense | null>(null);
  const [trademarks, setTrademarks] = useState(false);
  const a = info.data;

  const exportDiagnostics = () => {
    void callCommand<FileHandleInfo | null>("diagnostics_export")
      .then((saved) => {
        if (saved) toastStore.getState().push({ kind: "info", text: t.diagSaved(saved.name) });
      })
      .catch(() => undefined);
  };
  const open = (page: "sourceCode" | "thirdParty") =>
    void callCommand("app_open_external", { req: { target: { kind: "appPage", page } } }).catch(() => undefined);

  return (
    <>
      {a && (
        <Facts
          rows={[
            { label: t.version, value: t.versionValue(a.appVersion, a.buildChannel) },
            { label: t.system, value: t.systemValue(a.osVersion, a.os, a.arch) },
            { label: t.dataDir, value: a.dataDir },
            { label: t.logsDir, value: a.logsDir },
          ]}
        />
      )}
      <div className="settings-inline">
        <Button onClick={() => void callCommand("app_reveal", { req: { target: { kind: "logs" } } }).catch(() => undefined)}>
          {t.reveal}
        </Button>
        <Button onClick={exportDiagnostics}>{t.exportDiag}</Button>
      </div>
      <p className="t-mute">{t.diagHelp}</p>
      <SectionHeading>{t.fonts}</SectionHeading>
      <table className="settings-table">
        <tbody>
          {fontLicenses.map((f) => (
            <tr key={f.licenseFile}>
              <td>{f.family}</td>
              <td>{f.licenseName}</td>
              <td>
                <Button small variant="text" onClick={() => setFont(f)}>
                  {t.licenseText}
                </Button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="settings-inline">
        <Button onClick={() => open("sourceCode")}>{t.sourceCode}</Button>
        <Button onClick={() => open("thirdParty")}>{t.thirdParty}</Button>
        <Button onClick={() => setTrademarks(true)}>{t.trademarks}</Button>
      </div>
      <Dialog
        open={font !== null}
        wide
        title={font?.family ?? ""}
        onClose={() => setFont(null)}
        footer={<Button onClick={() => setFont(null)}>{t.close}</Button>}
      >
        {font && (
          <pre className="settings-license t-data" data-testid="license-text">
            {licenseTextOf(font) ?? font.licenseName}
          </pre>
        )}
      </Dialog>
      <Dialog
        open={trademarks}
        title={texts.programs.trademarks}
        onClose={() => setTrademarks(false)}
        footer={<Button onClick={() => setTrademarks(false)}>{t.close}</Button>}
      >
        <p className="t-read">{texts.programs.trademarkText}</p>
      </Dialog>
    </>
  );
}
