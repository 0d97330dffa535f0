// The settings page: a navigation column of the sections and the section of
// the current sub-address; every control writes its change at once.
import { useEffect, type ReactNode } from "react";
import { PageFrame } from "../controls/Frames";
import { useSettings } from "../ipc/query";
import type { Settings } from "../ipc/types";
import { Link, navigate, useLocation } from "../shell/router";
import { SETTINGS_PATH } from "../shell/routes";
import { texts } from "../text/texts";
import { AboutSection } from "./AboutSection";
import { AppearanceSection } from "./AppearanceSection";
import { LibrarySection } from "./LibrarySection";
import { SECTION_KEYS, sectionOf, type SectionKey } from "./logic";
import { NetworkSection } from "./NetworkSection";
import { ProfilesSection } from "./ProfilesSection";
import { ProgramsSection } from "./ProgramsSection";
import { ShortcutsSection } from "./ShortcutsSection";
import { UpdateSlot } from "./UpdateSlot";
import { WorkspaceSection } from "./WorkspaceSection";
import "../styles/settings.css";

const t = texts.settings;

function sectionBody(key: SectionKey, settings: Settings): ReactNode {
  switch (key) {
    case "darstellung":
      return <AppearanceSection settings={settings} />;
    case "arbeitsflaeche":
      return <WorkspaceSection settings={settings} />;
    case "programme":
      return <ProgramsSection settings={settings} />;
    case "bibliothek":
      return <LibrarySection settings={settings} />;
    case "profile":
      return <ProfilesSection />;
    case "updates":
      return <UpdateSlot />;
    case "netzwerk":
      return <NetworkSection settings={settings} />;
    case "kuerzel":
      return <ShortcutsSection settings={settings} />;
    case "ueber":
      return <AboutSection />;
  }
}

export default function SettingsPage() {
  const { pathname, search } = useLocation();
  const key = sectionOf(pathname, SETTINGS_PATH);
  const settings = useSettings();
  useEffect(() => {
    if (!key) navigate(`${SETTINGS_PATH}/darstellung`, { replace: true });
  }, [key, search]);
  const current = key ?? "darstellung";
  return (
    <PageFrame title={t.title} flush>
      <div className="settings">
        <nav className="settings-nav" aria-label={t.navLabel}>
          <ul>
            {SECTION_KEYS.map((k) => (
              <li key={k}>
                <Link
                  to={`${SETTINGS_PATH}/${k}`}
                  className={`settings-nav-link${k === current ? " is-current" : ""}`}
                  aria-current={k === current ? "page" : undefined}
                >
                  {t.sections[k]}
                </Link>
              </li>
            ))}
          </ul>
        </nav>
        <section className="settings-content" aria-label={t.contentLabel} data-testid={`settings-${current}`}>
          <h2 className="t-title settings-section-title">{t.sections[current]}</h2>
          {settings.isPending ? (
            <p role="status" className="t-mute">
              {t.loading}
            </p>
          ) : settings.data ? (
            sectionBody(current, settings.data)
          ) : null}
        </section>
      </div>
    </PageFrame>
  );
}
