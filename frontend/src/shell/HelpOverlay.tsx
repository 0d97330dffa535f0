import { texts } from "../text/texts";
import { overlayStore, useOverlayStore } from "../stores/stores";
import { Button } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { formatCombo, isMacPlatform } from "./keys";

const h = texts.shell.help;
const r = h.rows;

type Row = { keys: string; text: string };

export function helpGroups(mac: boolean): { title: string; rows: Row[] }[] {
  const f = (c: string) => formatCombo(c, mac);
  const k = (c: string) => formatCombo(c, mac);
  return [
    {
      title: h.groups.everywhere,
      rows: [
        { keys: `${f("mod+1")} … ${f("mod+7")}`, text: r.areas },
        { keys: f("mod+k"), text: r.palette },
        { keys: f("mod+enter"), text: r.output },
        { keys: f("mod+o"), text: r.openFile },
        { keys: f("mod+n"), text: r.newProject },
        { keys: f("mod+j"), text: r.jobs },
        { keys: f("mod+,"), text: r.settings },
        { keys: "F6", text: r.nextRegion },
        { keys: f("shift+F6"), text: r.prevRegion },
        { keys: "F1  ?", text: r.help },
        { keys: `${f("mod+=")}  ${f("mod+-")}  ${f("mod+0")}`, text: r.zoom },
        { keys: k("esc"), text: r.escape },
      ],
    },
    {
      title: h.groups.preview,
      rows: [
        { keys: "0", text: r.fit },
        { keys: "1", text: r.actual100 },
        { keys: "E", text: r.realSize },
        { keys: "U", text: r.surround },
        { keys: "G", text: r.grid },
        { keys: "S", text: r.safeZones },
        { keys: "P", text: r.marks },
        { keys: "M", text: r.measureColor },
        { keys: r.panKeys, text: r.pan },
      ],
    },
    {
      title: h.groups.library,
      rows: [
        { keys: k("space"), text: r.quickLook },
        { keys: k("enter"), text: r.openInProgram },
        { keys: "T", text: r.editTags },
      ],
    },
    { title: h.groups.mockups, rows: [{ keys: "K", text: r.contactSheet }] },
    { title: h.groups.onboarding, rows: [{ keys: k("enter"), text: r.onboardingNext }] },
  ];
}

export function HelpOverlay() {
  const open = useOverlayStore((s) => s.helpOpen);
  const close = () => overlayStore.getState().setHelp(false);
  return (
    <Dialog
      open={open}
      title={h.title}
      wide
      onClose={close}
      testId="help-overlay"
      footer={<Button onClick={close}>{texts.common.close}</Button>}
    >
      {open && (
        <>
          <p className="t-read">{h.intro}</p>
          {helpGroups(isMacPlatform()).map((g) => (
            <section key={g.title} className="help-group">
              <h3 className="t-label">{g.title}</h3>
              <dl className="help-rows">
                {g.rows.map((row) => (
                  <div key={row.text} className="help-row">
                    <dt>{row.text}</dt>
                    <dd>
                      <kbd className="kbd">{row.keys}</kbd>
                    </dd>
                  </div>
                ))}
              </dl>
            </section>
          ))}
        </>
      )}
    </Dialog>
  );
}
