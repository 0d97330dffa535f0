import { Button } from "../controls/Button";
import { callCommand } from "../ipc/client";
import { useCommandQuery } from "../ipc/query";
import type { PrintProfile } from "../PrintCheck/types";
import { formatDate, NONE } from "../text/format";
import { texts } from "../text/texts";
import { SectionHeading } from "./Row";

const t = texts.settings.profiles;

export const PROFILES_STALE_MS = 60_000;

// The shared safe zones of the social editor, in pixels of a 1080-wide frame.
export const SOCIAL_GUIDES = {
  vertical: { top: 270, bottom: 672, side: 120 },
  instagram: { top: 269, bottom: 672, side: 65 },
  reelCover: { width: 1080, height: 1440, y: 240 },
  post: { from: 34, to: 1046 },
} as const;

export function ProfilesSection() {
  const profiles = useCommandQuery<PrintProfile[]>("print_profiles_list", undefined, { staleTime: PROFILES_STALE_MS });
  const g = SOCIAL_GUIDES;
  return (
    <>
      <p className="t-read">{t.intro}</p>
      <SectionHeading>{t.print}</SectionHeading>
      <table className="settings-table">
        <thead>
          <tr>
            <th>{t.columns.profile}</th>
            <th>{t.columns.area}</th>
            <th>{t.columns.safe}</th>
            <th>{t.columns.target}</th>
            <th>{t.columns.checked}</th>
          </tr>
        </thead>
        <tbody>
          {(Array.isArray(profiles.data) ? profiles.data : []).map((p) => (
            <tr key={p.id}>
              <td>{p.assumption ? `${p.title} · ${t.assumption}` : p.title}</td>
              <td className="t-data">{t.size(p.printAreaMm.width, p.printAreaMm.height)}</td>
              <td className="t-data">{p.safeAreaMm ? t.size(p.safeAreaMm.width, p.safeAreaMm.height) : NONE}</td>
              <td className="t-data">{t.dpi(p.targetDpi)}</td>
              <td className="t-data">{p.source.checkedAt ? formatDate(p.source.checkedAt) : t.open}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <SectionHeading>{t.social}</SectionHeading>
      <table className="settings-table">
        <tbody>
          <tr>
            <td>{t.socialRows.vertical}</td>
            <td className="t-data">{t.zone(g.vertical.top, g.vertical.bottom, g.vertical.side)}</td>
          </tr>
          <tr>
            <td>{t.socialRows.instagram}</td>
            <td className="t-data">{t.zone(g.instagram.top, g.instagram.bottom, g.instagram.side)}</td>
          </tr>
          <tr>
            <td>{t.socialRows.reelCover}</td>
            <td className="t-data">{t.box(g.reelCover.width, g.reelCover.height, g.reelCover.y)}</td>
          </tr>
          <tr>
            <td>{t.socialRows.post}</td>
            <td className="t-data">{t.span(g.post.from, g.post.to)}</td>
          </tr>
        </tbody>
      </table>
      <p className="t-mute">{t.asOf}</p>
      <div className="settings-inline">
        <Button
          onClick={() => void callCommand("app_reveal", { req: { target: { kind: "printProfiles" } } }).catch(() => undefined)}
        >
          {t.openFolder}
        </Button>
      </div>
    </>
  );
}
