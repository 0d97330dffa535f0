// The catalog programs with their live state and the one action that fits.
import { navigate } from "../shell/router";
import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import { useRovingList } from "../controls/useRovingList";
import { runRowAction, useProgramRows } from "../Programs/rows";
import { detailPath, PANEL_LAYOUT, ProgramRowView } from "../Programs/ProgramRow";
// The row widgets (badges, running marks, progress) are styled with the programs page.
import "../styles/programs.css";

const t = texts.start.programs;
const PLACEHOLDER_ROWS = 4;
export function ProgramsPanel() {
  const { query, rows } = useProgramRows();
  const roving = useRovingList({
    count: rows.length,
    onEnter: (i) => {
      const row = rows[i];
      if (row) navigate(detailPath(row.program.id));
    },
    onModEnter: (i, e) => {
      e.preventDefault();
      const row = rows[i];
      if (row) runRowAction(row);
    },
  });
  return (
    <section className="start-panel start-programs" aria-label={t.title}>
      <div className="start-panel-head">
        <h2 className="t-section">{t.title}</h2>
        <Button variant="text" small onClick={() => navigate("/programme")}>
          {t.all}
        </Button>
      </div>
      {query.isPending ? (
        <div className="start-program-grid" aria-hidden="true">
          {Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
            <div key={i} className="start-program start-placeholder" />
          ))}
        </div>
      ) : (
        <div className="start-program-grid" role="grid" aria-label={t.title} {...roving.containerProps}>
          {rows.map((row, i) => (
            <ProgramRowView key={row.program.id} row={row} layout={PANEL_LAYOUT} itemProps={roving.itemProps(i)} />
          ))}
        </div>
      )}
    </section>
  );
}
