import { Suspense, useEffect, type ReactNode } from "react";
import { QueryClientProvider, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { applyUiPreferences, updateBreakpoints } from "../appearance/ui";
import { useCommandQuery, useSettings } from "../ipc/query";
import { listenBroadcastEvents } from "../ipc/events";
import type { JobInfo, UpdateCheckResult } from "../ipc/types";
import { jobsStore, updateStore } from "../stores/stores";
import { texts } from "../text/texts";
import { TipProvider } from "../controls/Button";
import { LoadingFrame } from "../controls/Frames";
import { CloseDialog } from "./CloseDialog";
import { CommandPalette } from "./CommandPalette";
import { ErrorBoundary } from "./ErrorBoundary";
import { HelpOverlay } from "./HelpOverlay";
import { NavigationRail } from "./NavigationRail";
import { NotFoundPage } from "./NotFound";
import { ToastStack } from "./Toasts";
import { InstallDialogHost } from "../install/InstallDialog";
import { onboardingPage, pageRoutes, type PageRoute } from "./pages";
import { currentLocation, Link, matchPath, navigate, useLocation } from "./router";
import { ONBOARDING_PATH, START_PATH } from "./routes";
import { useGlobalShortcuts } from "./shortcuts";
import { useArmedUpdateInstall } from "../update/installStore";

export const UPDATE_CHECK_STALE_MS = 300_000;

function useBroadcastSubscription(): void {
  const client = useQueryClient();
  useEffect(() => {
    let undo: (() => void) | null = null;
    let live = true;
    void listenBroadcastEvents(client).then((u) => {
      // Unmounted before the subscription completed: undo it at once.
      if (live) undo = u;
      else u();
    });
    return () => {
      live = false;
      undo?.();
    };
  }, [client]);
}

export function ShellServices() {
  const settings = useSettings();
  const ui = settings.data?.ui;
  useEffect(() => {
    if (ui) applyUiPreferences(ui);
  }, [ui]);
  useEffect(() => {
    const onResize = () => updateBreakpoints();
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  useGlobalShortcuts();
  useBroadcastSubscription();
  useArmedUpdateInstall();

  const active = useCommandQuery<JobInfo[]>("jobs_active");
  useEffect(() => {
    if (Array.isArray(active.data)) jobsStore.getState().setActive(active.data);
  }, [active.data]);

  // Asked once per start, and not at all when the user chose "nie": the
  // network page promises that, and a reconnect is no reason to ask again.
  const update = useCommandQuery<UpdateCheckResult>("app_update_check", undefined, {
    staleTime: UPDATE_CHECK_STALE_MS,
    retry: false,
    refetchOnReconnect: false,
    enabled: !settings.isPending && settings.data?.updates?.frequency !== "never",
  });
  useEffect(() => {
    if (update.data?.available) updateStore.getState().set(update.data);
  }, [update.data]);

  return (
    <>
      <ToastStack />
      <HelpOverlay />
      <CloseDialog />
    </>
  );
}

function RedirectToStart() {
  useEffect(() => {
    // An address reached between the first paint and this effect wins.
    if (currentLocation().pathname === "/") navigate(START_PATH, { replace: true });
  }, []);
  return (
    <Link to={START_PATH} className="visually-hidden">
      {texts.shell.skipToStart}
    </Link>
  );
}

function PageBoundary({ pathname, children }: { pathname: string; children: ReactNode }) {
  return (
    <ErrorBoundary resetKey={pathname}>
      <Suspense fallback={<LoadingFrame />}>{children}</Suspense>
    </ErrorBoundary>
  );
}

export function findPage(pathname: string, table: readonly PageRoute[] = pageRoutes): PageRoute | undefined {
  return table.find((p) => matchPath(p.pattern, pathname));
}

function MainRoutes({ pathname }: { pathname: string }) {
  if (pathname === "/") return <RedirectToStart />;
  const page = findPage(pathname);
  if (!page) {
    return (
      <PageBoundary pathname={pathname}>
        <NotFoundPage />
      </PageBoundary>
    );
  }
  const Page = page.component;
  return (
    <PageBoundary pathname={pathname}>
      <Page />
    </PageBoundary>
  );
}

export function isOnboardingPath(pathname: string): boolean {
  return pathname === ONBOARDING_PATH || pathname.startsWith(ONBOARDING_PATH + "/");
}

function MainLayout() {
  const { pathname } = useLocation();
  const settings = useSettings();
  const status = settings.data?.onboarding?.status;
  useEffect(() => {
    // Only once the onboarding page exists can the first start be sent there.
    if (onboardingPage && status === "notStarted" && !isOnboardingPath(pathname)) {
      navigate(ONBOARDING_PATH, { replace: true });
    }
  }, [status, pathname]);
  return (
    <div className="app">
      <NavigationRail />
      <MainRoutes pathname={pathname} />
      <CommandPalette />
      <InstallDialogHost />
    </div>
  );
}

function RouteTree() {
  const { pathname } = useLocation();
  if (onboardingPage && isOnboardingPath(pathname)) {
    const Onboarding = onboardingPage;
    return (
      <Suspense fallback={null}>
        <Onboarding />
      </Suspense>
    );
  }
  return <MainLayout />;
}

export function AppRoot({ client }: { client: QueryClient }) {
  return (
    <QueryClientProvider client={client}>
      <TipProvider>
        <ShellServices />
        <ErrorBoundary>
          <RouteTree />
        </ErrorBoundary>
      </TipProvider>
    </QueryClientProvider>
  );
}
