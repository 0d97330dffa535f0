// Errors of the mockup renderer and its plan builder: one code per cause, so the
// page can show a German text for each and tell aborts apart.
export const MOCKUP_ERROR_CODES = [
  "invalid-input",
  "invalid-quad",
  "no-variant",
  "canvas-unavailable",
  "layer-load-failed",
  "design-load-failed",
  "encode-failed",
  "worker-failed",
  "aborted",
  "disposed",
] as const;

export type MockupErrorCode = (typeof MOCKUP_ERROR_CODES)[number];

export class MockupEngineError extends Error {
  readonly code: MockupErrorCode;

  constructor(code: MockupErrorCode, message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "MockupEngineError";
    this.code = code;
  }
}

export const ABORT_MESSAGE = "Render request was aborted";
export const DISPOSED_MESSAGE = "Renderer was disposed";

export function abortedError(): MockupEngineError {
  return new MockupEngineError("aborted", ABORT_MESSAGE);
}

export function isMockupErrorCode(value: unknown): value is MockupErrorCode {
  return typeof value === "string" && (MOCKUP_ERROR_CODES as readonly string[]).includes(value);
}

export function isAbortError(err: unknown): boolean {
  if (err instanceof MockupEngineError) return err.code === "aborted";
  return typeof err === "object" && err !== null && (err as { name?: unknown }).name === "AbortError";
}

// Engine errors pass unchanged, aborts become a fresh aborted error, anything
// else is wrapped with the fallback code and keeps the original as cause.
export function wrapMockupError(err: unknown, fallback: MockupErrorCode): MockupEngineError {
  if (err instanceof MockupEngineError) return err;
  if (isAbortError(err)) return abortedError();
  const message = err instanceof Error ? err.message : String(err);
  return new MockupEngineError(fallback, message, { cause: err });
}

export function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw abortedError();
}
