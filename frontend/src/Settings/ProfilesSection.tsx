import { Button } from "../controls/Button";
import { callCommand } from "../ipc/client";
import { useCommandQuery } from "../ipc/query";
import type { PrintProfile } from "../PrintCheck/types";
import type { SocialFormat, SocialTemplate } from "../Social/types";
import { formatDate, NONE } from "../text/format";
import { texts } from "../text/texts";
import { SectionHeading } from "./Row";

const t = texts.settings.profiles;

export const PROFILES_STALE_MS = 60_000;

// The shared safe zones of the social editor, in pixels of a 1080-wide frame.
export const SOCIAL_GUIDES = {
  vertical: { top: 270, bottom: 672, side: 120 },
  instagram: { top: 269, bottom: 672, side: 65 },
} as const;

const firstGrid = (templates: readonly SocialTemplate[] | undefined, format: SocialFormat) =>
  templates?.find((x) => x.format === format && x.gridCrop)?.gridCrop ?? null;

// The profile grids as the social page outlines them: the shipped templates' own.
export function profileGridTexts(templates: readonly SocialTemplate[] | undefined): { reelCover: string; post: string } {
  const reel = firstGrid(templates, "reelCover");
  const post = firstGrid(templates, "post");
  const r = Math.round;
  return {
    reelCover: reel ? t.box(r(reel.width), r(reel.height), r(reel.y)) : NONE,
    post: post ? t.span(r(post.x), r(post.x + post.width)) : NONE,
  };
}

export function ProfilesSection() {
  const profiles = useCommandQuery<PrintProfile[]>("print_profiles_list", undefined, { staleTime: PROFILES_STALE_MS });
  const templates = useCommandQuery<SocialTemplate[]>("social_templates_list", undefined, { staleTime: PROFILES_STALE_MS });
  const g = SOCIAL_GUIDES;
  const grids = profileGridTexts(Array.isArray(templates.data) ? templates.data : undefined);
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
            <td className="t-data" data-testid="settings-grid-reel">{grids.reelCover}</td>
          </tr>
          <tr>
            <td>{t.socialRows.post}</td>
            <td className="t-data" data-testid="settings-grid-post">{grids.post}</td>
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
