import { useId, type ReactNode } from "react";

// One setting: label, control and an optional muted help line. A checkbox
// names itself, so its row goes without a label.
export function SettingRow({ label, help, children }: { label?: ReactNode; help?: ReactNode; children: ReactNode }) {
  const id = useId();
  return (
    <div className="settings-row" role={label ? "group" : undefined} aria-labelledby={label ? id : undefined}>
      {label && (
        <div id={id} className="settings-row-label t-label">
          {label}
        </div>
      )}
      <div className="settings-row-control">{children}</div>
      {help !== undefined && <p className="settings-row-help t-mute">{help}</p>}
    </div>
  );
}

export function SectionHeading({ children }: { children: ReactNode }) {
  return <h2 className="t-section settings-heading">{children}</h2>;
}
