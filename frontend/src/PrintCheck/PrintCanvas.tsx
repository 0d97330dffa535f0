// The to-scale preview of the print area: garment, motif, measures, rulers and
// marks. The view and the switches come from the page; it keeps only which
// picture the web view failed to decode.
import { useId, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode, type WheelEvent } from "react";
import { useElementSize } from "../controls/useElementSize";
import { formatDecimal } from "../text/format";
import { texts } from "../text/texts";
import type { FileHandleInfo } from "../ipc/types";
import {
  RULER,
  chipWidth,
  frameOf,
  gridLines,
  keyOutcome,
  markRect,
  motifChipAt,
  placementBox,
  rulerTicks,
  wheelView,
  type CanvasAction,
  type Frame,
  type PrintView,
} from "./geometry";
import type { GarmentColor, PrintProfile, PrintReport } from "./types";

export interface PrintCanvasProps {
  profile: PrintProfile;
  // None when the brand kit offers no textile colour: the area keeps the page's ground.
  garment: GarmentColor | null;
  handle: FileHandleInfo | null;
  report: PrintReport | null;
  plannedWidthMm: number;
  offsetTopMm: number;
  offsetCenterMm: number;
  showGrid: boolean;
  showSafe: boolean;
  showMarks: boolean;
  view: PrintView;
  summary: string;
  singleKeys: boolean;
  onView: (view: PrintView) => void;
  onKey: (action: CanvasAction) => void;
}

const pv = texts.print.preview;
const d1 = (v: number) => formatDecimal(v, 1);

// Every measuring line is drawn twice: a wide counter stroke, then the thin measure stroke.
function Measure({ dashed, children }: { dashed?: boolean; children: (props: Record<string, unknown>) => ReactNode }) {
  return (
    <>
      {children({ stroke: "var(--mess-gegen)", strokeWidth: 3, fill: "none" })}
      {children({ stroke: "var(--mess)", strokeWidth: 1, fill: "none", strokeDasharray: dashed ? "4 3" : undefined })}
    </>
  );
}

function Chip({ x, y, text, testId }: { x: number; y: number; text: string; testId?: string }) {
  return (
    <g transform={`translate(${x} ${y})`} data-testid={testId}>
      <rect width={chipWidth(text)} height={18} fill="var(--mess-chip-bg)" />
      <text x={6} y={13} className="pc-chip-text">
        {text}
      </text>
    </g>
  );
}

function Rulers({ w, h, f, profile }: { w: number; h: number; f: Frame; profile: PrintProfile }) {
  const top = rulerTicks(profile.printAreaMm.width, f.x0, f.s, w);
  const left = rulerTicks(profile.printAreaMm.height, f.y0, f.s, h);
  return (
    <g className="pc-rulers">
      <rect x={0} y={0} width={w} height={RULER} fill="var(--surround)" />
      <rect x={0} y={0} width={RULER} height={h} fill="var(--surround)" />
      {top.map((t) => (
        <g key={`x${t.mm}`} data-tick={t.mm}>
          <line x1={t.pos} x2={t.pos} y1={t.major ? 15 : 19} y2={24} stroke="var(--mess)" />
          {t.major && (
            <text x={t.pos + 3} y={11} className="pc-tick-text">
              {t.mm}
            </text>
          )}
        </g>
      ))}
      {left.map((t) => (
        <g key={`y${t.mm}`}>
          <line y1={t.pos} y2={t.pos} x1={t.major ? 15 : 19} x2={24} stroke="var(--mess)" />
          {t.major && (
            <text x={2} y={t.pos - 3} className="pc-tick-text">
              {t.mm}
            </text>
          )}
        </g>
      ))}
      <text x={4} y={16} className="pc-unit">
        {pv.unit}
      </text>
    </g>
  );
}

export function PrintCanvas(props: PrintCanvasProps) {
  const { profile, garment, handle, report, view, onView } = props;
  const ref = useRef<HTMLDivElement>(null);
  const { width: w, height: h } = useElementSize(ref);
  const uid = useId().replace(/:/g, "");
  const drag = useRef<{ x: number; y: number; panX: number; panY: number } | null>(null);
  const area = profile.printAreaMm;
  const f = frameOf(w, h, area, view);
  const box = placementBox(area, props.plannedWidthMm, report?.placement.plannedHeightMm, props.offsetTopMm, props.offsetCenterMm);
  const bx = f.x0 + box.x * f.s;
  const by = f.y0 + box.y * f.s;
  const bw = box.width * f.s;
  const bh = box.height * f.s;
  const aw = area.width * f.s;
  const ah = area.height * f.s;
  // A picture the web view cannot decode would show its broken-image icon,
  // stretched over the motif's box: such a picture is not drawn.
  const [brokenUrl, setBrokenUrl] = useState<string | null>(null);
  const url = handle?.url && handle.url !== brokenUrl ? handle.url : null;
  const onImageError = () => setBrokenUrl(url);

  const onKeyDown = (e: KeyboardEvent) => {
    const out = keyOutcome(e, view, f.s, props.singleKeys);
    if (!out) return;
    e.preventDefault();
    if ("view" in out) onView(out.view);
    else props.onKey(out.action);
  };
  const onWheel = (e: WheelEvent) => {
    if (!(e.ctrlKey || e.metaKey)) return;
    e.preventDefault();
    const r = ref.current!.getBoundingClientRect();
    onView(wheelView(view, f, e.deltaY, e.clientX - r.left, e.clientY - r.top));
  };
  const onPointerDown = (e: PointerEvent) => {
    if (e.button !== 0 && e.button !== 1) return;
    ref.current?.setPointerCapture?.(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, panX: view.panX, panY: view.panY };
    ref.current?.classList.add("is-grabbing");
  };
  const onPointerMove = (e: PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    onView({ ...view, panX: d.panX + e.clientX - d.x, panY: d.panY + e.clientY - d.y });
  };
  const endDrag = (e: PointerEvent) => {
    if (!drag.current) return;
    drag.current = null;
    ref.current?.releasePointerCapture?.(e.pointerId);
    ref.current?.classList.remove("is-grabbing");
  };

  const safe = props.showSafe ? profile.safeAreaMm : null;
  const sx = safe ? f.x0 + ((area.width - safe.width) / 2) * f.s : 0;
  const sy = safe ? f.y0 + ((area.height - safe.height) / 2) * f.s : 0;
  const bounds = report?.bounds ?? null;
  const chipText = pv.motifChip(d1(box.width), d1(box.height));
  const chip = motifChipAt(box, area, f);

  return (
    <div
      ref={ref}
      className="print-canvas"
      tabIndex={0}
      role="img"
      aria-label={props.summary}
      data-autofocus=""
      data-testid="print-canvas"
      style={garment ? { ["--pc-garment" as string]: garment.hex } : undefined}
      onKeyDown={onKeyDown}
      onWheel={onWheel}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
    >
      {w > 0 && (
        <svg width={w} height={h} aria-hidden="true" focusable="false">
          <defs>
            <pattern id={`hatch-${uid}`} width={7} height={7} patternUnits="userSpaceOnUse" patternTransform="rotate(45)">
              <line x1={0} y1={0} x2={0} y2={7} stroke="var(--warn-surface)" strokeWidth={1.5} />
            </pattern>
            <pattern id={`cross-${uid}`} width={8} height={8} patternUnits="userSpaceOnUse">
              <path d="M0 0 8 8M8 0 0 8" stroke="var(--warn-surface)" strokeWidth={1.5} />
            </pattern>
            <clipPath id={`clip-${uid}`}>
              <rect x={f.x0} y={f.y0} width={aw} height={ah} />
            </clipPath>
          </defs>
          <rect x={f.x0} y={f.y0} width={aw} height={ah} fill="var(--pc-garment, var(--bg))" data-testid="print-area" />
          {props.showGrid && (
            <g clipPath={`url(#clip-${uid})`} stroke="var(--mess)" strokeWidth={1} opacity={0.25} data-testid="print-grid">
              {gridLines(area.width).map((mm) => (
                <line key={`gx${mm}`} x1={f.x0 + mm * f.s} x2={f.x0 + mm * f.s} y1={f.y0} y2={f.y0 + ah} />
              ))}
              {gridLines(area.height).map((mm) => (
                <line key={`gy${mm}`} y1={f.y0 + mm * f.s} y2={f.y0 + mm * f.s} x1={f.x0} x2={f.x0 + aw} />
              ))}
            </g>
          )}
          {url && (
            <g clipPath={`url(#clip-${uid})`}>
              {report && bounds ? (
                <svg
                  x={bx}
                  y={by}
                  width={bw}
                  height={bh}
                  viewBox={`${bounds.x} ${bounds.y} ${bounds.width} ${bounds.height}`}
                  preserveAspectRatio="none"
                >
                  <image
                    href={url}
                    x={0}
                    y={0}
                    width={report.file.widthPx}
                    height={report.file.heightPx}
                    onError={onImageError}
                    data-testid="print-motif"
                  />
                </svg>
              ) : (
                <image
                  href={url}
                  x={bx}
                  y={by}
                  width={bw}
                  height={bh}
                  preserveAspectRatio="xMidYMin meet"
                  opacity={0.7}
                  onError={onImageError}
                  data-testid="print-motif"
                />
              )}
            </g>
          )}
          <Measure dashed>
            {(p) => <line x1={f.x0 + aw / 2} x2={f.x0 + aw / 2} y1={f.y0} y2={f.y0 + ah} {...p} />}
          </Measure>
          <Measure>{(p) => <rect x={f.x0} y={f.y0} width={aw} height={ah} {...p} />}</Measure>
          {safe && (
            <>
              <Measure dashed>
                {(p) => <rect x={sx} y={sy} width={safe.width * f.s} height={safe.height * f.s} {...p} />}
              </Measure>
              <Chip x={sx} y={sy - 22} text={pv.safeChip(String(safe.width), String(safe.height))} />
            </>
          )}
          {handle?.url && report && (
            <g data-testid="print-motif-measures">
              <Measure>{(p) => <rect x={bx} y={by} width={bw} height={bh} {...p} />}</Measure>
              <Measure>
                {(p) => (
                  <path
                    d={`M${bx} ${by - 8}H${bx + bw}M${bx} ${by - 13}V${by - 3}M${bx + bw} ${by - 13}V${by - 3}`}
                    {...p}
                  />
                )}
              </Measure>
              <Chip x={chip.x} y={chip.y} text={chipText} testId="print-motif-chip" />
            </g>
          )}
          {props.showMarks && report && bounds && (
            <g data-testid="print-marks">
              {report.findings.map((fd, i) => {
                if (!fd.region) return null;
                const r = markRect(fd.region, bounds, box, f);
                const pat = fd.ruleId === "detail.thinLines" ? "cross" : "hatch";
                return (
                  <rect
                    key={i}
                    x={r.x}
                    y={r.y}
                    width={r.width}
                    height={r.height}
                    fill={`url(#${pat}-${uid})`}
                    stroke="var(--warn-surface)"
                    strokeWidth={1}
                    data-rule={fd.ruleId}
                  />
                );
              })}
            </g>
          )}
          <Chip x={f.x0} y={f.y0 + ah + 8} text={pv.areaChip(String(area.width), String(area.height))} />
          <Rulers w={w} h={h} f={f} profile={profile} />
        </svg>
      )}
    </div>
  );
}
