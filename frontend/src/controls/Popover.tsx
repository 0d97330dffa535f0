import { useState, type ReactElement, type ReactNode, type RefObject } from "react";
import * as RPopover from "@radix-ui/react-popover";
import * as Menu from "@radix-ui/react-dropdown-menu";
import * as RTabs from "@radix-ui/react-tabs";
import { texts } from "../text/texts";
import { IconButton } from "./Button";
import { keptInWindow } from "./floating";
import { icons } from "./icons";

const PopoverContent = keptInWindow(RPopover.Content);
const MenuContent = keptInWindow(Menu.Content);

export interface PopoverProps {
  trigger: ReactElement;
  children: ReactNode;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  align?: "start" | "center" | "end";
  side?: "top" | "right" | "bottom" | "left";
  sideOffset?: number;
  label?: string;
  padded?: boolean;
  className?: string;
  testId?: string;
  onOpenAutoFocus?: (e: Event) => void;
  // Where the content is placed against, in place of the trigger.
  anchor?: RefObject<VirtualAnchor | null>;
}

// A box measured on demand; `contextElement` lets the placement follow its scrolling.
export interface VirtualAnchor {
  getBoundingClientRect(): DOMRect;
  contextElement?: Element;
}

export function Popover({
  trigger,
  children,
  open,
  onOpenChange,
  align = "start",
  side = "bottom",
  sideOffset = 4,
  label,
  padded = true,
  className,
  testId,
  onOpenAutoFocus,
  anchor,
}: PopoverProps) {
  return (
    <RPopover.Root open={open} onOpenChange={onOpenChange}>
      {anchor && <RPopover.Anchor virtualRef={anchor as RefObject<VirtualAnchor>} />}
      <RPopover.Trigger asChild>{trigger}</RPopover.Trigger>
      <RPopover.Portal>
        <PopoverContent
          className={["popover", padded && "popover-padded", className].filter(Boolean).join(" ")}
          align={align}
          side={side}
          sideOffset={sideOffset}
          aria-label={label}
          data-testid={testId}
          onOpenAutoFocus={onOpenAutoFocus}
        >
          {children}
        </PopoverContent>
      </RPopover.Portal>
    </RPopover.Root>
  );
}

export interface MoreMenuEntry {
  id: string;
  label: string;
  disabled?: boolean;
  onSelect: () => void;
  separatorBefore?: boolean;
}

export function MoreMenu({ entries, label = texts.common.more }: { entries: MoreMenuEntry[]; label?: string }) {
  const [menuOpen, setMenuOpen] = useState(false);
  // The closed menu hands the focus back to its button, which would open the
  // button's tip under the pointer's feet; it keeps quiet until the pointer
  // moves over the button again or the focus leaves it.
  const [quiet, setQuiet] = useState(false);
  const speak = () => {
    if (!menuOpen) setQuiet(false);
  };
  return (
    <Menu.Root
      modal={false}
      open={menuOpen}
      onOpenChange={(open) => {
        setMenuOpen(open);
        if (open) setQuiet(true);
      }}
    >
      <Menu.Trigger asChild>
        <IconButton icon={icons.more} label={label} bare tipQuiet={quiet} onPointerMove={speak} onBlur={speak} />
      </Menu.Trigger>
      <Menu.Portal>
        <MenuContent className="menu" align="end" sideOffset={4}>
          {entries.map((e) => [
            e.separatorBefore ? <Menu.Separator key={`${e.id}-sep`} className="menu-sep" /> : null,
            <Menu.Item key={e.id} className="menu-item" disabled={e.disabled} onSelect={() => e.onSelect()}>
              {e.label}
            </Menu.Item>,
          ])}
        </MenuContent>
      </Menu.Portal>
    </Menu.Root>
  );
}

export interface TabItem {
  id: string;
  label: ReactNode;
  content: ReactNode;
}

export function Tabs({
  tabs,
  value,
  onChange,
  label,
}: {
  tabs: TabItem[];
  value: string;
  onChange: (id: string) => void;
  label: string;
}) {
  return (
    <RTabs.Root className="tabs" value={value} onValueChange={onChange}>
      <RTabs.List className="tabs-list" aria-label={label}>
        {tabs.map((t) => (
          <RTabs.Trigger key={t.id} value={t.id} className="tabs-tab">
            {t.label}
          </RTabs.Trigger>
        ))}
      </RTabs.List>
      {tabs.map((t) => (
        <RTabs.Content key={t.id} value={t.id} className="tabs-panel" tabIndex={-1}>
          {t.content}
        </RTabs.Content>
      ))}
    </RTabs.Root>
  );
}
