import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { texts } from "../text/texts";
import { IconButton } from "./Button";
import { focusOrigin, holdFocusOrigin, releaseFocusOrigin, returnFocus } from "./focusReturn";
import { icons } from "./icons";

export interface DialogProps {
  open: boolean;
  title: ReactNode;
  onClose?: () => void;
  dismissible?: boolean;
  wide?: boolean;
  children?: ReactNode;
  footer?: ReactNode;
  footerStart?: ReactNode;
  footerLead?: ReactNode;
  describedBy?: string;
  onKeyDown?: (e: KeyboardEvent<HTMLDialogElement>) => void;
  testId?: string;
  className?: string;
}

function showModal(d: HTMLDialogElement): void {
  if (d.open) return;
  if (typeof d.showModal === "function") {
    try {
      d.showModal();
      return;
    } catch {
      // Not connected yet or not supported: fall back to the plain attribute.
    }
  }
  d.setAttribute("open", "");
}

function closeDialog(d: HTMLDialogElement): void {
  if (typeof d.close === "function" && d.open) d.close();
  else d.removeAttribute("open");
}

export function Dialog({
  open,
  title,
  onClose,
  dismissible = true,
  wide,
  children,
  footer,
  footerStart,
  footerLead,
  describedBy,
  onKeyDown,
  testId,
  className,
}: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const titleRef = useRef<HTMLHeadingElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const [scrollable, setScrollable] = useState(false);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useLayoutEffect(() => {
    const d = ref.current;
    if (!d) return;
    if (open) {
      const origin = focusOrigin();
      holdFocusOrigin(d, origin);
      showModal(d);
      titleRef.current?.focus();
      document.documentElement.setAttribute("data-dialog-open", "");
      return () => {
        releaseFocusOrigin(d);
        closeDialog(d);
        if (!document.querySelector("dialog[open]")) document.documentElement.removeAttribute("data-dialog-open");
        returnFocus(origin);
      };
    }
    return undefined;
  }, [open]);

  // Esc never closes by itself; a dismissible dialog asks its owner.
  useEffect(() => {
    const d = ref.current;
    if (!d) return;
    const onCancel = (e: Event) => {
      e.preventDefault();
      if (dismissible) onCloseRef.current?.();
    };
    d.addEventListener("cancel", onCancel);
    return () => d.removeEventListener("cancel", onCancel);
  }, [dismissible]);

  useEffect(() => {
    const body = bodyRef.current;
    if (!open || !body) return;
    const measure = () => setScrollable(body.scrollHeight > body.clientHeight + 1);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(body);
    for (const child of Array.from(body.children)) ro.observe(child);
    return () => ro.disconnect();
  }, [open, children]);

  const handleKeyDown = (e: KeyboardEvent<HTMLDialogElement>) => {
    onKeyDown?.(e);
    // Some engines send no cancel event for Esc on a dialog opened without showModal.
    if (!e.defaultPrevented && e.key === "Escape") {
      e.preventDefault();
      if (dismissible) onClose?.();
    }
  };

  const hasFoot = footer !== undefined || footerStart !== undefined || footerLead !== undefined;
  return (
    <dialog
      ref={ref}
      className={["dialog", wide && "dialog-wide", className].filter(Boolean).join(" ")}
      aria-labelledby={titleId}
      aria-describedby={describedBy}
      onKeyDown={open ? handleKeyDown : undefined}
      data-testid={testId}
    >
      {open && (
        <>
          <header className="dialog-head">
            <h2 id={titleId} ref={titleRef} tabIndex={-1} className="dialog-title">
              {title}
            </h2>
            {dismissible && <IconButton icon={icons.close} label={texts.common.close} bare onClick={() => onClose?.()} />}
          </header>
          <div
            ref={bodyRef}
            className="dialog-body"
            tabIndex={scrollable ? 0 : undefined}
            role={scrollable ? "region" : undefined}
            aria-labelledby={scrollable ? titleId : undefined}
          >
            {children}
          </div>
          {hasFoot && (
            <footer className="dialog-foot">
              {footerLead !== undefined && <div className="dialog-foot-lead">{footerLead}</div>}
              <div className="dialog-foot-start">{footerStart}</div>
              <div className="dialog-foot-end">{footer}</div>
            </footer>
          )}
        </>
      )}
    </dialog>
  );
}
