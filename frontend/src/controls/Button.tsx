import { forwardRef, useEffect, useState, type ButtonHTMLAttributes, type ReactElement, type ReactNode } from "react";
import * as Tooltip from "@radix-ui/react-tooltip";
import { ariaCombo, formatCombo } from "../shell/keys";
import { keptInWindow } from "./floating";
import { Glyph, type Icon } from "./icons";

export function Kbd({ combo, className }: { combo: string; className?: string }) {
  return <kbd className={className ? `kbd ${className}` : "kbd"}>{formatCombo(combo)}</kbd>;
}

export type ButtonVariant = "default" | "action" | "primary" | "ghost" | "text" | "danger";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  small?: boolean;
  block?: boolean;
  icon?: Icon;
  combo?: string;
  softDisabled?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "default", small, block, icon, combo, softDisabled, type, className, children, disabled, ...rest },
  ref,
) {
  const cls = ["btn", `btn-${variant}`, small && "btn-small", block && "btn-block", className]
    .filter(Boolean)
    .join(" ");
  return (
    <button
      ref={ref}
      type={type ?? "button"}
      className={cls}
      disabled={disabled}
      aria-disabled={softDisabled || disabled ? true : undefined}
      data-soft-disabled={softDisabled ? "" : undefined}
      aria-keyshortcuts={combo ? ariaCombo(combo) : undefined}
      {...rest}
    >
      {icon && <Glyph icon={icon} />}
      {children !== undefined && children !== null && <span className="btn-text">{children}</span>}
      {combo && <Kbd combo={combo} className="btn-kbd" />}
    </button>
  );
});

const TipContent = keptInWindow(Tooltip.Content);

export interface TipProps {
  label: ReactNode;
  combo?: string;
  side?: "top" | "right" | "bottom" | "left";
  // While set the tip stays closed, whatever focus or pointer ask for.
  quiet?: boolean;
  children: ReactElement;
}

export function Tip({ label, combo, side = "top", quiet = false, children }: TipProps) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (quiet) setOpen(false);
  }, [quiet]);
  return (
    <Tooltip.Root open={open && !quiet} onOpenChange={(next) => setOpen(next && !quiet)}>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <TipContent className="tip" side={side} sideOffset={6}>
          <span>{label}</span>
          {combo && <Kbd combo={combo} className="tip-kbd" />}
        </TipContent>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

export const TOOLTIP_DELAY_MS = 450;
export const TOOLTIP_SKIP_MS = 200;

export function TipProvider({ children }: { children: ReactNode }) {
  return (
    <Tooltip.Provider delayDuration={TOOLTIP_DELAY_MS} skipDelayDuration={TOOLTIP_SKIP_MS} disableHoverableContent>
      {children}
    </Tooltip.Provider>
  );
}

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  icon: Icon;
  label: string;
  combo?: string;
  pressed?: boolean;
  bare?: boolean;
  tipSide?: TipProps["side"];
  tipQuiet?: boolean;
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { icon, label, combo, pressed, bare, tipSide, tipQuiet, className, type, ...rest },
  ref,
) {
  const cls = ["icon-btn", bare && "icon-btn-bare", className].filter(Boolean).join(" ");
  return (
    <Tip label={label} combo={combo} side={tipSide} quiet={tipQuiet}>
      <button
        ref={ref}
        type={type ?? "button"}
        className={cls}
        aria-label={label}
        aria-pressed={pressed === undefined ? undefined : pressed}
        aria-keyshortcuts={combo ? ariaCombo(combo) : undefined}
        {...rest}
      >
        <Glyph icon={icon} />
      </button>
    </Tip>
  );
});
