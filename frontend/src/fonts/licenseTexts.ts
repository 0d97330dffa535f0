// The fonts' licence texts as the bundle carries them.
import bundled from "virtual:font-licenses";
import { fontLicenses, type FontLicense } from "./licenses";

export function licenseTextOf(font: FontLicense): string | null {
  const text = bundled[font.licenseFile];
  return typeof text === "string" && text.trim() !== "" ? text : null;
}

export { fontLicenses };
