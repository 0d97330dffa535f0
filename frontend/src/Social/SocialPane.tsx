// One template drawn live, with the platform's safe zones and the profile grid laid over it.
import { useEffect, useRef, useState } from "react";
import { useElementSize } from "../controls/useElementSize";
import { texts } from "../text/texts";
import { useSocialRender, type SocialRender } from "./useSocialRender";
import { formatLabel, percentBox, zoneMarks } from "./pageLogic";
import type { SocialDocument, SocialTemplate } from "./types";

const t = texts.social;

export interface PaneProps {
  template: SocialTemplate;
  doc: SocialDocument;
  assetUrl: (relPath: string) => string;
  logoUrl: (variant: "light" | "dark") => string | null;
  knownMissing?: (url: string) => boolean;
  showZones: boolean;
  showGrid: boolean;
  large: boolean;
  onResult: (templateId: string, result: SocialRender) => void;
}

export function SocialPane({ template, doc, assetUrl, logoUrl, knownMissing, showZones, showGrid, large, onResult }: PaneProps) {
  const [canvas, setCanvas] = useState<HTMLCanvasElement | null>(null);
  const result = useSocialRender(template, doc, assetUrl, logoUrl, canvas, knownMissing);
  useEffect(() => onResult(template.id, result), [template.id, result, onResult]);
  const label = t.paneLabel(formatLabel(template.format), template.title);
  const grid = showGrid ? template.gridCrop : null;
  // The frame takes the largest size of the template's aspect that fits its area.
  const area = useRef<HTMLDivElement | null>(null);
  const room = useElementSize(area);
  const scale = Math.min(room.width / template.size.width, room.height / template.size.height);
  const frame = scale > 0 ? { width: template.size.width * scale, height: template.size.height * scale } : { width: 0, height: 0 };
  return (
    <figure
      className={`so-pane${large ? " so-pane-large" : ""}`}
      data-testid="social-pane"
      data-template={template.id}
      data-ready={result.layout ? "true" : "false"}
    >
      <figcaption className="t-label so-pane-label">{label}</figcaption>
      <div className="so-pane-area" ref={area}>
      <div className="so-pane-frame" style={frame}>
        <canvas ref={setCanvas} className="so-canvas" role="img" aria-label={label} />
        {showZones &&
          zoneMarks(template).map((z, i) => (
            <div key={i} className={`so-zone so-zone-${z.side}`} style={percentBox(z.rect, template.size)} aria-hidden="true">
              <span
                className={`so-chip t-data${z.vertical ? " so-chip-vertical" : ""}${z.chipAtBottom ? " so-chip-bottom" : ""}`}
                data-testid="social-zone-chip"
              >
                {z.chip}
              </span>
            </div>
          ))}
        {grid && <div className="so-grid" style={percentBox(grid, template.size)} aria-hidden="true" />}
        {grid && (
          // Under the picture, lined up with the grid's right edge: inside it would cover the logo or a zone.
          <span
            className="so-chip so-grid-chip t-data"
            style={{
              right: `${(1 - (grid.x + grid.width) / template.size.width) * 100}%`,
              maxWidth: `${((grid.x + grid.width) / template.size.width) * 100}%`,
            }}
            aria-hidden="true"
            data-testid="social-grid-chip"
          >
            {t.gridChip(Math.round(grid.width), Math.round(grid.height))}
          </span>
        )}
        {result.error && <p className="so-pane-error t-data" role="alert">{result.error}</p>}
      </div>
      </div>
    </figure>
  );
}

// A template drawn with an empty document, for the template list.
export function SocialThumb({
  template,
  doc,
  logoUrl,
}: {
  template: SocialTemplate;
  doc: SocialDocument;
  logoUrl: (variant: "light" | "dark") => string | null;
}) {
  const [canvas, setCanvas] = useState<HTMLCanvasElement | null>(null);
  useSocialRender(template, doc, identity, logoUrl, canvas);
  return (
    <span className="so-thumb" style={{ aspectRatio: `${template.size.width} / ${template.size.height}` }} aria-hidden="true">
      <canvas ref={setCanvas} className="so-canvas" />
    </span>
  );
}

const identity = (s: string) => s;
