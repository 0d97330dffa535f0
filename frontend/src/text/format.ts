// German number, size and time formatting. Everything here is pure and takes an
// optional time zone so that tests do not depend on the machine's zone.

export type TimeValue = string | number | Date;

export const NONE = "—";

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

export function roundTo(value: number, digits = 0): number {
  const f = 10 ** digits;
  return Math.round(value * f) / f;
}

function groupThousands(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
}

export function formatInteger(value: number): string {
  if (!Number.isFinite(value)) return NONE;
  const n = Math.round(value);
  const sign = n < 0 ? "-" : "";
  return sign + groupThousands(String(Math.abs(n)));
}

// A count with its noun: the singular for exactly one, the plural otherwise
// (zero included). German plurals are irregular, so the caller names both forms.
export function formatCount(n: number, one: string, many: string): string {
  return `${formatInteger(n)} ${n === 1 ? one : many}`;
}

export function formatDecimal(value: number, digits = 0): string {
  if (!Number.isFinite(value)) return NONE;
  let text = value.toFixed(digits);
  // -0,0 reads as a fault; a value that rounds to zero has no sign.
  if (/^-0(\.0*)?$/.test(text)) text = text.slice(1);
  return text.replace(".", ",");
}

export function formatPixels(width: number, height: number): string {
  return `${Math.round(width)} × ${Math.round(height)} px`;
}

export function formatPercent(fraction: number, digits = 1): string {
  return `${formatDecimal(fraction * 100, digits)} %`;
}

// One decimal below 100, none from 100 upward, and a trailing ",0" dropped.
function sizeNumber(value: number): string {
  const text = value >= 100 ? formatDecimal(value, 0) : formatDecimal(value, 1);
  return text.endsWith(",0") ? text.slice(0, -2) : text;
}

const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return NONE;
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${Math.round(value)} B`;
  return `${sizeNumber(value)} ${UNITS[unit]}`;
}

export function formatMegabytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return NONE;
  return sizeNumber(bytes / 1048576);
}

export function formatRate(bytesPerSecond: number): string {
  return `${formatBytes(bytesPerSecond)}/s`;
}

function toDate(time: TimeValue): Date {
  return time instanceof Date ? time : new Date(time);
}

interface DayParts {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
}

const partFormats = new Map<string, Intl.DateTimeFormat>();

function partsIn(time: TimeValue, timeZone?: string): DayParts | null {
  const date = toDate(time);
  if (Number.isNaN(date.getTime())) return null;
  const key = timeZone ?? "";
  let fmt = partFormats.get(key);
  if (!fmt) {
    fmt = new Intl.DateTimeFormat("en-US", {
      timeZone,
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
      hourCycle: "h23",
    });
    partFormats.set(key, fmt);
  }
  const out: Record<string, number> = {};
  for (const p of fmt.formatToParts(date)) {
    if (p.type !== "literal") out[p.type] = Number(p.value);
  }
  return {
    year: out.year ?? 0,
    month: out.month ?? 0,
    day: out.day ?? 0,
    hour: (out.hour ?? 0) % 24,
    minute: out.minute ?? 0,
  };
}

const two = (n: number) => String(n).padStart(2, "0");

export function formatDate(time: TimeValue, timeZone?: string): string {
  const p = partsIn(time, timeZone);
  if (!p) return NONE;
  return `${two(p.day)}.${two(p.month)}.${String(p.year).padStart(4, "0")}`;
}

export function formatTime(time: TimeValue, timeZone?: string): string {
  const p = partsIn(time, timeZone);
  if (!p) return NONE;
  return `${two(p.hour)}:${two(p.minute)}`;
}

export function formatDateTime(time: TimeValue, timeZone?: string): string {
  const p = partsIn(time, timeZone);
  if (!p) return NONE;
  return `${formatDate(time, timeZone)} ${formatTime(time, timeZone)}`;
}

export function formatRelativeDay(time: TimeValue, now: TimeValue, timeZone?: string): string {
  const a = partsIn(time, timeZone);
  const b = partsIn(now, timeZone);
  if (!a || !b) return NONE;
  const days = Math.round(
    (Date.UTC(b.year, b.month - 1, b.day) - Date.UTC(a.year, a.month - 1, a.day)) / 86400000,
  );
  if (days === 0) return `heute ${formatTime(time, timeZone)}`;
  if (days === 1) return "gestern";
  return formatDate(time, timeZone);
}

export function shortHash(hex: string): string {
  const groups: string[] = [];
  for (let i = 0; i < hex.length; i += 4) groups.push(hex.slice(i, i + 4));
  if (groups.length <= 4) return groups.join(" ");
  return `${groups.slice(0, 2).join(" ")} … ${groups.slice(-2).join(" ")}`;
}

export function ellipsizeMiddle(text: string, max: number): string {
  const chars = Array.from(text);
  if (chars.length <= max) return text;
  const keep = Math.max(0, max - 1);
  const tail = Math.ceil(0.45 * keep);
  const head = keep - tail;
  return chars.slice(0, head).join("") + "…" + (tail > 0 ? chars.slice(chars.length - tail).join("") : "");
}

export function ellipsizePath(path: string, max: number): string {
  if (Array.from(path).length <= max) return path;
  const sep = path.includes("\\") ? "\\" : "/";
  const parts = path.split(sep);
  if (parts.length <= 3) return ellipsizeMiddle(path, max);
  const short = [parts[0], "…", ...parts.slice(-2)].join(sep);
  return Array.from(short).length > max ? ellipsizeMiddle(short, max) : short;
}

// A path as its folder part (up to and with the last separator) and the file's name.
export function splitFileName(path: string): { folder: string; name: string } {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return { folder: path.slice(0, at + 1), name: path.slice(at + 1) };
}

// A reason ends as a sentence, so a line after it reads as its own.
export function asSentence(text: string): string {
  const trimmed = text.trim();
  return /[.!?…]$/.test(trimmed) ? trimmed : `${trimmed}.`;
}
