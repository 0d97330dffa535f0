// A small hash router: the address is the part of the URL behind "#".
import { useMemo, useSyncExternalStore, type AnchorHTMLAttributes, type MouseEvent, type ReactNode } from "react";

export interface HashLocation {
  pathname: string;
  search: string;
}

export function parseHash(hash: string): HashLocation {
  let rest = hash.startsWith("#") ? hash.slice(1) : hash;
  if (!rest.startsWith("/")) rest = "/" + rest;
  const q = rest.indexOf("?");
  const pathname = q >= 0 ? rest.slice(0, q) : rest;
  const search = q >= 0 ? rest.slice(q) : "";
  return { pathname: pathname || "/", search };
}

const listeners = new Set<() => void>();
let attached = false;

function notify(): void {
  for (const l of [...listeners]) l();
}

function subscribe(listener: () => void): () => void {
  if (!attached && typeof window !== "undefined") {
    window.addEventListener("hashchange", notify);
    window.addEventListener("popstate", notify);
    attached = true;
  }
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const snapshot = () => (typeof window === "undefined" ? "" : window.location.hash);

export function currentLocation(): HashLocation {
  return parseHash(snapshot());
}

export function navigate(to: string, options: { replace?: boolean } = {}): void {
  const target = "#" + (to.startsWith("/") ? to : "/" + to);
  if (target === window.location.hash && !options.replace) return;
  if (options.replace) window.history.replaceState(window.history.state, "", target);
  else window.history.pushState(null, "", target);
  notify();
}

export function useLocation(): HashLocation {
  const hash = useSyncExternalStore(subscribe, snapshot, () => "");
  return useMemo(() => parseHash(hash), [hash]);
}

export function useSearchParams(): URLSearchParams {
  const { search } = useLocation();
  return useMemo(() => new URLSearchParams(search), [search]);
}

// Exact match, or with a trailing "/*" also every sub-address.
export function matchPath(pattern: string, pathname: string): boolean {
  if (pattern.endsWith("/*")) {
    const base = pattern.slice(0, -2);
    return pathname === base || pathname.startsWith(base + "/");
  }
  return pathname === pattern;
}

export function isCurrentPath(path: string, pathname: string): boolean {
  return pathname === path || pathname.startsWith(path + "/");
}

interface LinkProps extends Omit<AnchorHTMLAttributes<HTMLAnchorElement>, "href"> {
  to: string;
  children?: ReactNode;
}

export function Link({ to, onClick, children, ...rest }: LinkProps) {
  const handle = (e: MouseEvent<HTMLAnchorElement>) => {
    onClick?.(e);
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    e.preventDefault();
    navigate(to);
  };
  return (
    <a href={"#" + to} onClick={handle} {...rest}>
      {children}
    </a>
  );
}
