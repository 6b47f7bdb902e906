// Lays out build/web/site: the module's package (korvante.mjs, its .wasm,
// its types, package.json, README.md, LICENSE) and the page, one HTML file
// holding its style, its script, the module with its .wasm and the bundled
// examples, so that it runs from file:// as from any static host.
//   node make_site.mjs --wasm W --version V --source ROOT --out DIR
import { copyFileSync, mkdirSync, readFileSync, readdirSync, existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const argument = (name) => {
  const at = process.argv.indexOf(`--${name}`);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`make_site: --${name} missing`);
  return process.argv[at + 1];
};
const wasm = argument("wasm");
const version = argument("version");
const source = argument("source");
const out = argument("out");
const web = join(source, "web");
mkdirSync(out, { recursive: true });

const moduleSource = readFileSync(join(web, "korvante.mjs"), "utf8");
writeFileSync(join(out, "korvante.mjs"), moduleSource);
copyFileSync(wasm, join(out, "korvante.wasm"));
copyFileSync(join(web, "korvante.d.ts"), join(out, "korvante.d.ts"));
copyFileSync(join(web, "README.md"), join(out, "README.md"));
copyFileSync(join(source, "LICENSE"), join(out, "LICENSE"));
writeFileSync(join(out, "package.json"), readFileSync(join(web, "package.json.in"), "utf8").replace("@VERSION@", version));

// The module as a classic script (a page from file:// may not import one),
// its .wasm inside it: the same code, its exports gathered on one global.
const defaultWasm = 'new URL("./korvante.wasm", import.meta.url)';
if (!moduleSource.includes(defaultWasm)) throw new Error("make_site: the module's .wasm location changed");
const exported = [...moduleSource.matchAll(/^export (?:async )?function (\w+)/gm)].map((match) => match[1]);
const wasmBase64 = readFileSync(wasm).toString("base64");
const classic = moduleSource
  .replace(defaultWasm, "bytes(kWasm)")
  .replace(/^export /gm, "");

// The examples: every directory of examples/ with both inputs.
const examples = {};
const exampleRoot = join(source, "examples");
for (const name of readdirSync(exampleRoot).sort()) {
  const data = join(exampleRoot, name, "DATA.DAT");
  const abscissae = join(exampleRoot, name, "NODI.DAT");
  if (!existsSync(data) || !existsSync(abscissae)) continue;
  examples[name] = { "DATA.DAT": readFileSync(data).toString("base64"), "NODI.DAT": readFileSync(abscissae).toString("base64") };
}
// "worked" first: the smallest, the one the page starts with.
const order = Object.keys(examples).sort((a, b) => (a === "worked" ? -1 : b === "worked" ? 1 : a.localeCompare(b)));

const script = `globalThis.korvante = (() => {
"use strict";
const kWasm = "${wasmBase64}";
function bytes(base64) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const decoded = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) decoded[i] = text.charCodeAt(i);
  return decoded;
}
${classic}
const examples = {};
for (const [name, files] of ${JSON.stringify(order.map((name) => [name, examples[name]]))}) {
  examples[name] = { "DATA.DAT": bytes(files["DATA.DAT"]), "NODI.DAT": bytes(files["NODI.DAT"]) };
}
// The compiling starts at once, beside the parsing of the rest of the page.
load();
return { ${exported.join(", ")}, examples, version: ${JSON.stringify(version)} };
})();`;

const page = readFileSync(join(web, "page.html"), "utf8")
  .replace("/*STYLE*/", () => readFileSync(join(web, "page.css"), "utf8"))
  .replace("/*MODULE*/", () => script)
  .replace("/*PAGE*/", () => readFileSync(join(web, "page.js"), "utf8"));
writeFileSync(join(out, "index.html"), page);
