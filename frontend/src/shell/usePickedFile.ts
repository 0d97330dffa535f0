// The one file a page works on: handed over before the page opened, chosen
// in the file picker (also through the open-file shortcut), or dropped on
// the window while the page is open.
import { useCallback, useEffect, useRef, useState } from "react";
import { callCommand } from "../ipc/client";
import { describeAppError, toAppError } from "../ipc/errors";
import type { FileHandleInfo } from "../ipc/types";
import { dropStore, toastStore, useDropStore } from "../stores/stores";
import { OPEN_FILE_EVENT } from "./shortcuts";

export type PickPurpose = "printcheck" | "bgremove";
export type TakenBy = "picker" | "drop";

const firstHandle = (handles: readonly FileHandleInfo[]) => handles[0] ?? null;

export function usePickedFile(
  purpose: PickPurpose,
  // Called after a file was picked or dropped (not for the hand-over at opening).
  onTaken: (file: FileHandleInfo, by: TakenBy) => void,
  // Which of several dropped files the page takes.
  choose: (handles: readonly FileHandleInfo[]) => FileHandleInfo | null = firstHandle,
) {
  const [file, setFile] = useState<FileHandleInfo | null>(() => {
    const d = dropStore.getState();
    return d.serial > 0 ? (d.handles[0] ?? null) : null;
  });
  const latest = useRef({ onTaken, choose });
  latest.current = { onTaken, choose };

  const take = useCallback((h: FileHandleInfo, by: TakenBy) => {
    setFile(h);
    latest.current.onTaken(h, by);
  }, []);

  const pickFile = useCallback(async () => {
    try {
      const picked = await callCommand<FileHandleInfo[]>("file_pick", { req: { purpose } });
      if (Array.isArray(picked) && picked[0]) take(picked[0], "picker");
    } catch (e) {
      toastStore.getState().push({ kind: "error", text: describeAppError(toAppError(e)).title });
    }
  }, [purpose, take]);

  useEffect(() => {
    const on = () => void pickFile();
    window.addEventListener(OPEN_FILE_EVENT, on);
    return () => window.removeEventListener(OPEN_FILE_EVENT, on);
  }, [pickFile]);

  // Drops while the page is open; the hand-over at opening is read above.
  const serial = useDropStore((s) => s.serial);
  const seenSerial = useRef(serial);
  useEffect(() => {
    if (serial === seenSerial.current) return;
    seenSerial.current = serial;
    const h = latest.current.choose(dropStore.getState().handles);
    if (h) take(h, "drop");
  }, [serial, take]);

  return { file, setFile, pickFile };
}
