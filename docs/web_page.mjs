// Retakes docs/web-page.png: the page of build/web/site in headless
// Chromium after a run of the Runge example (cmake --workflow --preset web
// first, and npm ci in web/tests for puppeteer-core).
//   node docs/web_page.mjs
import { fileURLToPath } from "node:url";

import { launchBrowser, needSite, serve, site } from "../web/tests/support.mjs";

needSite();
const server = await serve(site);
const chromium = await launchBrowser();
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1000, height: 1500 });
  await page.goto(server.url, { waitUntil: "load" });
  await page.select("#example", "runge");
  await page.click("#load-example");
  await page.click("#run");
  await page.waitForSelector("body[data-runs='1']");
  const path = fileURLToPath(new URL("web-page.png", import.meta.url));
  await page.screenshot({ path });
  console.log(`${path} retaken`);
} finally {
  await chromium.close();
  await server.close();
}
