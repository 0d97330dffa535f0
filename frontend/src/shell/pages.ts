// The page routes that exist. Each page joins this table (a lazy chunk and its
// route pattern) together with its own code; an address without a page here
// shows the not-found page.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";

export interface PageRoute {
  // Exact path, or a path followed by "/*" for a page that reads its sub-addresses.
  pattern: string;
  component: LazyExoticComponent<ComponentType>;
}

export const pageRoutes: readonly PageRoute[] = [
  { pattern: "/start", component: lazy(() => import("../Start/StartPage")) },
  { pattern: "/programme/*", component: lazy(() => import("../Programs/ProgramsPage")) },
  { pattern: "/bibliothek", component: lazy(() => import("../Library/LibraryPage")) },
  { pattern: "/druck", component: lazy(() => import("../PrintCheck/PrintCheckPage")) },
  { pattern: "/social", component: lazy(() => import("../Social/SocialPage")) },
  { pattern: "/mockups", component: lazy(() => import("../Mockup/MockupPage")) },
  { pattern: "/freistellen", component: lazy(() => import("../Cutout/CutoutPage")) },
  { pattern: "/einstellungen/*", component: lazy(() => import("../Settings/SettingsPage")) },
];

// The onboarding page, shown full window.
export const onboardingPage: LazyExoticComponent<ComponentType> | null = lazy(
  () => import("../Onboarding/OnboardingPage"),
);
