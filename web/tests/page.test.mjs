// The page in headless Chromium (the system's, through puppeteer-core): each
// bundled example run through the page's own controls, the files it offers
// for download compared with the goldens byte for byte; the check's messages
// beside their lines; the keyboard alone; a phone's width; and a copy of the
// folder opened from file:// with every request refused but its own.
import assert from "node:assert/strict";
import { cpSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { pathToFileURL } from "node:url";

import { exampleNames, examplesRoot, launchBrowser, needSite, scratch, serve, site } from "./support.mjs";

needSite();
const module = await import(pathToFileURL(join(site, "korvante.mjs")));

let server;
let chromium;
const requested = [];

before(async () => {
  server = await serve(site);
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

// A page whose downloads land in a scratch folder of its own.
async function openPage(url, { offline = false } = {}) {
  const page = await chromium.browser.newPage();
  const downloads = scratch("downloads");
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("request", (request) => requested.push(request.url()));
  if (offline) {
    await page.setRequestInterception(true);
    page.on("request", (request) => {
      const scheme = new URL(request.url()).protocol;
      if (["file:", "blob:", "data:"].includes(scheme)) request.continue();
      else request.abort();
    });
  }
  const cdp = await page.createCDPSession();
  await page.goto(url, { waitUntil: "load" });
  return {
    page,
    errors,
    downloads,
    cdp,
    count: 0,
    close: async () => {
      await page.close();
      downloads.remove();
    },
  };
}

async function runs(page) {
  return Number(await page.$eval("body", (body) => body.dataset.runs ?? "0"));
}

async function press(page, selector) {
  const before = await runs(page);
  await page.click(selector);
  await page.waitForFunction((n) => Number(document.body.dataset.runs ?? "0") > n, {}, before);
}

// Clicks the page's download link for `name` and returns the file's bytes
// once the browser says the download completed (an empty file exists before
// it is done). Each download lands in a folder of its own, so that none is
// renamed.
async function download(opened, name) {
  opened.count += 1;
  const folder = join(opened.downloads.path, String(opened.count));
  mkdirSync(folder);
  await opened.cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder, eventsEnabled: true });
  const done = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name} was not downloaded`)), 5000);
    const listen = (event) => {
      if (event.state === "inProgress") return;
      clearTimeout(timer);
      opened.cdp.off("Browser.downloadProgress", listen);
      if (event.state === "completed") resolve();
      else reject(new Error(`the download of ${name} was ${event.state}`));
    };
    opened.cdp.on("Browser.downloadProgress", listen);
  });
  await opened.page.click(`#downloads a[data-file="${name}"]`);
  await done;
  return readFileSync(join(folder, name));
}

async function runExample(opened, name) {
  await opened.page.select("#example", name);
  await opened.page.click("#load-example");
  await press(opened.page, "#run");
  assert.equal(await opened.page.$eval("#status", (status) => status.textContent), "korvante: exit status 0");
}

test("each bundled example, run through the page's controls, downloads its golden files", async () => {
  const opened = await openPage(server.url);
  try {
    for (const name of exampleNames) {
      await runExample(opened, name);
      for (const file of ["RESULTS.DAT", "KORVANTE.LOG"]) {
        const bytes = await download(opened, file);
        assert.ok(bytes.equals(readFileSync(join(examplesRoot, name, file))), `${name} ${file}`);
      }
      const inputs = { "DATA.DAT": readFileSync(join(examplesRoot, name, "DATA.DAT")), "NODI.DAT": readFileSync(join(examplesRoot, name, "NODI.DAT")) };
      const drawn = await module.plot((await module.run(inputs)).files);
      assert.ok((await download(opened, "korvante-plot.svg")).equals(Buffer.from(drawn.stdout)), `${name} plot`);
      assert.ok(await opened.page.$("#plot-area img"), `${name}: no plot shown`);
    }
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
  // The page asked its server for itself alone.
  const fromServer = requested.filter((url) => url.startsWith(server.url));
  assert.deepEqual([...new Set(fromServer)], [server.url]);
});

test("the check's messages stand beside the lines they name", async () => {
  const opened = await openPage(server.url);
  try {
    const { page } = opened;
    const data = "0 1\nx 3\n2 9\n";
    await page.$eval('[id="text-DATA.DAT"]', (area) => (area.value = ""));
    await page.type('[id="text-DATA.DAT"]', data);
    await press(page, "#check");
    const rows = await page.$$eval("#check-files .listing tr", (all) =>
      all.map((row) => ({ kind: row.className, text: row.cells[1].textContent, message: row.cells[2].textContent })),
    );
    const expected = Buffer.from((await module.check({ "DATA.DAT": Buffer.from(data), "NODI.DAT": Buffer.from("1.5\n") })).stderr)
      .toString("latin1")
      .split("\n")
      .filter((line) => line.startsWith("DATA.DAT:2:"));
    assert.ok(expected.length > 0);
    assert.deepEqual(rows.slice(0, 3), [
      { kind: "", text: "0 1", message: "" },
      { kind: "error", text: "x 3", message: expected.join("") },
      { kind: "", text: "2 9", message: "" },
    ]);
    assert.equal(await page.$eval("#check-fate", (fate) => fate.textContent), "korvante --check: exit status 1");
  } finally {
    await opened.close();
  }
});

test("the keyboard alone runs an example, and a phone's width needs no sideways scrolling", async () => {
  const opened = await openPage(server.url);
  try {
    const { page } = opened;
    await page.setViewport({ width: 360, height: 740 });
    await page.focus("#example");
    await page.keyboard.press("ArrowDown"); // the second example
    const chosen = await page.$eval("#example", (select) => select.value);
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    let tabs = 0;
    while ((await page.evaluate(() => document.activeElement.id)) !== "run" && tabs < 20) {
      await page.keyboard.press("Tab");
      tabs += 1;
    }
    const before = await runs(page);
    await page.keyboard.press("Enter");
    await page.waitForFunction((n) => Number(document.body.dataset.runs ?? "0") > n, {}, before);
    const results = await page.$eval('pre[data-shows="RESULTS.DAT"]', (pre) => pre.textContent);
    assert.equal(results, readFileSync(join(examplesRoot, chosen, "RESULTS.DAT"), "latin1"));
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 360, `the page is ${width} pixels wide`);
  } finally {
    await opened.close();
  }
});

test("a copy of the folder works from file:// with nothing fetched", async () => {
  const copy = scratch("site-copy");
  try {
    cpSync(site, copy.path, { recursive: true });
    const opened = await openPage(pathToFileURL(join(copy.path, "index.html")).href, { offline: true });
    try {
      await runExample(opened, "runge");
      assert.ok((await download(opened, "RESULTS.DAT")).equals(readFileSync(join(examplesRoot, "runge", "RESULTS.DAT"))));
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
    }
  } finally {
    copy.remove();
  }
});

// What the page shows and offers after its last run: the status line, the
// console and file listings, the check's rows, and the links.
async function shown(page) {
  return page.evaluate(() => ({
    status: document.getElementById("status").textContent,
    statusClass: document.getElementById("status").className,
    fate: document.getElementById("check-fate").textContent,
    listings: Object.fromEntries([...document.querySelectorAll("pre[data-shows]")].map((pre) => [pre.dataset.shows, pre.textContent])),
    rows: [...document.querySelectorAll("#check-files .listing tr")].map((row) => [row.className, row.cells[1].textContent, row.cells[2].textContent]),
    loose: [...document.querySelectorAll("#check-files > pre:not([data-shows])")].map((pre) => pre.textContent),
    links: [...document.querySelectorAll("#downloads a")].map((link) => link.textContent),
    plotted: document.querySelector("#plot-area img") !== null,
    markup: document.querySelectorAll("#outcome img:not(#plot-area img), #outcome b, .source *").length,
    owned: document.body.dataset.owned ?? null,
  }));
}

const latin1 = (bytes) => Buffer.from(bytes).toString("latin1");
const hostile = '<img src=x onerror="document.body.dataset.owned=1"><b>x</b>';
// A file's name holds no slash.
const hostileName = '<img src=x onerror="document.body.dataset.owned=1"><b>x';

// Every file of the run downloads with its bytes; the page shows the
// module's status, streams and files for the same inputs.
async function matchesModule(opened, inputs) {
  const expected = await module.run(inputs);
  const now = await shown(opened.page);
  assert.equal(now.status, `korvante: exit status ${expected.status}`);
  assert.equal(now.statusClass, expected.status === 0 ? "ok" : "failed");
  for (const [stream, title] of [["stdout", "Standard output"], ["stderr", "Standard error"]])
    assert.equal(now.listings[title], expected[stream].length ? latin1(expected[stream]) : undefined, title);
  for (const name of ["RESULTS.DAT", "KORVANTE.LOG"])
    assert.equal(now.listings[name], expected.files[name] ? latin1(expected.files[name]) : undefined, name);
  const names = Object.keys(expected.files);
  if (expected.status === 0) names.push("korvante-plot.svg");
  assert.deepEqual(now.links.map((link) => link.replace(/^Download (\S+) .*/, "$1")).sort(), names.sort());
  assert.equal(now.plotted, expected.status === 0);
  for (const [name, bytes] of Object.entries(expected.files)) {
    assert.ok(now.links.includes(`Download ${name} (${bytes.length} bytes)`), name);
    assert.ok((await download(opened, name)).equals(Buffer.from(bytes)), `${name} downloaded`);
  }
  assert.equal(now.markup, 0);
  assert.equal(now.owned, null);
  return now;
}

test("picked files keep their names and bytes, whatever they hold, and markup stays text", async () => {
  const work = scratch("picked");
  try {
    const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from("0 1\r\n1 2\r\n", "utf16le")]);
    const garbage = Buffer.from(Array.from({ length: 256 }, (_, byte) => (byte * 37) % 256));
    // [what, { input: [the name on disk, the bytes] }, the check's rows of DATA.DAT, or null]
    const cases = [
      ["CR LF, warnings and a note", { "DATA.DAT": ["data.dat", Buffer.from("0 1, 1 2\r\n1 2\r\n")], "NODI.DAT": ["nodi.dat", Buffer.from("0.5 , ,\r\n5\r\n")] }, [["warning", "0 1, 1 2"], ["", "1 2"], ["warning", "0.5 , ,"], ["warning", "5"]]],
      ["binary garbage", { "DATA.DAT": ["garbage.bin", garbage], "NODI.DAT": ["NODI.DAT", Buffer.from("1.5\r\n")] }, null],
      ["UTF-16 with its mark", { "DATA.DAT": ["utf16.txt", utf16], "NODI.DAT": ["NODI.DAT", Buffer.from("1.5\r\n")] }, null],
      ["an empty DATA.DAT", { "DATA.DAT": ["empty", Buffer.alloc(0)], "NODI.DAT": ["NODI.DAT", Buffer.from("1.5\r\n")] }, []],
      ["a log appended to", { "DATA.DAT": ["d", Buffer.from("0 1\r\n1 3\r\n")], "NODI.DAT": ["n", Buffer.from("0.5\r\n")], "KORVANTE.LOG": ["old.log", Buffer.from("an old run\r\n")] }, null],
      ["markup in a name and in the bytes", { "DATA.DAT": [`${hostileName}.DAT`, Buffer.from(`0 1\n${hostile}\n`)], "NODI.DAT": ["NODI.DAT", Buffer.from("1.5\n")] }, [["", "0 1"], ["error", hostile]]],
    ];
    for (const [what, picks, rows] of cases) {
      // A page for each: the browser lets one page download only so many files.
      const opened = await openPage(server.url);
      const { page } = opened;
      const inputs = {};
      for (const [input, [fileName, bytes]] of Object.entries(picks)) {
        const path = join(work.path, String(cases.findIndex((row) => row[0] === what)), input);
        mkdirSync(path, { recursive: true });
        writeFileSync(join(path, fileName), bytes);
        await (await page.$(`[id="pick-${input}"]`)).uploadFile(join(path, fileName));
        const source = `${fileName}, ${bytes.length} bytes, as picked`;
        await page.waitForFunction((id, text) => document.getElementById(id).textContent === text, {}, `source-${input}`, source);
        inputs[input] = bytes;
      }
      await press(page, "#run");
      const now = await matchesModule(opened, inputs);
      if (rows) assert.deepEqual(now.rows.slice(0, rows.length).map((row) => row.slice(0, 2)), rows, what);
      assert.deepEqual(opened.errors, [], what);
      await opened.close();
    }
  } finally {
    work.remove();
  }
});

test("dropped files go by their names, or to the box they are dropped on", async () => {
  const opened = await openPage(server.url);
  try {
    const { page } = opened;
    const drop = (selector, name, bytes) =>
      page.evaluate(
        (selector, name, bytes) => {
          const carried = new DataTransfer();
          carried.items.add(new File([new Uint8Array(bytes)], name));
          const target = document.querySelector(selector);
          target.dispatchEvent(new DragEvent("drop", { dataTransfer: carried, bubbles: true, cancelable: true }));
        },
        selector,
        name,
        [...bytes],
      );
    const sources = () => page.$$eval(".source", (all) => all.map((source) => source.textContent));
    const data = Buffer.from("0 1\r\n1 \xe9\r\n2 9\r\n", "latin1");
    const abscissae = Buffer.from("1.5\r\n");
    await drop('.input[data-file="NODI.DAT"]', "data.dat", data);
    await drop('.input[data-file="NODI.DAT"]', "abscissae.txt", abscissae);
    // Dropped elsewhere, a name that is no input's is left alone.
    await drop("header", "notes.txt", Buffer.from("x"));
    await drop("header", "korvante.log", Buffer.from("an old run\r\n"));
    await page.waitForFunction(() => document.getElementById("source-KORVANTE.LOG").textContent !== "");
    assert.deepEqual(await sources(), [
      `data.dat, ${data.length} bytes, as picked`,
      `abscissae.txt, ${abscissae.length} bytes, as picked`,
      "korvante.log, 12 bytes, as picked",
    ]);
    await press(page, "#run");
    await matchesModule(opened, { "DATA.DAT": data, "NODI.DAT": abscissae, "KORVANTE.LOG": Buffer.from("an old run\r\n") });
  } finally {
    await opened.close();
  }
});

test("Fix lists each repair and offers the repaired files and the originals with their bytes", async () => {
  const opened = await openPage(server.url);
  try {
    const { page } = opened;
    const retype = async (input, text) => {
      await page.$eval(`[id="text-${input}"]`, (area) => (area.value = ""));
      await page.type(`[id="text-${input}"]`, text);
    };
    // A semicolon export with decimal commas, as typed (LF line ends).
    const data = "x;y\n0,5;1,25\n1;2,5\n";
    const abscissae = "0,75\n";
    await retype("DATA.DAT", data);
    await retype("NODI.DAT", abscissae);
    const inputs = { "DATA.DAT": Buffer.from(data), "NODI.DAT": Buffer.from(abscissae) };

    // Before: the check's notes name the button, never a command.
    await press(page, "#check");
    const notes = (await shown(page)).rows.map((row) => row[2]).join("");
    assert.match(notes, /semicolons do not separate values: use the Fix button/);
    assert.doesNotMatch(notes, /korvante --fix|\bsed |\btr |iconv/);

    await press(page, "#fix");
    const expected = await module.fix(inputs);
    assert.equal(expected.status, 0);
    const repairs = await page.$$eval("#repairs li", (items) => items.map((item) => item.textContent));
    assert.deepEqual(repairs, [
      "DATA.DAT:1: fixed: removed the header line 'x;y'",
      "DATA.DAT:2: fixed: semicolons as separators made blanks",
      "DATA.DAT:2: fixed: decimal commas made points (3 values)",
      "NODI.DAT:1: fixed: decimal commas made points (1 value)",
    ]);
    assert.deepEqual(repairs, latin1(expected.stderr).split("\n").filter(Boolean));
    const now = await shown(page);
    assert.equal(now.status, "korvante --fix: exit status 0");
    assert.equal(now.listings["Standard output"], latin1(expected.stdout));
    const offered = { "DATA.DAT": "0.5 1.25\n1 2.5\n", "DATA.DAT.orig": data, "NODI.DAT": "0.75\n", "NODI.DAT.orig": abscissae };
    assert.deepEqual(now.links.sort(), Object.entries(offered).map(([name, bytes]) => `Download ${name} (${bytes.length} bytes)`).sort());
    for (const [name, bytes] of Object.entries(offered)) {
      assert.ok(Buffer.from(expected.files[name]).equals(Buffer.from(bytes)), `${name} from the module`);
      assert.ok((await download(opened, name)).equals(Buffer.from(bytes)), `${name} downloaded`);
    }
    // The check that follows reads the repaired files, clean.
    assert.equal(now.fate, "korvante --check: exit status 0");
    assert.deepEqual(now.rows.map((row) => row[1]), ["0.5 1.25", "1 2.5", "0.75"]);

    // A refusal: nothing repaired, nothing offered, the reasons shown.
    await retype("DATA.DAT", "0,5,1,5\n");
    await press(page, "#fix");
    const refused = await shown(page);
    const said = await module.fix({ ...inputs, "DATA.DAT": Buffer.from("0,5,1,5\n") });
    assert.equal(refused.status, `korvante --fix: exit status ${said.status}`);
    assert.equal(refused.statusClass, "failed");
    assert.equal(refused.listings["Standard error"], latin1(said.stderr));
    assert.deepEqual([refused.links, await page.$$eval("#repairs li", (items) => items.length)], [[], 0]);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});

test("typed text, a cleared box, Check only and a second click while busy", async () => {
  const opened = await openPage(server.url);
  try {
    const { page } = opened;
    const retype = async (input, text) => {
      await page.$eval(`[id="text-${input}"]`, (area) => (area.value = ""));
      await page.type(`[id="text-${input}"]`, text);
    };
    // Beyond Latin-1, a character is a question mark: one byte each.
    await retype("DATA.DAT", "0 1\n1 3\n");
    await retype("KORVANTE.LOG", "an old run \u00ff \u20ac\n");
    const typed = Buffer.from("0 1\n1 3\n");
    const log = Buffer.from("an old run \xff ?\n", "latin1");
    assert.equal(await page.$eval('[id="source-KORVANTE.LOG"]', (source) => source.textContent), `typed, ${log.length} bytes`);
    await press(page, "#run");
    const worked = readFileSync(join(examplesRoot, "worked", "NODI.DAT"));
    assert.equal((await matchesModule(opened, { "DATA.DAT": typed, "NODI.DAT": worked, "KORVANTE.LOG": log })).status, "korvante: exit status 0");

    // An emptied box is no file: the run cannot open NODI.DAT.
    await page.click('[id="text-NODI.DAT"]', { clickCount: 3 });
    await page.keyboard.down("Control");
    await page.keyboard.press("A");
    await page.keyboard.up("Control");
    await page.keyboard.press("Backspace");
    assert.equal(await page.$eval('[id="source-NODI.DAT"]', (source) => source.textContent), "");
    await press(page, "#run");
    assert.equal((await matchesModule(opened, { "DATA.DAT": typed, "KORVANTE.LOG": log })).status, "korvante: exit status 29");

    // Check only: no run's status, and the check's messages that name no line stand apart.
    await press(page, "#check");
    const checked = await shown(page);
    const expected = await module.check({ "DATA.DAT": typed, "KORVANTE.LOG": log });
    assert.deepEqual([checked.status, checked.statusClass, checked.links, checked.plotted], ["", "", [], false]);
    assert.equal(checked.fate, `korvante --check: exit status ${expected.status}`);
    assert.equal(checked.listings.check, latin1(expected.stdout));
    assert.deepEqual(checked.loose, ["NODI.DAT: error: no such file"]);

    // An example replaces every input, the log among them.
    await retype("KORVANTE.LOG", "an old run\n");
    await page.select("#example", "runge");
    await page.click("#load-example");
    assert.deepEqual(await page.$$eval(".source", (all) => all.map((source) => source.textContent)), ['example "runge"', 'example "runge"', ""]);
    assert.equal(await page.$eval('[id="text-KORVANTE.LOG"]', (area) => area.value), "");

    // A click while a run is under way is not a second run.
    const before = await runs(page);
    await page.evaluate(() => {
      document.getElementById("run").click();
      document.getElementById("run").click();
    });
    await page.waitForFunction((n) => Number(document.body.dataset.runs) > n, {}, before);
    await press(page, "#check");
    assert.equal(await runs(page), before + 2);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});
