// Type declarations for quorin-project-detector/workspace: an index of a whole workspace,
// built off the JavaScript thread, answering lookups from memory.
//
// Every path is an absolute file-system path. Texts are the source texts of the element files
// (escapes as written, quotes removed). Positions come in every unit an editor may use.

import type { QualifierType } from './index';

/** What the index is doing; reported through `OpenOptions.onProgress`, at most a few times a second. */
/** What a refresh read again: the paths given, or without them the known paths found changed. */
export interface RefreshResult {
  changed: string[];
}

export interface Progress {
  phase: 'walk' | 'profiles' | 'elements' | 'done';
  /** Files handled so far in this phase (entries walked, profiles read, element files scanned). */
  filesDone: number;
  /** Files known so far in this phase (equal to filesDone during the walk, whose end is unknown). */
  filesTotal: number;
}

export interface OpenOptions {
  /** Threads that read and scan; default: the available cores, at most 8. 1 is allowed. */
  threads?: number;
  /** Aborting rejects the promise with an `AbortError` (`name === 'AbortError'`); no thread keeps working. */
  signal?: AbortSignal;
  onProgress?: (progress: Progress) => void;
}

/**
 * Indexes `folder`, an absolute path or `file:` URL text. A relative path, another scheme, a
 * missing folder or a file rejects: a `TypeError` (code 'ERR_INVALID_ARG_TYPE' or
 * 'ERR_INVALID_ARG_VALUE') for text that is no absolute path or file URL, an `Error` with the
 * code 'ENOENT' or 'ENOTDIR' for a folder that is not there.
 */
export function openWorkspace(folder: string, options?: OpenOptions): Promise<Workspace>;

/** A place in a file. `line` is zero-based; "\n", "\r\n" and "\r" each end a line. Columns are zero-based. */
export interface EditorPosition {
  line: number;
  /** Column in UTF-16 code units (what LSP and VS Code use by default). */
  utf16: number;
  /** Column in bytes of UTF-8. */
  utf8: number;
  /** Column in Unicode code points. */
  utf32: number;
}

/** A literal in a file, quotes included, in editor positions and as offsets from the start of the file. */
export interface Span {
  start: EditorPosition;
  end: EditorPosition;
  /** Code-point offsets, as `ElementJsonFileReference.getNameStart()` and friends report them. */
  codePointStart: number;
  codePointEnd: number;
  byteStart: number;
  byteEnd: number;
}

/** One qualifier of a qualifier directory name, as `ResourceDirectory.getQualifiers` reports it. */
export interface Qualifier {
  qualifier_type: QualifierType;
  qualifier_value: string;
}

/** One element entry (what an `ElementJsonFileReference` describes). Frozen: the same object may come back from later calls. */
export interface Entry {
  /** The element JSON file. */
  file: string;
  /** The qualifier directory (the folder holding `element/`). */
  directory: string;
  /** Its name: 'base', 'zh_CN', 'dark', ... */
  qualifierDirectory: string;
  /** Empty for 'base', 'rawfile' and 'resfile'. Frozen, and shared by the entries of one directory. */
  qualifiers: Qualifier[];
  /** The resource root. */
  resource: string;
  /** The element type without quotes, e.g. 'string'. */
  elementType: string;
  /** The name without quotes. */
  name: string;
  /** The value without quotes, escapes as written. */
  value: string;
  /** 'app.string.app_name' */
  vexFormat: string;
  /** '$string:app_name' */
  jsonFormat: string;
  /** The name literal, quotes included. */
  nameSpan: Span;
  /** The value literal, quotes included. */
  valueSpan: Span;
}

/** A completion. Of kind 'name': frozen, and the same object may come back from later calls. */
export interface Completion {
  /** The element type (kind 'type') or the name (kind 'name'). */
  label: string;
  kind: 'type' | 'name';
  /** What the completed text becomes, in the form of the prefix: 'app.string.' or 'app.string.app_name', '$string:' or '$string:app_name'. */
  reference: string;
  /** kind 'name': the value in the 'base' qualifier directory, when there is one. */
  detail?: string;
  /** kind 'name': the value in each qualifier directory that defines the name, in tree order. Frozen: the same array may come back from later calls. */
  values?: readonly { readonly qualifierDirectory: string; readonly value: string }[];
}

/** A name defined in a resource root's 'base' directory and missing from one of its qualifier directories. */
export interface MissingReport {
  resource: string;
  /** Name of the qualifier directory that lacks the name. */
  qualifierDirectory: string;
  /** The qualifier directory that lacks the name. */
  directory: string;
  /** 'app.string.app_name' */
  reference: string;
  /** The definition in 'base'. */
  base: Entry;
  /** An element file of that qualifier directory defining the same element type, if any (where the name would go). */
  file?: string;
}

/** A name defined more than once in one qualifier directory. */
export interface DuplicateReport {
  resource: string;
  qualifierDirectory: string;
  directory: string;
  reference: string;
  /** Every definition, in file order (at least two). */
  definitions: Entry[];
  /** definitions[0] */
  first: Entry;
  /** definitions[1] */
  second: Entry;
}

export interface ModuleInfo {
  /** The project folder. */
  project: string;
  /** The module folder; null when the path lies in a project but in none of its modules. */
  module: string | null;
  moduleName: string | null;
  /** Names of the module's products. */
  products: string[];
  /** The resource roots of those products (each once). */
  resources: string[];
}

export interface TreeFile {
  path: string;
  entryCount: number;
  /** Only with `tree({ entries: true })`. */
  entries?: Entry[];
}
export interface TreeDirectory {
  name: string;
  path: string;
  special: 'base' | 'rawfile' | 'resfile' | null;
  qualifiers: Qualifier[];
  /** The 'element' folder, null when there is none. */
  elementDirectory: string | null;
  files: TreeFile[];
}
export interface TreeResource {
  path: string;
  /** False for a product's default root that does not exist. */
  exists: boolean;
  directories: TreeDirectory[];
}
export interface TreeProduct {
  name: string;
  resources: TreeResource[];
}
export interface TreeModule {
  name: string;
  path: string;
  products: TreeProduct[];
}
export interface TreeProject {
  path: string;
  modules: TreeModule[];
}
/** Projects → modules → products → resource roots → qualifier directories → element files, in the order the classes find them. */
export interface WorkspaceTree {
  workspace: string;
  projects: TreeProject[];
}

export interface Counts {
  projects: number;
  modules: number;
  products: number;
  /** Distinct resource roots. */
  resources: number;
  directories: number;
  elementFiles: number;
  entries: number;
  textFiles: number;
}

export declare class Workspace {
  private constructor();
  /** The workspace folder, an absolute path. */
  readonly folder: string;
  /** Every definition of 'app.string.x' or '$string:x', in tree order; [] for anything else. With `resources`, only those in the listed resource root folders (as `resourcesFor()` gives them). */
  lookup(reference: string, options?: { resources?: Iterable<string> }): Entry[];
  /** Completions of 'app.', 'app.str', 'app.string.', 'app.string.ap', '$', '$string:', '$string:ap'; at most `limit` (default 100). Names come in UTF-8 byte order, as plain objects (JSON, spread and structuredClone keep `values`). */
  complete(prefix: string, limit?: number, options?: {
    /** false: names without `detail` and `values` (which read every definition of each name), for a caller that reads the definitions it needs itself. Default true. */
    values?: boolean;
  }): Completion[];
  /** The element types the workspace defines, sorted. */
  elementTypes(): string[];
  /** Every entry, or those of one element file, in tree order. */
  entries(file?: string): Entry[];
  /** Every element file, in tree order. */
  elementFiles(): string[];
  /** What `quorin-detect missing` reports: names of 'base' missing from the other qualifier directories. */
  missing(options?: { strict?: boolean }): MissingReport[];
  /** What `quorin-detect missing` reports as defined twice. */
  duplicates(): DuplicateReport[];
  /** `missing()` and `duplicates()` of one resource root (its path as `tree()` gives it); both empty for any other folder. */
  gapsOf(resourceRoot: string, options?: { strict?: boolean }): { missing: MissingReport[]; duplicates: DuplicateReport[] };
  /** The project, module and products a file or folder belongs to (the innermost project and module); null outside every project. */
  moduleOf(path: string): ModuleInfo | null;
  /** The resource roots a document can use: those of its module, or all of them when it lies outside every module. */
  resourcesFor(path: string): string[];
  /** Files of the walk that are neither element files nor build profiles, optionally only those whose name ends with one of `extensions` ('.ets', '.ts', ...). */
  textFiles(extensions?: string[]): string[];
  /** The paths of `textFiles()` as UTF-8, each followed by a NUL byte, without a string made per path (a Buffer over an ArrayBuffer of its own, transferable to a worker). */
  textFileBytes(): Uint8Array;
  counts(): Counts;
  /** Plain, JSON-serialisable data. */
  tree(options?: { entries?: boolean }): WorkspaceTree;
  toJSON(): WorkspaceTree;
  /**
   * Brings the index up to date: with `paths` (what a file watcher reports: changed, created or
   * removed files and folders) only what they touch is read again; without, the identity (device,
   * inode, size, modification time) of every known element file, every build profile and every
   * folder the walk entered is checked and only what changed is read again (a folder that changed
   * is listed to see what was made or removed there). A text file made or removed changes only
   * `textFiles()`. A change of shape (a build profile, a folder made or removed) walks again but
   * reads again only the element files whose identity changed or that lie in the paths given.
   * The result equals a fresh `openWorkspace` of the same tree. Overlays of `scanText` on
   * refreshed files are dropped.
   */
  refresh(paths?: string[]): Promise<RefreshResult>;
  /** Scans an editor buffer of a known element file in place of the file on disk until that file is refreshed; `null` drops the buffer. False (and nothing changes) for a path that is no element file of the index. */
  scanText(file: string, text: string | null): boolean;
  /** Stops any work and frees the index; later calls throw an Error with code 'ERR_WORKSPACE_CLOSED'. */
  close(): void;
}
