// The three bundled fonts and their licence files: the one list of them. The
// build copies each package's SIL Open Font License text to
// "/fonts/{licenseFile}", beside the font files, because the licence requires
// its text to travel with the fonts.

export interface FontLicense {
  family: string;
  // The npm package that ships the font files and their LICENSE.
  packageName: string;
  licenseFile: string;
  licenseName: string;
}

export const FONTS_DIR = "fonts";

export const fontLicenses: readonly FontLicense[] = [
  {
    family: "Anybody",
    packageName: "@fontsource-variable/anybody",
    licenseFile: "Anybody-OFL.txt",
    licenseName: "SIL Open Font License 1.1",
  },
  {
    family: "Atkinson Hyperlegible Next",
    packageName: "@fontsource-variable/atkinson-hyperlegible-next",
    licenseFile: "AtkinsonHyperlegibleNext-OFL.txt",
    licenseName: "SIL Open Font License 1.1",
  },
  {
    family: "Martian Mono",
    packageName: "@fontsource-variable/martian-mono",
    licenseFile: "MartianMono-OFL.txt",
    licenseName: "SIL Open Font License 1.1",
  },
];
