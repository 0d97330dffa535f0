import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";

afterEach(() => {
  cleanup();
  delete (window as { __veltro?: unknown }).__veltro;
  delete (window as { __VELTRO_IPC_ERRORS__?: unknown }).__VELTRO_IPC_ERRORS__;
});
