// Files a document refers to belong to the document's project: one named in
// another project is brought over the way a pick brings a file in.
import { callCommand } from "../ipc/client";
import type { FileHandleInfo } from "../ipc/types";

export interface AddedAsset {
  relPath: string;
  handle: FileHandleInfo | null;
}

// Copies `handleId`'s file into the project's "Motive" (or finds it there).
export function addToProject(projectId: string, handleId: string): Promise<AddedAsset> {
  return callCommand<AddedAsset>("project_add_asset", { req: { projectId, handleId, folder: "Motive" } });
}

// The file at `relPath` of project `from`, copied into project `to`.
export async function copyIntoProject(from: string, relPath: string, to: string): Promise<AddedAsset> {
  const source = await callCommand<FileHandleInfo>("project_file_handle", { req: { projectId: from, relPath } });
  return addToProject(to, source.id);
}
