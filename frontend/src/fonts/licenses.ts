// The licence texts of the three bundled fonts, kept as strings in the bundle:
// the page may not fetch its own files (the content policy allows no such
// connection), so the settings page shows them from here.
import anybody from "@fontsource-variable/anybody/LICENSE?raw";
import atkinson from "@fontsource-variable/atkinson-hyperlegible-next/LICENSE?raw";
import martian from "@fontsource-variable/martian-mono/LICENSE?raw";

export interface FontLicense {
  family: string;
  fileName: string;
  licenseName: string;
  text: string;
}

export const fontLicenses: readonly FontLicense[] = [
  { family: "Anybody", fileName: "Anybody-OFL.txt", licenseName: "SIL Open Font License 1.1", text: anybody },
  {
    family: "Atkinson Hyperlegible Next",
    fileName: "AtkinsonHyperlegibleNext-OFL.txt",
    licenseName: "SIL Open Font License 1.1",
    text: atkinson,
  },
  { family: "Martian Mono", fileName: "MartianMono-OFL.txt", licenseName: "SIL Open Font License 1.1", text: martian },
];
