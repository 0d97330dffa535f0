import { texts } from "../text/texts";
import { useBreakpoint } from "../appearance/ui";
import { useUpdateStore } from "../stores/stores";
import { Kbd, Tip } from "../controls/Button";
import { FitText } from "../controls/FitText";
import { Glyph } from "../controls/icons";
import { icons } from "../controls/icons";
import { JobsButton } from "./JobsPanel";
import { ariaCombo } from "./keys";
import { Link, isCurrentPath, navigate, useLocation } from "./router";
import { SETTINGS_PATH, START_PATH, groupRoutes, routes, type RouteRow } from "./routes";

const n = texts.nav;

function RailLink({
  to,
  label,
  icon,
  combo,
  current,
  narrow,
  testId,
}: {
  to: string;
  label: string;
  icon: RouteRow["icon"];
  combo: string;
  current: boolean;
  narrow: boolean;
  testId: string;
}) {
  const link = (
    <Link
      to={to}
      className="rail-entry"
      aria-current={current ? "page" : undefined}
      aria-label={narrow ? label : undefined}
      aria-keyshortcuts={ariaCombo(combo)}
      data-testid={testId}
    >
      <Glyph icon={icon} size={20} />
      {!narrow && (
        <>
          <span className="rail-label">{label}</span>
          <Kbd combo={combo} className="rail-kbd" />
        </>
      )}
    </Link>
  );
  if (!narrow) return link;
  return (
    <Tip label={label} combo={combo} side="right">
      {link}
    </Tip>
  );
}

export function NavigationRail() {
  const { pathname } = useLocation();
  const narrow = useBreakpoint() === "narrow";
  const update = useUpdateStore((s) => s.available);
  const [first, ...rest] = routes;
  const entry = (r: RouteRow) => (
    <RailLink
      key={r.id}
      to={r.path}
      label={r.name}
      icon={r.icon}
      combo={`mod+${r.digit}`}
      current={isCurrentPath(r.path, pathname)}
      narrow={narrow}
      testId={`rail-${r.id}`}
    />
  );
  return (
    <nav className="rail" aria-label={texts.common.region.rail} data-region="rail" tabIndex={-1} data-testid="rail">
      <Tip label={n.brandHome} side="right">
        <Link to={START_PATH} className="rail-brand" aria-label={n.brandHome}>
          <FitText
            text={narrow ? n.brandShort : n.brandName.toUpperCase()}
            size={22}
            minSize={12}
            maxSize={26}
            label={n.brandName}
          />
        </Link>
      </Tip>
      <div className="rail-entries">
        {first && entry(first)}
        {groupRoutes(rest).map((g) => (
          <div key={g.group} role="group" aria-labelledby={`rail-g-${g.group}`} className="rail-group">
            <h2 id={`rail-g-${g.group}`} className="rail-heading t-label">
              {narrow ? "" : n.groups[g.group]}
            </h2>
            {g.rows.map(entry)}
          </div>
        ))}
      </div>
      <div className="rail-foot">
        {update?.available && update.version && (
          <button
            type="button"
            className="rail-entry rail-update"
            onClick={() => navigate(`${SETTINGS_PATH}/updates`)}
            data-testid="rail-update"
          >
            <span className="rail-label">{n.updateReady(update.version)}</span>
            <span className="rail-sub">{n.restart}</span>
          </button>
        )}
        <JobsButton />
        <RailLink
          to={SETTINGS_PATH}
          label={n.settings}
          icon={icons.settings}
          combo="mod+,"
          current={isCurrentPath(SETTINGS_PATH, pathname)}
          narrow={narrow}
          testId="rail-settings"
        />
      </div>
    </nav>
  );
}
