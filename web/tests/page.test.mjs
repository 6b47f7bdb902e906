// The page in headless Chromium (the system's, through puppeteer-core): each
// bundled example run through the page's own controls, the files it offers
// for download compared with the goldens byte for byte; the check's messages
// beside their lines; the keyboard alone; a phone's width; and a copy of the
// folder opened from file:// with every request refused but its own.
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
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

// Clicks the page's download link for `name` and returns the file's bytes.
// Each download lands in a folder of its own, so that none is renamed.
async function download(opened, name) {
  opened.count += 1;
  const folder = join(opened.downloads.path, String(opened.count));
  mkdirSync(folder);
  await opened.cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder });
  const target = join(folder, name);
  await opened.page.click(`#downloads a[data-file="${name}"]`);
  for (let tries = 0; tries < 200; tries += 1) {
    const pending = readdirSync(folder).some((file) => file.endsWith(".crdownload"));
    if (existsSync(target) && !pending) return readFileSync(target);
    await new Promise((done) => setTimeout(done, 25));
  }
  throw new Error(`${name} was not downloaded`);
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
