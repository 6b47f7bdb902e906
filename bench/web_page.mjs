// The page and the module in headless Chromium (the system's): the module's
// size after gzip, the time from navigation to the first result of the
// 100 x 100 example through the page's controls, and later runs in the same
// page. Each figure is checked against its goal, and every run's
// RESULTS.DAT against the example's golden one.
//   node bench/web_page.mjs [--trials N] [--report-only]
// after cmake --workflow --preset web, with puppeteer-core in web/tests (npm ci there).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

import { examplesRoot, launchBrowser, needSite, serve, site } from "../web/tests/support.mjs";

const trialsAt = process.argv.indexOf("--trials");
const trials = trialsAt > 0 ? Number(process.argv[trialsAt + 1]) : 20;
// Reports the figures without judging them (CI, on a busy machine).
const reportOnly = process.argv.includes("--report-only");
const goals = { moduleGzipBytes: 80 * 1024, firstResultMs: 100, laterRunMs: 5 };

needSite();
const gz = (name) => gzipSync(readFileSync(join(site, name)), { level: 9 }).length;
const moduleGzip = gz("korvante.mjs") + gz("korvante.wasm");
const pageGzip = gz("index.html");
const golden = readFileSync(join(examplesRoot, "full", "RESULTS.DAT"), "latin1");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const worst = (values) => Math.max(...values);
const ms = (value) => `${value.toFixed(1)} ms`;

const server = await serve(site);
const chromium = await launchBrowser();
const firsts = [];
const firstsDone = [];
const laterRuns = [];
const laterClicks = [];
try {
  for (let trial = 0; trial < trials; trial += 1) {
    // A context of its own: nothing cached from the trial before.
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    // The page's own controls, used as soon as they exist: no round trip to
    // this process between the navigation and the result.
    await page.evaluateOnNewDocument(() => {
      document.addEventListener("DOMContentLoaded", () => {
        document.getElementById("example").value = "full";
        document.getElementById("load-example").click();
        document.getElementById("run").click();
      });
    });
    await page.goto(server.url, { waitUntil: "domcontentloaded" });
    await page.waitForSelector("body[data-runs='1']");
    const [first, done] = await page.evaluate(() =>
      ["korvante-result-1", "korvante-done-1"].map((name) => performance.getEntriesByName(name)[0].startTime),
    );
    firstsDone.push(done);
    const results = await page.$eval('pre[data-shows="RESULTS.DAT"]', (pre) => pre.textContent);
    if (results !== golden) throw new Error("the page's RESULTS.DAT is not the golden one");
    firsts.push(first);
    if (trial === 0) {
      // Later runs: the module's run alone, and the page's whole Run button
      // (run, check, plot and showing them), from the click to the result.
      const timed = await page.evaluate(async (count, goldenResults) => {
        const { run, examples } = globalThis.korvante;
        const runs = [];
        for (let i = 0; i < count; i += 1) {
          const start = performance.now();
          const outcome = await run(examples.full);
          runs.push(performance.now() - start);
          if (new TextDecoder("latin1").decode(outcome.files["RESULTS.DAT"]) !== goldenResults) throw new Error("a later run differs");
        }
        const clicks = [];
        for (let i = 0; i < count; i += 1) {
          const before = Number(document.body.dataset.runs);
          const start = performance.now();
          document.getElementById("run").click();
          while (Number(document.body.dataset.runs) === before) await new Promise((done) => setTimeout(done, 0));
          clicks.push(performance.getEntriesByName(`korvante-result-${before + 1}`)[0].startTime - start);
        }
        return { runs, clicks };
      }, 50, golden);
      laterRuns.push(...timed.runs);
      laterClicks.push(...timed.clicks);
    }
    await context.close();
  }
} finally {
  await chromium.close();
  await server.close();
}

const rows = [
  ["module + .wasm, gzip -9", `${moduleGzip} bytes`, `<= ${goals.moduleGzipBytes}`, moduleGzip <= goals.moduleGzipBytes],
  ["the page (index.html, all inside), gzip -9", `${pageGzip} bytes`, "", true],
  [`first result after navigation, 100 x 100 (median of ${trials})`, ms(median(firsts)), `<= ${goals.firstResultMs} ms`, median(firsts) <= goals.firstResultMs],
  ["first result, slowest trial", ms(worst(firsts)), "", true],
  ["first result with its plot and check shown (median)", ms(median(firstsDone)), "", true],
  [`later run in the same page, run() alone (median of ${laterRuns.length})`, ms(median(laterRuns)), `<= ${goals.laterRunMs} ms`, median(laterRuns) <= goals.laterRunMs],
  ["later run, run() alone, slowest", ms(worst(laterRuns)), "", true],
  [`later run, the page's Run button: run, check, plot, shown (median)`, ms(median(laterClicks)), "", true],
];
for (const [what, value, goal, met] of rows) console.log(`${met ? "  " : "! "}${what.padEnd(72)} ${value.padStart(12)}  ${goal}`);
if (!reportOnly && rows.some((row) => !row[3])) {
  console.error("a goal is not met");
  process.exit(1);
}
