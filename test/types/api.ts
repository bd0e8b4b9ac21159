// Uses the whole public API through the package's own declarations; compiled with
// `tsc --noEmit --strict` by test/types.test.js and never run. Lines marked @ts-expect-error
// must stay errors: they are what the declarations are there to refuse.
import {
  AnalyzedQualifier, DirectoryQualifier, ElementDirectory, ElementJsonFile, ElementJsonFileReference,
  JsonObject, JsonValue, Module, Product, Project, ProjectDetector, QualifierType, QualifierUtils,
  Resource, ResourceDirectory, SpecialDirectoryName, Uri,
} from '../..';

function expectType<T>(value: T): T {
  return value;
}

// Uri
const uri: Uri = Uri.file('/a b/c');
expectType<Uri>(Uri.parse('file:///x'));
expectType<Uri>(Uri.dirname(uri));
expectType<string>(Uri.basename(uri));
expectType<string>(uri.scheme);
expectType<string>(uri.username);
expectType<string>(uri.password);
expectType<string>(uri.host);
expectType<number>(uri.port);
expectType<string>(uri.path);
expectType<string>(uri.query);
expectType<string>(uri.fragment);
expectType<string>(uri.fsPath);
expectType<boolean>(uri.isEqual(Uri.file('/a b/c/')));
expectType<string>(uri.toString());
expectType<string>(`${uri}`);
// @ts-expect-error accessors are read-only
uri.fsPath = '/elsewhere';
// @ts-expect-error no public constructor
new Uri();

// The object graph, from the detector down to one entry.
const detector: ProjectDetector = ProjectDetector.create(uri.toString());
expectType<Uri>(detector.getWorkspaceFolder());
// @ts-expect-error no public constructor
new ProjectDetector();

const maybeProject: Project | null = Project.create(detector, '/ws/app');
for (const project of Project.findAll(detector)) {
  expectType<void>(Project.reload(project));
  expectType<string>(project.getBuildProfileContent());
  expectType<Uri>(project.getBuildProfileUri());
  const profile: JsonObject = project.getParsedBuildProfile();
  const modules: JsonValue | undefined = profile['modules'];
  expectType<ProjectDetector>(project.getProjectDetector());
  expectType<Uri>(project.getUri());

  const maybeModule: Module | null = Module.create(project, project.getUri().fsPath + '/entry');
  for (const module of Module.findAll(project)) {
    expectType<void>(Module.reload(module));
    expectType<string>(module.getBuildProfileContent());
    expectType<Uri>(module.getBuildProfileUri());
    expectType<string>(module.getModuleName());
    expectType<JsonObject>(module.getParsedBuildProfile());
    expectType<Project>(module.getProject());
    expectType<Uri>(module.getUri());

    for (const product of Product.findAll(module)) {
      const target: JsonValue = product.getCurrentTargetConfig();
      if (target !== null && typeof target === 'object' && !Array.isArray(target)) {
        expectType<JsonValue | undefined>(target['name']);
      }
      expectType<Module>(product.getModule());
      expectType<string>(product.getName());
      expectType<Uri[]>(product.getResourceDirectories());
      expectType<Uri[]>(product.getSourceDirectories());

      const maybeResource: Resource | null = Resource.create(product, '/ws/app/entry/src/main/resources');
      for (const resource of Resource.findAll(product)) {
        expectType<Product>(resource.getProduct());
        expectType<Uri>(resource.getUri());

        const maybeDirectory: ResourceDirectory | null = ResourceDirectory.create(resource, '/ws/base');
        for (const directory of ResourceDirectory.findAll(resource)) {
          const qualifiers: SpecialDirectoryName | DirectoryQualifier[] = directory.getQualifiers();
          if (typeof qualifiers === 'string') {
            const special: 'base' | 'rawfile' | 'resfile' = qualifiers;
          } else {
            for (const q of qualifiers) {
              expectType<QualifierType>(q.qualifier_type);
              expectType<string>(q.qualifier_value);
            }
          }
          expectType<Resource>(directory.getResource());
          expectType<Uri>(directory.getUri());

          const elements: ElementDirectory | null = ElementDirectory.from(directory);
          if (elements === null) continue;
          // @ts-expect-error `from` can return null
          ElementDirectory.from(directory).getUri();
          expectType<ResourceDirectory>(elements.getResourceDirectory());
          expectType<Uri>(elements.getUri());

          const maybeFile: ElementJsonFile | null = ElementJsonFile.create(elements, '/ws/string.json');
          for (const file of ElementJsonFile.findAll(elements)) {
            expectType<void>(ElementJsonFile.reload(file));
            expectType<string>(file.getContent());
            expectType<ElementDirectory>(file.getElementDirectory());
            expectType<Uri>(file.getUri());
            expectType<JsonValue>(file.parse());

            for (const ref of ElementJsonFileReference.findAll(file)) {
              expectType<ElementJsonFile>(ref.getElementJsonFile());
              expectType<string>(ref.getElementType());
              expectType<string>(ref.getFullElementType());
              expectType<number>(ref.getNameEnd());
              expectType<string>(ref.getNameFullText());
              expectType<number>(ref.getNameStart());
              expectType<string>(ref.getNameText());
              expectType<number>(ref.getValueEnd());
              expectType<string>(ref.getValueFullText());
              expectType<number>(ref.getValueStart());
              expectType<string>(ref.getValueText());
              expectType<string>(ref.toJsonFormat());
              expectType<string>(ref.toVexFormat());
            }
          }
        }
      }
    }
  }
}

// Parents are checked nominally: a module is no project, a plain object is no detector.
declare const someModule: Module;
// @ts-expect-error a Module is not a Project
Module.findAll(someModule);
// @ts-expect-error a look-alike object is not a ProjectDetector
Project.findAll({ getWorkspaceFolder: () => uri });
// @ts-expect-error create may return null
Project.create(detector, '/x').getUri();

// Qualifiers
const analyzed: AnalyzedQualifier[] = QualifierUtils.analyzeQualifier('zh_CN-dark');
for (const q of analyzed) {
  const kind: QualifierType = q.qualifierType;
  expectType<string>(q.qualifierValue);
  if (kind === QualifierType.LanguageCode) expectType<'LanguageCode'>(kind);
}
expectType<boolean>(QualifierUtils.isColorMode('dark'));
expectType<boolean>(QualifierUtils.isDeviceType('phone'));
expectType<boolean>(QualifierUtils.isLanguageCode('zh'));
expectType<boolean>(QualifierUtils.isMcc(460));
expectType<boolean>(QualifierUtils.isMccCode('mcc460'));
expectType<boolean>(QualifierUtils.isMnc(0, 460));
expectType<boolean>(QualifierUtils.isMncCode('mnc00', 460));
expectType<boolean>(QualifierUtils.isOrientation('vertical'));
expectType<boolean>(QualifierUtils.isRegionCode('CN'));
expectType<boolean>(QualifierUtils.isScreenDensity('ldpi'));
// @ts-expect-error isMcc takes a number
QualifierUtils.isMcc('460');

const kinds: QualifierType[] = [QualifierType.MCC, QualifierType.MNC, QualifierType.RegionCode,
  QualifierType.Orientation, QualifierType.ScreenDensity, QualifierType.ColorMode,
  QualifierType.LanguageCode, QualifierType.DeviceType];
const mcc: 'MCC' = QualifierType.MCC;
// @ts-expect-error not one of the eight kinds
const unknownKind: QualifierType = 'Locale';
// @ts-expect-error the enum object is read-only
QualifierType.MCC = 'MNC';
