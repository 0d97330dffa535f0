// The brand kit's social templates and the user's social document, as the
// back end sends them, and what the layout makes of them.

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type SocialFormat = "post" | "postTall" | "story" | "reelCover";

export interface GradientStop {
  at: number;
  color: string;
}

export type Fill =
  | { type: "solid"; color: string }
  | { type: "linearGradient"; angleDeg: number; stops: GradientStop[] }
  | { type: "image"; url: string; fit: "cover" | "contain" };

export type TextAlign = "left" | "center" | "right";
export type TextValign = "top" | "middle" | "bottom";

export interface ImageLayer {
  type: "image";
  id: string;
  slot: string;
  rect: Rect;
  fit: "cover" | "contain";
  radiusPx: number;
  required: boolean;
}

export interface TextLayer {
  type: "text";
  id: string;
  slot: string;
  rect: Rect;
  fontFamily: string;
  fontWeight: number;
  sizePx: number;
  minSizePx: number;
  lineHeight: number;
  letterSpacingEm: number;
  color: string;
  align: TextAlign;
  valign: TextValign;
  transform: "none" | "uppercase";
  maxLines: number;
  defaultText: string;
}

export interface ShapeLayer {
  type: "shape";
  id: string;
  rect: Rect;
  fill: Fill;
  radiusPx: number;
  opacity: number;
}

export interface LogoLayer {
  type: "logo";
  id: string;
  rect: Rect;
  variant: "light" | "dark";
}

export interface GrainLayer {
  type: "grain";
  id: string;
  opacity: number;
  seed: number;
}

export interface ScanlinesLayer {
  type: "scanlines";
  id: string;
  opacity: number;
  spacingPx: number;
}

export type SocialLayer = ImageLayer | TextLayer | ShapeLayer | LogoLayer | GrainLayer | ScanlinesLayer;

export interface SocialTemplate {
  id: string;
  title: string;
  format: SocialFormat;
  size: Size;
  background: Fill;
  layers: SocialLayer[];
  safeZones: Rect[];
  gridCrop: Rect | null;
  previewUrl?: string | null;
}

export interface SocialImageRef {
  relPath: string;
  focal: Point;
}

export interface SocialDocument {
  templateId: string;
  format: SocialFormat;
  texts: Record<string, string>;
  images: Record<string, SocialImageRef | null>;
  colorOverrides: Record<string, string>;
  exportFormat: "png" | "jpeg";
}

export interface FontSpec {
  family: string;
  weight: number;
  letterSpacingEm: number;
}

export type Measure = (text: string, sizePx: number) => number;

export interface LayoutEnv {
  measureFor(font: FontSpec): Measure;
  assetUrl(relPath: string): string;
  logoUrl(variant: "light" | "dark"): string | null;
  imageSize(url: string): Size | null;
  // A picture that did not load (or whose file the project no longer has).
  imageFailed?: (url: string) => boolean;
  isFontAvailable?: (family: string, weight: number) => boolean;
}

export interface ImageCrop {
  src: Rect;
  dst: Rect;
  scale: number;
}

export type PlacedFill =
  | { type: "solid"; color: string }
  | { type: "linearGradient"; angleDeg: number; stops: GradientStop[] }
  | { type: "image"; url: string; fit: "cover" | "contain"; crop: ImageCrop | null };

export interface PlacedLine {
  text: string;
  x: number;
  y: number;
  width: number;
}

export type PlacedLayer =
  | {
      type: "image";
      id: string;
      slot: string;
      rect: Rect;
      fit: "cover" | "contain";
      radiusPx: number;
      url: string | null;
      crop: ImageCrop | null;
    }
  | {
      type: "text";
      id: string;
      slot: string;
      rect: Rect;
      fontFamily: string;
      fontWeight: number;
      fontSizePx: number;
      letterSpacingEm: number;
      color: string;
      align: TextAlign;
      valign: TextValign;
      lineHeightPx: number;
      lines: PlacedLine[];
      bounds: Rect | null;
      truncated: boolean;
      overflowsHeight: boolean;
    }
  | { type: "shape"; id: string; rect: Rect; fill: PlacedFill; radiusPx: number; opacity: number }
  | { type: "logo"; id: string; rect: Rect; variant: "light" | "dark"; url: string | null }
  | GrainLayer
  | ScanlinesLayer;

export type ZoneSide = "top" | "bottom" | "left" | "right";

export type SocialWarning =
  | { kind: "missingRequiredImage"; slot: string }
  | { kind: "lowResImage"; layerId: string; widthPx: number; neededPx: number }
  | { kind: "imageInZone"; layerId: string; side: ZoneSide; overlapPx: number }
  | { kind: "fontMissing"; family: string }
  | { kind: "textTruncated"; layerId: string }
  | { kind: "smallText"; layerId: string; sizePx: number; minPx: number }
  | { kind: "lowContrast"; layerId: string; ratio: number }
  | { kind: "textInZone"; layerId: string; side: ZoneSide; overlapPx: number };

export interface SocialLayout {
  size: Size;
  background: PlacedFill;
  layers: PlacedLayer[];
  warnings: SocialWarning[];
}
