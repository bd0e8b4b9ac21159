'use strict';
// Leak check of the addon's own allocations: builds every kind of object many times, drops them
// in varying orders with garbage collections in between, and runs under LeakSanitizer.
//
//   node scripts/leak-check.js [ROUNDS]
//
// Run plainly, it builds the sanitizer build (scripts/build-asan.sh), runs itself again under
// LeakSanitizer (the runtime preloaded, the sanitizer build loaded through
// scripts/sanitized-addon.js), and reads the leak reports: a leak whose allocation stack passes
// through the addon's sources (src/) fails the check; leaks of Node's own (its start-up and
// exit paths keep memory on purpose) are counted and ignored.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');

const { Worker, isMainThread, workerData, parentPort } = require('node:worker_threads');

const root = path.resolve(__dirname, '..');
const rounds = Number(process.argv[2] || 200);

if (!isMainThread) {
  // A worker builds chains in its own environment; the main thread ends it by returning or by
  // terminating it in the middle of a call, and its teardown must free what it still holds.
  const { chain, values } = objects(workerData.ws);
  const kept = [];
  for (let i = 0; workerData.forever || i < 5; i += 1) {
    chain(kept);
    values();
    if (i === 0) parentPort.postMessage('running');
  }
} else if (process.env.QPD_LEAK_CHECK_CHILD) {
  workload().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
} else {
  process.exitCode = supervise();
}

function supervise() {
  const libasan = execFileSync('bash', [path.join(__dirname, 'build-asan.sh')], { cwd: root, encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'inherit'] }).trim();
  const logs = fs.mkdtempSync(path.join(os.tmpdir(), 'qpd-lsan-'));
  try {
    const child = spawnSync(process.execPath, ['--expose-gc', __filename, String(rounds)], {
      cwd: root,
      stdio: 'inherit',
      env: {
        ...process.env,
        QPD_LEAK_CHECK_CHILD: '1',
        LD_PRELOAD: libasan,
        ASAN_OPTIONS: `detect_leaks=1:abort_on_error=0:log_path=${path.join(logs, 'lsan')}`,
        LSAN_OPTIONS: 'exitcode=0:report_objects=0:max_leaks=0',
        NODE_OPTIONS: `--require ${path.join(__dirname, 'sanitized-addon.js')}`,
        QPD_SANITIZED_ADDON: path.join(root, 'build-asan', 'Release', 'quorin_project_detector.node'),
      },
    });
    if (child.status !== 0) {
      console.error(`leak-check: the workload failed (status ${child.status}, signal ${child.signal})`);
      return 1;
    }
    const reports = fs.readdirSync(logs).map((name) => fs.readFileSync(path.join(logs, name), 'utf8')).join('\n');
    const leaks = parseLeaks(reports);
    // A frame in the addon's sources, or in the addon's module when a frame has no line.
    const fromAddon = leaks.filter((leak) => leak.frames.some((frame) => frame.includes(`${root}/src/`) ||
      frame.includes('quorin_project_detector.node')));
    // The constructor references made at load live as long as their thread by design; Node does
    // not free references that are still counted when an environment ends.
    const byDesign = (leak) => leak.frames.some((frame) => / in napi_create_reference /.test(frame)) &&
      leak.frames.some((frame) => /register_module/.test(frame));
    const kept = fromAddon.filter(byDesign);
    const ours = fromAddon.filter((leak) => !byDesign(leak));
    const bytes = (list) => list.reduce((sum, leak) => sum + leak.bytes, 0);
    console.log(`leak-check: ${rounds} rounds; ${leaks.length} leak reports in all (${bytes(leaks)} bytes), ` +
      `${ours.length} from the addon's sources (${bytes(ours)} bytes), ` +
      `${kept.length} for the constructor references kept by design (${bytes(kept)} bytes)`);
    if (/ERROR: AddressSanitizer/.test(reports)) {
      console.error(reports);
      console.error('leak-check: AddressSanitizer reported an error');
      return 1;
    }
    for (const leak of ours) console.error(leak.text);
    return ours.length === 0 ? 0 : 1;
  } finally {
    fs.rmSync(logs, { recursive: true, force: true });
  }
}

// Splits LeakSanitizer output into its leak blocks: a header line, then the allocation frames.
function parseLeaks(text) {
  const leaks = [];
  let current = null;
  for (const line of text.split('\n')) {
    const header = /^(Direct|Indirect) leak of (\d+) byte/.exec(line);
    if (header) {
      current = { bytes: Number(header[2]), frames: [], text: line };
      leaks.push(current);
    } else if (current && /^\s+#\d+ /.test(line)) {
      current.frames.push(line);
      current.text += `\n${line}`;
    } else if (current && line.trim() === '') {
      current = null;
    }
  }
  return leaks;
}

function objects(ws) {
  const addon = require(root);
  const { ProjectDetector, Project, Module, Product, Resource, ResourceDirectory, ElementDirectory, ElementJsonFile,
    ElementJsonFileReference, Uri, QualifierUtils } = addon;
  const base = path.join(ws, 'entry/src/main/resources/base');
  const attempt = (fn) => {
    try {
      fn();
    } catch {
      // A thrown binding error is part of the workload: its message and code are allocated too.
    }
  };

  // Everything below one detector, with every getter called once.
  function chain(kept) {
    const detector = ProjectDetector.create(pathToFileURL(ws).href);
    detector.getWorkspaceFolder().toString();
    for (const project of Project.findAll(detector)) {
      project.getUri(); project.getBuildProfileUri(); project.getBuildProfileContent(); project.getParsedBuildProfile();
      project.getProjectDetector(); Project.reload(project);
      for (const module of Module.findAll(project)) {
        module.getModuleName(); module.getParsedBuildProfile(); module.getProject(); Module.reload(module);
        for (const product of Product.findAll(module)) {
          product.getName(); product.getCurrentTargetConfig(); product.getSourceDirectories();
          product.getResourceDirectories(); product.getModule();
          for (const resource of Resource.findAll(product)) {
            resource.getUri(); resource.getProduct();
            for (const directory of ResourceDirectory.findAll(resource)) {
              directory.getQualifiers(); directory.getResource(); directory.getUri();
              const element = ElementDirectory.from(directory);
              if (element === null) continue;
              element.getUri(); element.getResourceDirectory();
              for (const file of ElementJsonFile.findAll(element)) {
                file.getContent(); file.getUri(); file.getElementDirectory(); ElementJsonFile.reload(file);
                attempt(() => file.parse());
                for (const reference of ElementJsonFileReference.findAll(file)) {
                  reference.toVexFormat(); reference.toJsonFormat(); reference.getNameText(); reference.getValueText();
                  reference.getElementType(); reference.getNameStart(); reference.getValueEnd();
                  reference.getElementJsonFile();
                  if (kept.length < 50) kept.push(reference);
                }
              }
            }
          }
        }
      }
    }
    // The single-object factories, including the ones that give null.
    const project = Project.create(detector, ws);
    const module = Module.create(project, path.join(ws, 'entry'));
    Module.create(project, path.join(ws, 'missing'));
    const product = Product.findAll(module)[0];
    const resource = Resource.create(product, path.join(ws, 'entry/src/main/resources'));
    Resource.create(product, path.join(ws, 'missing'));
    const directory = ResourceDirectory.create(resource, base);
    ResourceDirectory.create(resource, path.join(ws, 'entry/src/main/resources/nope'));
    const element = ElementDirectory.from(directory);
    ElementJsonFile.create(element, path.join(base, 'element/string.json'));
    ElementJsonFile.create(element, path.join(base, 'element/missing.json'));
    Project.create(detector, path.join(ws, 'missing'));
  }

  function values() {
    for (const text of ['/a b/c', 'file:///a/../b?q#f', 'ftp://u:p@[::1]:2121/x', 'urn:a:b', 'http://Bücher.example/', '', 'x']) {
      const file = Uri.file(text);
      const parsed = Uri.parse(text);
      for (const u of [file, parsed, Uri.dirname(file)]) {
        u.scheme; u.username; u.password; u.host; u.port; u.path; u.query; u.fragment; u.fsPath; u.toString();
        Uri.basename(u);
      }
      file.isEqual(parsed);
    }
    for (const name of ['zh_CN', 'mcc460_mnc00-zh_Hans_CN-vertical-phone-dark-ldpi', 'base', 'İ_x', 'dark']) {
      QualifierUtils.analyzeQualifier(name);
      QualifierUtils.isLanguageCode(name); QualifierUtils.isMccCode(name); QualifierUtils.isMncCode(name, 460);
    }
    QualifierUtils.isMcc(460); QualifierUtils.isMnc(0, 460);
    // Binding failures: wrong receivers, wrong arguments, refused construction.
    const detector = ProjectDetector.create('file:///');
    attempt(() => Project.prototype.getUri.call(detector));
    attempt(() => Project.create(Uri.file('/'), '/'));
    attempt(() => Project.create(detector, 42));
    attempt(() => Project.reload({}));
    attempt(() => Uri.dirname(null));
    attempt(() => new Uri());
    attempt(() => ProjectDetector.create(Symbol('x')));
  }

  return { chain, values };
}

async function workload() {
  const ws = fs.mkdtempSync(path.join(os.tmpdir(), 'qpd-leak-'));
  const write = (file, text) => {
    fs.mkdirSync(path.dirname(path.join(ws, file)), { recursive: true });
    fs.writeFileSync(path.join(ws, file), text);
  };
  write('build-profile.json5', '{ app: { x: [1, 2.5, "t", null, true] }, modules: [{ srcPath: "entry" }, { srcPath: "lib" }] }');
  for (const module of ['entry', 'lib']) {
    write(`${module}/build-profile.json5`, `{ name: "${module}", targets: [{ name: "default" },
      { name: "free", resource: { directories: ["src/main/resources", "missing", 7] } }] }`);
    for (const dir of ['base', 'zh_CN', 'dark', 'rawfile', 'nope']) {
      write(`${module}/src/main/resources/${dir}/element/string.json`,
        '{ "string": [{ "name": "app_name", "value": "Demo" }, { "name": "é", "value": "😀" }], "color": [{ "name": "c", "value": "#fff" }] }');
      write(`${module}/src/main/resources/${dir}/element/bad.json`, '{ "string": [ { "name": ');
    }
  }

  const settle = async () => {
    for (let i = 0; i < 3; i += 1) {
      global.gc();
      await new Promise(setImmediate);
    }
  };
  const { chain, values } = objects(ws);
  for (let round = 0; round < rounds; round += 1) {
    const kept = [];
    chain(kept);
    values();
    // References alone keep their whole chain; drop them in the next round or two.
    if (round % 3 === 0) await settle();
    kept.length = 0;
    if (round % 10 === 9) await settle();
  }
  await settle();
  // Worker environments: one that finishes, one terminated while it is inside the addon.
  await new Promise((resolve, reject) => {
    new Worker(__filename, { workerData: { ws } }).on('error', reject).on('exit', resolve);
  });
  await new Promise((resolve, reject) => {
    const worker = new Worker(__filename, { workerData: { ws, forever: true } });
    worker.on('error', reject).on('exit', resolve).once('message', () => setTimeout(() => worker.terminate(), 50));
  });
  await settle();
  fs.rmSync(ws, { recursive: true, force: true });
}
