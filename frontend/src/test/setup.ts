import { afterEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";

// The suite runs beside the C++ and end-to-end tests; on a busy machine a
// page can take longer than a second to show what a test waits for.
configure({ asyncUtilTimeout: 10_000 });

afterEach(() => {
  cleanup();
  delete (window as { __veltro?: unknown }).__veltro;
  delete (window as { __VELTRO_IPC_ERRORS__?: unknown }).__VELTRO_IPC_ERRORS__;
});
