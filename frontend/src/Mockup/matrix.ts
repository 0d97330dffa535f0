// 2D affine matrices in the canvas convention: x' = a·x + c·y + e, y' = b·x + d·y + f.
export interface AffineMatrix {
  a: number;
  b: number;
  c: number;
  d: number;
  e: number;
  f: number;
}

export interface Point {
  x: number;
  y: number;
}

// Negative zero would leak into plans and comparisons as "-0".
const z = (v: number): number => (v === 0 ? 0 : v);

export const IDENTITY: AffineMatrix = { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 };

export function matrix(a: number, b: number, c: number, d: number, e: number, f: number): AffineMatrix {
  return { a: z(a), b: z(b), c: z(c), d: z(d), e: z(e), f: z(f) };
}

// m · n: n is applied first.
export function multiply(m: AffineMatrix, n: AffineMatrix): AffineMatrix {
  return matrix(
    m.a * n.a + m.c * n.b,
    m.b * n.a + m.d * n.b,
    m.a * n.c + m.c * n.d,
    m.b * n.c + m.d * n.d,
    m.a * n.e + m.c * n.f + m.e,
    m.b * n.e + m.d * n.f + m.f,
  );
}

export function translate(x: number, y: number): AffineMatrix {
  return matrix(1, 0, 0, 1, x, y);
}

export function scale(sx: number, sy: number): AffineMatrix {
  return matrix(sx, 0, 0, sy, 0, 0);
}

export function apply(m: AffineMatrix, p: Point): Point {
  return { x: z(m.a * p.x + m.c * p.y + m.e), y: z(m.b * p.x + m.d * p.y + m.f) };
}

export function determinant(m: AffineMatrix): number {
  return m.a * m.d - m.b * m.c;
}
