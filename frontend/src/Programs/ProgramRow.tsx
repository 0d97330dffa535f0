// One program as a row: the programs page and the start page show the same
// cells in their own layout (class prefix, name size, the found line).
import { texts } from "../text/texts";
import { ellipsizePath } from "../text/format";
import { Tip } from "../controls/Button";
import { navigate } from "../shell/router";
import { RowActionButton, RowName, RowProgress, StatusBadge, roleLine, versionText, type ProgramRow } from "./rows";

const t = texts.programs;

export const detailPath = (id: string) => `/programme/${encodeURIComponent(id)}`;

export interface RowLayout {
  // "program-row" on the programs page, "start-program" on the start page.
  prefix: string;
  testId: string;
  name: { size: number; minSize: number; maxSize: number };
  // The programs page has a version column of its own and tells where a
  // program found outside Veltro Studio lives.
  versionColumn: boolean;
  foundLine: boolean;
}

export const LIST_LAYOUT: RowLayout = {
  prefix: "program-row",
  testId: "program-row",
  name: { size: 51, minSize: 18, maxSize: 64 },
  versionColumn: true,
  foundLine: true,
};

export const PANEL_LAYOUT: RowLayout = {
  prefix: "start-program",
  testId: "start-program",
  name: { size: 34, minSize: 18, maxSize: 44 },
  versionColumn: false,
  foundLine: false,
};

export function ProgramRowView({
  row,
  layout,
  itemProps,
  index,
}: {
  row: ProgramRow;
  layout: RowLayout;
  itemProps: Record<string, unknown>;
  index?: number;
}) {
  const { program, state } = row;
  const p = layout.prefix;
  const found = layout.foundLine && state.status === "found" ? state.installation : null;
  const version = <span className="t-data">{versionText(state)}</span>;
  return (
    <div
      className={p}
      role="row"
      data-testid={`${layout.testId}-${program.id}`}
      data-status={state.status}
      onClick={() => navigate(detailPath(program.id))}
      {...itemProps}
      aria-rowindex={index === undefined ? undefined : index + 1}
    >
      <div className={`${p}-name`} role="gridcell">
        <RowName program={program} {...layout.name} />
        <span className={layout.versionColumn ? "t-mute program-role" : "t-mute t-trunc"}>{roleLine(program)}</span>
      </div>
      {layout.versionColumn && (
        <div className={`${p}-version t-data`} role="gridcell">
          {versionText(state)}
        </div>
      )}
      <div className={layout.versionColumn ? `${p}-status` : `${p}-state`} role="gridcell">
        {!layout.versionColumn && version}
        <StatusBadge state={state} />
        <RowProgress row={row} />
        {found && (
          <Tip label={t.foundTip}>
            <span className="t-mute program-found t-trunc" tabIndex={-1}>
              {found.version
                ? t.foundLine(found.version, ellipsizePath(found.location, 46))
                : t.foundLineNoVersion(ellipsizePath(found.location, 46))}
            </span>
          </Tip>
        )}
      </div>
      <div className={layout.versionColumn ? `${p}-action` : undefined} role="gridcell">
        <RowActionButton row={row} />
      </div>
    </div>
  );
}
