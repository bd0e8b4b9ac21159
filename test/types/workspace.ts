// Uses the whole workspace entry point through its declarations; compiled by test/types.test.js
// and never run.
import {
  Completion, Counts, DuplicateReport, EditorPosition, Entry, MissingReport, ModuleInfo, Progress, RefreshResult, Span,
  Workspace, WorkspaceTree, openWorkspace,
} from '../../workspace';

async function use(): Promise<void> {
  const controller = new AbortController();
  const ws: Workspace = await openWorkspace('/home/me/ws', {
    threads: 4,
    signal: controller.signal,
    onProgress: (p: Progress) => { const n: number = p.filesDone + p.filesTotal; void n; void p.phase; },
  });
  const folder: string = ws.folder;
  const entries: Entry[] = ws.lookup('app.string.app_name');
  const first = entries[0];
  if (first) {
    const span: Span = first.nameSpan;
    const start: EditorPosition = span.start;
    const columns: number[] = [start.line, start.utf16, start.utf8, start.utf32, span.codePointStart, span.byteEnd];
    const qualifierTypes: string[] = first.qualifiers.map((q) => q.qualifier_type + q.qualifier_value);
    void columns; void qualifierTypes;
  }
  const completions: Completion[] = ws.complete('app.string.', 20);
  const kind: 'type' | 'name' | undefined = completions[0]?.kind;
  const missing: MissingReport[] = ws.missing({ strict: true });
  const duplicates: DuplicateReport[] = ws.duplicates();
  const ofRoot: { missing: MissingReport[]; duplicates: DuplicateReport[] } = ws.gapsOf('/home/me/ws/entry/src/main/resources', { strict: false });
  // @ts-expect-error the resource root is a path
  ws.gapsOf(new URL('file:///x'));
  const info: ModuleInfo | null = ws.moduleOf('/home/me/ws/entry/src/main/ets/a.ets');
  const roots: string[] = ws.resourcesFor('/home/me/ws/entry/src/main/ets/a.ets');
  const texts: string[] = ws.textFiles(['.ets', '.ts']);
  const counts: Counts = ws.counts();
  const tree: WorkspaceTree = ws.tree({ entries: true });
  const json: WorkspaceTree = ws.toJSON();
  const types: string[] = ws.elementTypes();
  const files: string[] = ws.elementFiles();
  const all: Entry[] = ws.entries(files[0]);
  await ws.refresh(['/home/me/ws/entry/src/main/resources/base/element/string.json']);
  const refreshed: RefreshResult = await ws.refresh();
  const changed: string[] = refreshed.changed;
  void changed;
  const applied: boolean = ws.scanText('/home/me/ws/x.json', '{}');
  ws.scanText('/home/me/ws/x.json', null);
  ws.close();
  void folder; void kind; void missing; void duplicates; void ofRoot; void info; void roots; void texts; void counts;
  void tree; void json; void types; void all; void applied;
  // @ts-expect-error the folder is text
  await openWorkspace(new URL('file:///x'));
  // @ts-expect-error threads is a number
  await openWorkspace('/x', { threads: '4' });
}
void use;
