import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/fonts.css";
import "./styles/tokens.css";
import "./styles/base.css";
import "./styles/controls.css";
import "./styles/shell.css";
import { restoreUiPreferences } from "./appearance/ui";
import { createQueryClient } from "./ipc/query";
import { AppRoot } from "./shell/Shell";

export function mount(): void {
  restoreUiPreferences();
  const root = document.getElementById("root");
  if (!root) throw new Error("#root fehlt");
  createRoot(root).render(
    <StrictMode>
      <AppRoot client={createQueryClient()} />
    </StrictMode>,
  );
}

mount();
