// The module against the native program: every bundled example and
// generated cases (the generators of the program's own tests), each run by
// the native korvante, korvante --check, korvante-plot and korvante --fix in a scratch
// directory and by the module on the same bytes, with the same directory
// name; status, standard output, standard error and every file must agree
// byte for byte. The native run has no traceback, which a page cannot show.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import test from "node:test";
import { pathToFileURL } from "node:url";

import { exampleNames, examplesRoot, needSite, runNativeAsync, scratch, serve, site, sourceRoot } from "./support.mjs";

const native = resolve(process.env.KORVANTE_NATIVE_BUILD ?? join(sourceRoot, "build", "release"));
const korvante = join(native, "bin", "korvante");
const korvantePlot = join(native, "bin", "korvante-plot");
const makeCases = join(native, "web", "tests", "web_cases");
const kCases = Number(process.env.KORVANTE_WEB_CASES ?? 2400);
const kNoTraceback = { FOR_DISABLE_STACK_TRACE: "1" };

needSite();
const module = await import(pathToFileURL(join(site, "korvante.mjs")));

function readAll(directory) {
  const files = {};
  for (const name of readdirSync(directory).sort()) files[name] = readFileSync(join(directory, name));
  return files;
}

function writeAll(directory, files) {
  mkdirSync(directory, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(directory, name), bytes);
}

const asBuffer = (bytes) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
const shown = (bytes) => JSON.stringify(asBuffer(bytes).toString("latin1"));

// Both outcomes alike, or a message naming the first difference.
function difference(what, expected, got) {
  if (expected.status !== got.status) return `${what}: status ${got.status}, the native ${expected.status}`;
  for (const stream of ["stdout", "stderr"]) {
    if (!asBuffer(got[stream]).equals(expected[stream]))
      return `${what}: ${stream} ${shown(got[stream])}, the native ${shown(expected[stream])}`;
  }
  const names = Object.keys(got.files).sort();
  if (names.join() !== Object.keys(expected.files).sort().join())
    return `${what}: files ${names}, the native ${Object.keys(expected.files)}`;
  for (const name of names) {
    if (!asBuffer(got.files[name]).equals(expected.files[name]))
      return `${what}: ${name} ${shown(got.files[name])}, the native ${shown(expected.files[name])}`;
  }
  return null;
}

// A note of the native check (and of a fix it refuses) may end with a
// command of the shell's text tools, which a page has not: the module's
// note ends before it.
const kCommands = /, or run (?:sed|iconv|tr) [^\n]*/g;
function withoutCommands(outcome) {
  return { ...outcome, stderr: Buffer.from(outcome.stderr.toString("latin1").replace(kCommands, ""), "latin1") };
}

// The native program's run, check and plot of `files` in `directory`, next
// to the module's; the first difference, or null.
async function compare(directory, files) {
  writeAll(directory, files);
  const ran = await runNativeAsync(korvante, [], directory, kNoTraceback);
  const ranFiles = readAll(directory);
  const fromModule = await module.run(files, { directory });
  let found = difference("run", { ...ran, files: ranFiles }, fromModule);
  if (found) return found;

  const checked = withoutCommands(await runNativeAsync(korvante, ["--check"], directory, kNoTraceback));
  found = difference("check", { ...checked, files: ranFiles }, await module.check(ranFiles, { directory }));
  if (found) return found;

  if (ran.status === 0) {
    const plotted = await runNativeAsync(korvantePlot, [directory], directory);
    found = difference("plot", { ...plotted, files: ranFiles }, await module.plot(ranFiles, { directory }));
    if (found) return found;
  }
  // Last: the fix rewrites the inputs the others read.
  return compareFix(directory, ranFiles);
}

// The native korvante --fix of the files in `directory`, as they lie there,
// next to the module's fix of `files`.
async function compareFix(directory, files) {
  // A refused fix says the check's notes, commands and all.
  const fixed = withoutCommands(await runNativeAsync(korvante, ["--fix"], directory, kNoTraceback));
  return difference("fix", { ...fixed, files: readAll(directory) }, await module.fix(files, { directory }));
}

// The cases the native generator writes: "case" lines, each file "NAME LENGTH\n" and its bytes.
function generatedCases(count, seed) {
  const made = spawnSync(makeCases, [String(count), String(seed)], { maxBuffer: 1 << 30 });
  assert.equal(made.status, 0, `${makeCases}: ${made.stderr}`);
  const out = made.stdout;
  const cases = [];
  let at = 0;
  const line = () => {
    const end = out.indexOf(0x0a, at);
    const text = out.toString("latin1", at, end);
    at = end + 1;
    return text;
  };
  while (at < out.length) {
    if (out[at] === 0x63 /* c */ && out.toString("latin1", at, at + 5) === "case\n") {
      at += 5;
      cases.push({});
      continue;
    }
    const [name, length] = line().split(" ");
    cases[cases.length - 1][name] = out.subarray(at, at + Number(length));
    at += Number(length);
  }
  return cases;
}

test("every bundled example gives its golden files and the native program's bytes", async () => {
  const work = scratch("module-examples");
  try {
    for (const name of exampleNames) {
      const source = join(examplesRoot, name);
      const inputs = { "DATA.DAT": readFileSync(join(source, "DATA.DAT")), "NODI.DAT": readFileSync(join(source, "NODI.DAT")) };
      const outcome = await module.run(inputs);
      assert.equal(outcome.status, 0, name);
      assert.equal(outcome.stdout.length + outcome.stderr.length, 0, name);
      for (const file of ["RESULTS.DAT", "KORVANTE.LOG"])
        assert.ok(asBuffer(outcome.files[file]).equals(readFileSync(join(source, file))), `${name} ${file}`);
      assert.equal(await compare(join(realpathSync(work.path), name), inputs), null);
    }
  } finally {
    work.remove();
  }
});

test(`${kCases} generated cases give the native program's bytes (run, check, plot, fix)`, async () => {
  const cases = generatedCases(kCases, 24024);
  assert.equal(cases.length, kCases);
  const work = scratch("module-cases");
  const root = realpathSync(work.path);
  const seen = new Map();
  // A few cases at once: most of the time goes to starting native processes.
  let next = 0;
  const worker = async () => {
    while (next < cases.length) {
      const index = next++;
      const directory = join(root, `case-${index}`);
      const found = await compare(directory, cases[index]);
      assert.equal(found, null, `case ${index} (${directory}): ${found}`);
      const status = (await module.run(cases[index], { directory })).status;
      seen.set(status, (seen.get(status) ?? 0) + 1);
    }
  };
  try {
    await Promise.all(Array.from({ length: 6 }, worker));
  } finally {
    work.remove();
  }
  // The cases reach the good run, the rejection and the 101st record.
  for (const status of [0, 1, 161]) assert.ok(seen.get(status) > 0, `no case ends with status ${status}`);
});

test("a call carries nothing into the next and leaves the caller's bytes alone", async () => {
  const full = join(examplesRoot, "full");
  const worked = join(examplesRoot, "worked");
  const big = { "DATA.DAT": readFileSync(join(full, "DATA.DAT")), "NODI.DAT": readFileSync(join(full, "NODI.DAT")) };
  const small = { "DATA.DAT": readFileSync(join(worked, "DATA.DAT")), "NODI.DAT": readFileSync(join(worked, "NODI.DAT")) };
  const kept = Buffer.from(small["DATA.DAT"]);
  const first = await module.run(small);
  await module.run(big);
  const again = await module.run(small);
  assert.deepEqual(again, first);
  assert.ok(small["DATA.DAT"].equals(kept));
  // Its own log is handed in: the run appends to it.
  const appended = await module.run({ ...small, "KORVANTE.LOG": first.files["KORVANTE.LOG"] });
  assert.ok(asBuffer(appended.files["KORVANTE.LOG"]).equals(Buffer.concat([first.files["KORVANTE.LOG"], first.files["KORVANTE.LOG"]])));
});

const text = (value) => new TextEncoder().encode(value);
const latin1 = (value) => Uint8Array.from(value, (c) => c.charCodeAt(0));
const stderrOf = (outcome) => asBuffer(outcome.stderr).toString("latin1");

test("the directory is the caller's choice, by default /korvante, and the files come back by their names", async () => {
  const lone = { "DATA.DAT": text("0 1\n") };
  // [options, the directory the diagnostic names]
  for (const [options, directory] of [
    [undefined, "/korvante"],
    [{}, "/korvante"],
    [{ directory: "/my/data" }, "/my/data"],
    [{ directory: "/" }, ""],
  ]) {
    const missing = await module.run(lone, options);
    const what = JSON.stringify(options);
    assert.equal(missing.status, 29, what);
    assert.equal(stderrOf(missing), `forrtl: severe (29): file not found, unit 21, file ${directory}/NODI.DAT\r\r\n`, what);
    assert.deepEqual(Object.keys(missing.files), ["DATA.DAT"], what);
  }
  // A plot's title is the directory's name.
  const worked = join(examplesRoot, "worked");
  const inputs = { "DATA.DAT": readFileSync(join(worked, "DATA.DAT")), "NODI.DAT": readFileSync(join(worked, "NODI.DAT")) };
  const drawn = await module.plot((await module.run(inputs)).files);
  assert.match(asBuffer(drawn.stdout).toString("latin1"), /\/korvante/);
  // Names beyond ASCII, of a file and of the directory, as the native program has them.
  const work = scratch("module-names");
  try {
    const given = { ...inputs, "données à lire.txt": text("\u00e9t\u00e9\r\n") };
    assert.equal(await compare(join(realpathSync(work.path), "répertoire"), given), null);
    const outcome = await module.run(given, { directory: "/répertoire" });
    assert.deepEqual(Object.keys(outcome.files).sort(), ["DATA.DAT", "KORVANTE.LOG", "NODI.DAT", "RESULTS.DAT", "données à lire.txt"]);
    assert.ok(asBuffer(outcome.files["données à lire.txt"]).equals(given["données à lire.txt"]));
  } finally {
    work.remove();
  }
});

test("every kind of bytes is taken as it stands, and what is not bytes is refused", async () => {
  const data = "0 1\r\n1 3\r\n2 9\r\n";
  const padded = text(`xx${data}yy`);
  const expected = await module.run({ "DATA.DAT": text(data), "NODI.DAT": text("1.5\r\n") });
  assert.equal(expected.status, 0);
  // [what, DATA.DAT as given]
  for (const [what, given] of [
    ["a Buffer", Buffer.from(data, "latin1")],
    ["an ArrayBuffer", text(data).buffer],
    ["a Uint8Array inside a larger buffer", padded.subarray(2, 2 + data.length)],
    ["a DataView inside a larger buffer", new DataView(padded.buffer, 2, data.length)],
    ["an Int8Array inside a larger buffer", new Int8Array(padded.buffer, 2, data.length)],
  ]) {
    assert.deepEqual(await module.run({ "DATA.DAT": given, "NODI.DAT": text("1.5\r\n") }), expected, what);
  }
  // A name given no file is no file.
  for (const absent of [undefined, null]) {
    const outcome = await module.run({ "DATA.DAT": text(data), "NODI.DAT": text("1.5\r\n"), "KORVANTE.LOG": absent });
    assert.deepEqual(outcome, expected, String(absent));
  }
  // No files at all: the run cannot open DATA.DAT.
  for (const files of [undefined, {}]) {
    const outcome = await module.run(files);
    assert.equal(outcome.status, 29);
    assert.equal(stderrOf(outcome), "forrtl: severe (29): file not found, unit 11, file /korvante/DATA.DAT\r\r\n");
  }
  for (const call of [module.run, module.check, module.plot, module.fix]) {
    for (const value of ["0 1\n", 7, [48, 32, 49], { length: 1 }]) {
      await assert.rejects(call({ "DATA.DAT": value }), { name: "TypeError", message: "korvante: DATA.DAT must be a Uint8Array" });
    }
  }
});

test("fix gives the native program's repairs, refusals and files", async () => {
  const work = scratch("module-fix");
  try {
    const root = realpathSync(work.path);
    const data = "0 1\n1 3\n";
    const exported = "\xEF\xBB\xBFTemperatur;Spannung\r\n20,5;1,25\r\n21;1,5\r\n22,5;1,75\r\n\r\n";
    // [what, the files]
    for (const [what, files] of [
      ["an export", { "DATA.DAT": latin1(exported), "NODI.DAT": latin1("\xEF\xBB\xBFTemperatur\r\n21,5\r\n22\r\n") }],
      ["comments and lone CRs", { "DATA.DAT": text("# from the logger\n0 1\n% note\n1 3\n"), "NODI.DAT": text("0.5\r1\r") }],
      ["nothing to repair", { "DATA.DAT": text(data), "NODI.DAT": text("0.5\n") }],
      ["one file repaired, one not", { "DATA.DAT": text("x y\n" + data), "NODI.DAT": text("0.5\n") }],
      ["decimal commas in a comma-separated file", { "DATA.DAT": text("0,5,1,5\n"), "NODI.DAT": text("0,5\n") }],
      ["an empty field", { "DATA.DAT": text("0;;1\n"), "NODI.DAT": text("0.5\n") }],
      ["UTF-16", { "DATA.DAT": latin1("\xFF\xFE0\x00 \x001\x00\n\x00"), "NODI.DAT": text("0.5\n") }],
      ["a kept original", { "DATA.DAT": text("x y\n" + data), "DATA.DAT.orig": text("old\n"), "NODI.DAT": text("0.5\n") }],
      ["no NODI.DAT", { "DATA.DAT": text("x y\n" + data) }],
      ["no files", {}],
    ]) {
      const directory = join(root, what.replaceAll(" ", "-"));
      writeAll(directory, files);
      assert.equal(await compareFix(directory, files), null);
    }
  } finally {
    work.remove();
  }
});

test("the check's notes name no shell command in the module, and the page's Fix button when asked", async () => {
  const work = scratch("module-notes");
  try {
    const root = realpathSync(work.path);
    let withCommand = 0;
    // [what, DATA.DAT, NODI.DAT]: each kind of leftover the check's notes name
    for (const [what, data, abscissae] of [
      ["byte order mark", "\xEF\xBB\xBF0 1\n", "0.5\n"],
      ["UTF-16", "\xFF\xFE0\x00 \x001\x00\n\x00", "0.5\n"],
      ["comment line", "# measured\n0 1\n", "0.5\n"],
      ["header line", "x y\n0 1\n", "0.5\n"],
      ["semicolons and decimal commas", "0,5;1\n", "0.5\n"],
      ["lone CRs", "0 1\r1 3\r", "0.5\n"],
      ["lone CRs among LF lines", "0 1\n1\r2\r3 4\n", "0.5\n"],
      ["blank lines at the end", "0 1\n\n", "0.5\n"],
      ["quoted values", '"0","1"\n', "0.5\n"],
      ["Unicode minus", "0 1\n", "\xE2\x88\x920.5\n"],
      ["non-breaking space", "0\xC2\xA01\n", "0.5\n"],
    ]) {
      const files = { "DATA.DAT": latin1(data), "NODI.DAT": latin1(abscissae) };
      const directory = join(root, what.replaceAll(" ", "-"));
      writeAll(directory, files);
      const native = (await runNativeAsync(korvante, ["--check"], directory)).stderr.toString("latin1");
      const checked = await module.check(files, { directory });
      const shownInModule = stderrOf(checked);
      assert.doesNotMatch(shownInModule, /\b(?:sed|iconv|tr) /, what);
      withCommand += (native.match(kCommands) ?? []).length;
      assert.equal(shownInModule, native.replace(kCommands, ""), what);
      const onPage = stderrOf(await module.check(files, { directory, fixButton: true }));
      assert.equal(onPage, shownInModule.replaceAll("run korvante --fix", "use the Fix button"), what);
      assert.doesNotMatch(onPage, /korvante --fix/, what);
    }
    // The native notes do name commands where no fix repairs: the cases tell them apart.
    assert.ok(withCommand > 0);
  } finally {
    work.remove();
  }
});

test("the plot of a directory that lacks a run's files gives the native tool's refusal", async () => {
  const work = scratch("module-plot");
  try {
    const root = realpathSync(work.path);
    // [what, the files]
    for (const [what, files] of [
      ["nothing", {}],
      ["the inputs alone", { "DATA.DAT": text("0 1\n1 2\n"), "NODI.DAT": text("0.5\n") }],
      ["results that do not match", { "DATA.DAT": text("0 1\n1 2\n"), "NODI.DAT": text("0.5\n"), "RESULTS.DAT": text("junk\n") }],
    ]) {
      const directory = join(root, what.replaceAll(" ", "-"));
      writeAll(directory, files);
      const native = await runNativeAsync(korvantePlot, [directory], directory);
      assert.notEqual(native.status, 0, what);
      assert.equal(difference(what, { ...native, files: readAll(directory) }, await module.plot(files, { directory })), null);
    }
  } finally {
    work.remove();
  }
});

test("load takes bytes, a compiled module or a URL, and a failed load is tried again", async () => {
  const wasm = readFileSync(join(site, "korvante.wasm"));
  const small = { "DATA.DAT": text("0 1\n1 3\n"), "NODI.DAT": text("0.5\n") };
  const expected = await module.run(small);
  const server = await serve(site);
  try {
    await assert.rejects(module.load(new Uint8Array([0, 97, 115, 109])), WebAssembly.CompileError);
    // The next call loads the default .wasm rather than keep the failure.
    assert.deepEqual(await module.run(small), expected);
    await assert.rejects(module.load(`${server.url}missing.wasm`), { message: `korvante: cannot load ${server.url}missing.wasm: 404` });
    assert.deepEqual(await module.run(small), expected);
    // [what, the source]
    for (const [what, source] of [
      ["bytes", wasm],
      ["a compiled module", new WebAssembly.Module(wasm)],
      ["a file URL", pathToFileURL(join(site, "korvante.wasm"))],
      ["an http URL", new URL("korvante.wasm", server.url)],
      ["an http URL as a string", `${server.url}korvante.wasm`],
    ]) {
      assert.ok((await module.load(source)) instanceof WebAssembly.Module, what);
      assert.deepEqual(await module.run(small), expected, what);
    }
  } finally {
    await server.close();
  }
});
