// Type declarations for quorin-project-detector.
//
// Every class is made by the addon itself: constructors are private (`new` throws at run time),
// and each class has a private member so that a look-alike plain object does not type-check;
// instances come from the static `create`, `findAll` and `from` methods and from getters. All
// calls are synchronous and read the file system afresh; missing or malformed files give `null`,
// empty arrays or skipped entries. Binding failures (a wrong `this` or argument) throw an `Error`
// whose `code` is a Node-API status name such as "StringExpected" or "InvalidArg". The one
// exception is `new` on any class: that `Error` ("Class contains no `constructor`, can not new
// it!") has no `code`.
//
// Load it with `require('quorin-project-detector')`, `import { Uri } from 'quorin-project-detector'`
// or `import * as qpd from 'quorin-project-detector'`: all give the same classes.

/**
 * A parsed document as plain JavaScript: object keys come in ascending byte order; integers from
 * 2^63 up arrive as strings of their decimal digits; `Infinity` and `NaN` in JSON5 arrive as `null`.
 */
export type JsonValue = null | boolean | number | string | JsonValue[] | JsonObject;
export interface JsonObject {
  [key: string]: JsonValue;
}

/** The eight qualifier kinds; each value is the string of its own key. */
export declare const QualifierType: {
  readonly MCC: 'MCC';
  readonly MNC: 'MNC';
  readonly RegionCode: 'RegionCode';
  readonly Orientation: 'Orientation';
  readonly ScreenDensity: 'ScreenDensity';
  readonly ColorMode: 'ColorMode';
  readonly LanguageCode: 'LanguageCode';
  readonly DeviceType: 'DeviceType';
};
export type QualifierType = (typeof QualifierType)[keyof typeof QualifierType];

/** One qualifier as `QualifierUtils.analyzeQualifier` reports it. */
export interface AnalyzedQualifier {
  qualifierType: QualifierType;
  /** The piece of the name as written ("DARK" stays "DARK", "mcc460" keeps its prefix). */
  qualifierValue: string;
}

/** One qualifier as `ResourceDirectory.getQualifiers` reports it (note the snake_case keys). */
export interface DirectoryQualifier {
  qualifier_type: QualifierType;
  qualifier_value: string;
}

/** The directory names that are resource directories without being qualifiers. */
export type SpecialDirectoryName = 'base' | 'rawfile' | 'resfile';

/** An immutable absolute URL together with the local file-system path it denotes. */
export declare class Uri {
  private readonly __kind: 'Uri';
  private constructor();
  /** From an absolute path (percent-encoded, nothing resolved) or absolute URL text; anything else gives "file:///". */
  static file(pathOrUrl: string): Uri;
  /** From absolute URL text (WHATWG parsing); text that does not parse gives "file:///". */
  static parse(url: string): Uri;
  /** The parent folder, always as a file URL; the parent of "/" (or of a non-local URL) is "file:///". */
  static dirname(uri: Uri): Uri;
  /** The last segment of the serialised (percent-encoded) URL path; "" for an opaque path or a trailing "/". */
  static basename(uri: Uri): string;
  /** The scheme without the colon, in lower case. */
  get scheme(): string;
  get username(): string;
  get password(): string;
  /** A domain, dotted IPv4, or "[...]" IPv6; "" when there is no host. */
  get host(): string;
  /** The port, or 0 when there is none (including the scheme's default). */
  get port(): number;
  /** The serialised path (percent-encoded), or an opaque path as written. */
  get path(): string;
  /** The query without "?"; "" when absent. */
  get query(): string;
  /** The fragment without "#"; "" when absent. */
  get fragment(): string;
  /** The local file-system path; "" when the URL denotes no local file. */
  get fsPath(): string;
  /** True for equal file-system paths (component by component) or identical serialisations. */
  isEqual(other: Uri): boolean;
  /** The full serialisation, also used by string conversion. */
  toString(): string;
}

/** The root of the object graph: a workspace folder. */
export declare class ProjectDetector {
  private readonly __kind: 'ProjectDetector';
  private constructor();
  /** `workspaceFolder` is URI text such as "file:///home/me/ws" (a plain path gives "file:///"). */
  static create(workspaceFolder: string): ProjectDetector;
  getWorkspaceFolder(): Uri;
}

/** A folder whose build-profile.json5 has an "app" object and a "modules" array. */
export declare class Project {
  private readonly __kind: 'Project';
  private constructor();
  /** `location` is an absolute folder path or file URI text; `null` when it holds no project profile. */
  static create(projectDetector: ProjectDetector, location: string): Project | null;
  /** Every project below the detector's workspace folder, in walk order. */
  static findAll(projectDetector: ProjectDetector): Project[];
  /** Reads the build profile again; keeps the old one when the file is missing or unacceptable. */
  static reload(project: Project): void;
  getBuildProfileContent(): string;
  getBuildProfileUri(): Uri;
  getParsedBuildProfile(): JsonObject;
  /** The very detector the project was made from. */
  getProjectDetector(): ProjectDetector;
  getUri(): Uri;
}

/** A folder listed by a project's "modules" whose build-profile.json5 has a "targets" array. */
export declare class Module {
  private readonly __kind: 'Module';
  private constructor();
  /** `location` is an absolute folder path or file URI text; `null` when it holds no module profile. */
  static create(project: Project, location: string): Module | null;
  static findAll(project: Project): Module[];
  /** Reads the build profile again; keeps the old one when the file is missing or unacceptable. */
  static reload(module: Module): void;
  getBuildProfileContent(): string;
  getBuildProfileUri(): Uri;
  /** The root "name" of the module's own profile, "" when it has none. */
  getModuleName(): string;
  getParsedBuildProfile(): JsonObject;
  /** The very project the module was made from. */
  getProject(): Project;
  getUri(): Uri;
}

/** One element of a module's "targets". */
export declare class Product {
  private readonly __kind: 'Product';
  private constructor();
  static findAll(module: Module): Product[];
  /** The first "targets" element with this product's name, as it is now in the module; `null` when gone. */
  getCurrentTargetConfig(): JsonValue;
  /** The very module the product was made from. */
  getModule(): Module;
  getName(): string;
  /** "resource"/"directories" of the target, else src/<name>/resources ("default" gives "main"). */
  getResourceDirectories(): Uri[];
  /** "source"/"sourceRoots" of the target, else src/<name> ("default" gives "main"). */
  getSourceDirectories(): Uri[];
}

/** A resource root of a product. */
export declare class Resource {
  private readonly __kind: 'Resource';
  private constructor();
  /** `null` when the location is not an existing directory. */
  static create(product: Product, location: string): Resource | null;
  static findAll(product: Product): Resource[];
  /** The very product the resource was made from. */
  getProduct(): Product;
  getUri(): Uri;
}

/** A qualifier directory of a resource root: "base", "rawfile", "resfile" or a qualifier name. */
export declare class ResourceDirectory {
  private readonly __kind: 'ResourceDirectory';
  private constructor();
  /** `null` when the location is not a directory or its name is no resource directory name. */
  static create(resource: Resource, location: string): ResourceDirectory | null;
  static findAll(resource: Resource): ResourceDirectory[];
  /** The special name itself, or the qualifiers of the name (empty when it has none). */
  getQualifiers(): SpecialDirectoryName | DirectoryQualifier[];
  /** The very resource the directory was made from. */
  getResource(): Resource;
  getUri(): Uri;
}

/** The "element" folder of a resource directory. */
export declare class ElementDirectory {
  private readonly __kind: 'ElementDirectory';
  private constructor();
  /** `null` when the resource directory has no "element" folder. */
  static from(resourceDirectory: ResourceDirectory): ElementDirectory | null;
  /** The very resource directory the element directory was made from. */
  getResourceDirectory(): ResourceDirectory;
  getUri(): Uri;
}

/** A ".json" file of an element directory, with its text as read. */
export declare class ElementJsonFile {
  private readonly __kind: 'ElementJsonFile';
  private constructor();
  /** `null` when the location does not end in ".json" or is not a regular file. */
  static create(elementDirectory: ElementDirectory, location: string): ElementJsonFile | null;
  static findAll(elementDirectory: ElementDirectory): ElementJsonFile[];
  /** Reads the file again; a file that can no longer be read leaves the empty text. */
  static reload(file: ElementJsonFile): void;
  /** The text as last read ("" when reading failed, or the file is larger than 64 MiB). */
  getContent(): string;
  /** The very element directory the file was made from. */
  getElementDirectory(): ElementDirectory;
  getUri(): Uri;
  /** The text read as JSON5. */
  parse(): JsonValue;
}

/**
 * One entry of an element file: a string "name" and a string "value" in an array under an element
 * type. Texts are source text (escapes as written); positions count Unicode code points from the
 * start of the file's content, so an emoji counts 1 (unlike a JavaScript string index).
 */
export declare class ElementJsonFileReference {
  private readonly __kind: 'ElementJsonFileReference';
  private constructor();
  static findAll(elementJsonFile: ElementJsonFile): ElementJsonFileReference[];
  /** The very file the reference was found in. */
  getElementJsonFile(): ElementJsonFile;
  /** The element type without quotes, e.g. "string". */
  getElementType(): string;
  /** The element type's key literal with its quotes. */
  getFullElementType(): string;
  /** Code-point position just after the name literal's closing quote. */
  getNameEnd(): number;
  /** The name literal with its quotes. */
  getNameFullText(): string;
  /** Code-point position of the name literal's opening quote. */
  getNameStart(): number;
  /** The name without quotes. */
  getNameText(): string;
  /** Code-point position just after the value literal's closing quote. */
  getValueEnd(): number;
  /** The value literal with its quotes. */
  getValueFullText(): string;
  /** Code-point position of the value literal's opening quote. */
  getValueStart(): number;
  /** The value without quotes. */
  getValueText(): string;
  /** The resource-file form, e.g. "$string:app_name". */
  toJsonFormat(): string;
  /** The code form, e.g. "app.string.app_name". */
  toVexFormat(): string;
}

/** Qualifier predicates and the analysis of qualifier directory names (static methods only). */
export declare class QualifierUtils {
  private readonly __kind: 'QualifierUtils';
  private constructor();
  /** The qualifiers of a directory name in the order written; empty when the name does not fit. */
  static analyzeQualifier(name: string): AnalyzedQualifier[];
  static isColorMode(text: string): boolean;
  static isDeviceType(text: string): boolean;
  static isLanguageCode(text: string): boolean;
  /** Numbers are read as unsigned 32-bit integers. */
  static isMcc(countryCode: number): boolean;
  static isMccCode(text: string): boolean;
  /** Note the order: network code first. */
  static isMnc(networkCode: number, countryCode: number): boolean;
  static isMncCode(text: string, countryCode: number): boolean;
  static isOrientation(text: string): boolean;
  static isRegionCode(text: string): boolean;
  static isScreenDensity(text: string): boolean;
}
