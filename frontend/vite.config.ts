/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { defineConfig, searchForWorkspaceRoot, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { FONTS_DIR, fontLicenses } from "./src/fonts/licenses";

const require = createRequire(import.meta.url);

function licenseText(packageName: string): Buffer {
  return readFileSync(require.resolve(`${packageName}/LICENSE`));
}

const FONT_LICENSES_MODULE = "virtual:font-licenses";
const RESOLVED_FONT_LICENSES = "\0" + FONT_LICENSES_MODULE;

// The fonts' licence texts, taken from the locked font packages, beside the
// font files in fonts/: emitted into the build and served by the dev server.
function fontLicenseFiles(): Plugin {
  return {
    name: "veltro-font-licenses",
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const url = (req.url ?? "").split("?")[0];
        const font = fontLicenses.find((f) => url === `/${FONTS_DIR}/${f.licenseFile}`);
        if (!font) return next();
        res.setHeader("Content-Type", "text/plain; charset=utf-8");
        res.end(licenseText(font.packageName));
      });
    },
    // The page cannot fetch them at run time (the content security policy
    // allows no fetch of the app's own files), so the texts also travel in
    // the script bundle.
    resolveId(id) {
      return id === FONT_LICENSES_MODULE ? RESOLVED_FONT_LICENSES : undefined;
    },
    load(id) {
      if (id !== RESOLVED_FONT_LICENSES) return undefined;
      const table: Record<string, string> = {};
      for (const font of fontLicenses) table[font.licenseFile] = licenseText(font.packageName).toString("utf8");
      return `export default ${JSON.stringify(table)};`;
    },
    generateBundle() {
      for (const font of fontLicenses) {
        this.emitFile({
          type: "asset",
          fileName: `${FONTS_DIR}/${font.licenseFile}`,
          source: licenseText(font.packageName),
        });
      }
    },
  };
}

// The page is served from vxapp://app/ under a CSP without inline scripts and without
// network access, so every asset is a relative, bundled file and the build emits no
// inline module-preload polyfill.
export default defineConfig({
  base: "./",
  plugins: [react(), fontLicenseFiles()],
  // The bridge tests run the script the shell injects, read from the shell's source.
  server: { fs: { allow: [searchForWorkspaceRoot(process.cwd()), "../desktop/gtk"] } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    sourcemap: false,
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      output: {
        // The fonts keep their package file names in fonts/, beside their licence texts.
        assetFileNames(asset) {
          if (asset.names.some((n) => n.endsWith(".woff2"))) return `${FONTS_DIR}/[name][extname]`;
          return "assets/[name]-[hash][extname]";
        },
        // Libraries change rarely; keeping them apart keeps the shell chunk small.
        manualChunks(id) {
          if (id.includes("/node_modules/")) return "vendor";
          return undefined;
        },
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    // The suite runs beside the C++ and end-to-end tests; page tests that
    // render whole pages need more than the default 5 s on a busy machine.
    testTimeout: 60_000,
  },
});
