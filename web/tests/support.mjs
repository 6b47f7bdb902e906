// What the module's and the page's tests share: the site's folder, scratch
// folders that go away, a static server on a free loopback port, and the
// system chromium driven by puppeteer-core.
import { execFile, spawnSync } from "node:child_process";
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { delimiter, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

export const sourceRoot = resolve(fileURLToPath(new URL("../..", import.meta.url)));
// The site the web preset lays out (KORVANTE_SITE names another).
export const site = resolve(process.env.KORVANTE_SITE ?? join(sourceRoot, "build", "web", "site"));
export const examplesRoot = join(sourceRoot, "examples");
export const exampleNames = ["worked", "full", "runge"];

export function needSite() {
  if (!existsSync(join(site, "index.html")) || !existsSync(join(site, "korvante.wasm"))) {
    throw new Error(`no page in ${site}: build it first with cmake --workflow --preset web`);
  }
}

// A scratch folder under TMPDIR, removed by the returned function.
export function scratch(prefix) {
  const path = mkdtempSync(join(tmpdir(), `korvante-${prefix}-`));
  return { path, remove: () => rmSync(path, { recursive: true, force: true, maxRetries: 5 }) };
}

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".mjs": "text/javascript",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".ts": "text/plain",
};

// Serves `root` on 127.0.0.1 at a port the system picks.
export async function serve(root) {
  const server = createServer((request, response) => {
    const path = normalize(join(root, decodeURIComponent(new URL(request.url, "http://x").pathname)));
    const file = path.endsWith(sep) ? join(path, "index.html") : path;
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": kTypes[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => server.close(done)),
  };
}

// The system chromium: KORVANTE_CHROMIUM, or the first of its names on PATH.
export function chromiumPath() {
  if (process.env.KORVANTE_CHROMIUM) return process.env.KORVANTE_CHROMIUM;
  for (const directory of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = join(directory, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error("no chromium on PATH (set KORVANTE_CHROMIUM, or install Debian's chromium)");
}

export async function launchBrowser() {
  const { default: puppeteer } = await import("puppeteer-core");
  const profile = scratch("chromium");
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${profile.path}`,
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), args, headless: true });
  return {
    browser,
    close: async () => {
      await browser.close();
      profile.remove();
    },
  };
}

// Runs the native program (or any command) in `directory`.
export function runNative(command, args, directory, env = {}) {
  const ran = spawnSync(command, args, { cwd: directory, env: { ...process.env, ...env }, maxBuffer: 1 << 26 });
  if (ran.error) throw ran.error;
  return { status: ran.status, stdout: ran.stdout, stderr: ran.stderr };
}

// The same, without waiting: several native runs go on at once.
export function runNativeAsync(command, args, directory, env = {}) {
  return new Promise((done, fail) => {
    execFile(command, args, { cwd: directory, env: { ...process.env, ...env }, encoding: "buffer", maxBuffer: 1 << 26 }, (error, stdout, stderr) => {
      if (error && typeof error.code !== "number") fail(error);
      else done({ status: error ? error.code : 0, stdout, stderr });
    });
  });
}
