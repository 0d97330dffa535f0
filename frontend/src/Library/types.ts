// The library records as the back end writes them.

export const LIBRARY_KINDS = [
  "image",
  "vector",
  "model3d",
  "video",
  "audio",
  "font",
  "palette",
  "document",
  "other",
] as const;
export type LibraryKind = (typeof LIBRARY_KINDS)[number];

export type MetaStatus = "draft" | "approved" | "archived";
export const META_STATUSES: readonly MetaStatus[] = ["draft", "approved", "archived"];

export const LIBRARY_SORTS = ["modifiedDesc", "nameAsc", "kind", "sizeDesc"] as const;
export type LibrarySort = (typeof LIBRARY_SORTS)[number];

export interface SidecarMeta {
  title: string;
  tags: string[];
  collection: string | null;
  author: string;
  status: MetaStatus;
  notes: string;
  colors: string[];
  printProfileId: string | null;
  garmentColorIds: string[];
  createdAt: string;
  updatedAt: string;
}

export interface LibraryConflict {
  kind: "syncConflictCopy";
  originalRelPath: string | null;
}

// The image decoders' colour modes, as the scan reads them from a picture's header.
export type ColorMode = "gray" | "grayAlpha" | "rgb" | "rgba" | "cmyk" | "indexed";

// What the scan read from a picture's header: its colour mode, or why the
// decoders read no picture from it ("empty", "notPicture", "damaged",
// "tooLarge", "unsupported").
export interface PictureFacts {
  colorMode: ColorMode | null;
  problem: string | null;
}

// Why a page cannot take a picture, as the core answers for it.
export type RoadRefusal = "cmyk" | "tooLarge" | "unsupported" | "unreadable";

export interface PictureRoads {
  print: RoadRefusal | null;
  mockup: RoadRefusal | null;
  cutout: RoadRefusal | null;
}

export interface LibraryEntry {
  id: string;
  kind: LibraryKind;
  relPath: string;
  fileName: string;
  mime: string;
  size: number;
  modifiedAt: string;
  widthPx: number | null;
  heightPx: number | null;
  projectId: string | null;
  openWith: string | null;
  meta: SidecarMeta;
  thumbnailUrl: string | null;
  conflict: LibraryConflict | null;
  sidecarMissing: boolean;
  // Pictures only; null until the scan has read the header.
  picture: PictureFacts | null;
  // Where the picture can go: each page's own answer from the core, null per
  // road it takes; null as a whole until the scan has read the header.
  roads: PictureRoads | null;
}

// The members the filter column and the sort select set.
export interface LibraryFilters {
  sort: LibrarySort;
  kinds?: LibraryKind[];
  collections?: string[];
  tags?: string[];
  modifiedAfter?: string;
  onlyConflicts?: boolean;
}

export interface LibraryQuery extends LibraryFilters {
  text?: string;
  projectId?: string;
  offset?: number;
  limit?: number;
}

export interface LibraryFacets {
  kinds: Partial<Record<LibraryKind, number>>;
  collections: Record<string, number>;
  tags: Record<string, number>;
}

export interface LibraryPage {
  entries: LibraryEntry[];
  total: number;
  offset: number;
  facets: LibraryFacets;
}

export interface Collection {
  id: string;
  name: string;
  hex: string;
}

export type SyncTool = "syncthing" | "nextcloud" | "dropbox" | "googleDrive" | "oneDrive" | "iCloud" | "unknown";

export interface LibraryStatus {
  configured: boolean;
  root: string | null;
  initialized: boolean;
  formatVersion: number | null;
  entryCount: number;
  totalBytes: number;
  projectCount: number;
  conflictCount: number;
  lastScanAt: string | null;
  syncTool: SyncTool | null;
  watching: boolean;
  collections: Collection[];
  // Set while the folder is read for the first time: the files found so far.
  firstRead?: {found: number}|null;
}

export type RootProblem = "notWritable" | "insideAppData" | "systemDirectory" | "veryLarge";

export interface LibraryCandidate {
  candidateId: string;
  path: string;
  fileCount: number;
  totalBytes: number;
  projectCount: number;
  initialized: boolean;
  syncTool: SyncTool | null;
  problems: RootProblem[];
}
