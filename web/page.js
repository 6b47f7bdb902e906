// The page: gathers the input files as bytes, runs the module on them and
// shows what it left, the program's own bytes, never reformatted.
(() => {
  "use strict";
  const { run, check, fix, plot, examples } = globalThis.korvante;
  const kInputs = ["DATA.DAT", "NODI.DAT", "KORVANTE.LOG"];
  const latin1 = new TextDecoder("latin1");
  const byId = (id) => document.getElementById(id);

  // The bytes each input holds; what its text area shows is their text.
  const held = {};

  // Text typed into the page becomes bytes one for one (Latin-1, as the
  // program reads bytes, not characters): line ends are LF.
  function bytesOfText(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i += 1) {
      const code = text.charCodeAt(i);
      bytes[i] = code < 256 ? code : 0x3f;
    }
    return bytes;
  }

  function setInput(name, bytes, source) {
    held[name] = bytes;
    byId(`text-${name}`).value = latin1.decode(bytes);
    byId(`source-${name}`).textContent = source;
  }

  function clearInput(name) {
    delete held[name];
    byId(`text-${name}`).value = "";
    byId(`source-${name}`).textContent = "";
  }

  async function takeFile(name, file) {
    setInput(name, new Uint8Array(await file.arrayBuffer()), `${file.name}, ${file.size} bytes, as picked`);
  }

  function inputNameFor(fileName, fallback) {
    const upper = fileName.toUpperCase();
    return kInputs.includes(upper) ? upper : fallback;
  }

  function wireInput(name) {
    const box = document.querySelector(`.input[data-file="${name}"]`);
    byId(`pick-${name}`).addEventListener("change", (event) => {
      const [file] = event.target.files;
      if (file) takeFile(name, file);
    });
    byId(`text-${name}`).addEventListener("input", (event) => {
      const text = event.target.value;
      if (text === "") {
        clearInput(name);
      } else {
        held[name] = bytesOfText(text);
        byId(`source-${name}`).textContent = `typed, ${held[name].length} bytes`;
      }
    });
    box.addEventListener("dragover", (event) => {
      event.preventDefault();
      box.classList.add("dragging");
    });
    box.addEventListener("dragleave", () => box.classList.remove("dragging"));
    box.addEventListener("drop", (event) => {
      event.preventDefault();
      event.stopPropagation();
      box.classList.remove("dragging");
      for (const file of event.dataTransfer.files) takeFile(inputNameFor(file.name, name), file);
    });
  }

  // Files dropped anywhere else go by their names.
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    for (const file of event.dataTransfer.files) {
      const name = inputNameFor(file.name, null);
      if (name) takeFile(name, file);
    }
  });

  function useExample(name) {
    const example = examples[name];
    for (const input of kInputs) {
      if (example[input]) setInput(input, example[input], `example "${name}"`);
      else clearInput(input);
    }
  }

  function gathered() {
    const files = {};
    for (const name of kInputs) if (held[name]) files[name] = held[name];
    return files;
  }

  function element(tag, attributes = {}, text) {
    const made = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
    if (text !== undefined) made.textContent = text;
    return made;
  }

  const urls = [];
  function download(name, bytes, type = "application/octet-stream") {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    urls.push(url);
    return element("a", { href: url, download: name, "data-file": name }, `Download ${name} (${bytes.length} bytes)`);
  }

  function showBytes(parent, title, bytes) {
    parent.append(element("h3", {}, title));
    parent.append(element("pre", { tabindex: "0", "data-shows": title }, latin1.decode(bytes)));
  }

  // "DATA.DAT:3:1: error: text" and "DATA.DAT:3: note: text", by file and line.
  function messagesByLine(stderr) {
    const found = {};
    const loose = [];
    for (const line of latin1.decode(stderr).split("\n")) {
      if (line === "") continue;
      const match = /^(DATA\.DAT|NODI\.DAT):(\d+)(?::\d+)?: (error|warning|note): /.exec(line);
      if (!match) {
        loose.push(line);
        continue;
      }
      const key = `${match[1]}:${match[2]}`;
      (found[key] ??= []).push({ kind: match[3], text: line });
    }
    return { found, loose };
  }

  function showCheck(outcome, files) {
    const { found, loose } = messagesByLine(outcome.stderr);
    const summary = latin1.decode(outcome.stdout);
    byId("check-fate").textContent = `korvante --check: exit status ${outcome.status}`;
    const area = byId("check-files");
    area.replaceChildren();
    area.append(element("pre", { "data-shows": "check" }, summary));
    for (const name of ["DATA.DAT", "NODI.DAT"]) {
      if (!files[name]) continue;
      area.append(element("h3", {}, name));
      const table = element("table");
      const lines = latin1.decode(files[name]).split("\n");
      if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
      lines.forEach((text, index) => {
        const messages = found[`${name}:${index + 1}`] ?? [];
        const row = element("tr");
        if (messages.length) row.className = messages.some((m) => m.kind === "error") ? "error" : "warning";
        row.append(element("td", { class: "number" }, String(index + 1)));
        row.append(element("td", {}, text.replace(/\r$/, "")));
        const cell = element("td", { class: "message" });
        for (const message of messages) cell.append(element("div", { class: message.kind }, message.text));
        row.append(cell);
        table.append(row);
      });
      const listing = element("div", { class: "listing", tabindex: "0", "aria-label": `${name} with the check's messages` });
      listing.append(table);
      area.append(listing);
    }
    if (loose.length) area.append(element("pre", {}, loose.join("\n")));
  }

  async function showPlot(files) {
    const area = byId("plot-area");
    area.replaceChildren();
    const drawn = await plot(files);
    if (drawn.status !== 0) return;
    area.append(element("h3", {}, "Plot"));
    const image = element("img", { alt: "The data points, the interpolated points and the interpolating polynomial" });
    image.src = URL.createObjectURL(new Blob([drawn.stdout], { type: "image/svg+xml" }));
    urls.push(image.src);
    area.append(image);
    byId("downloads").append(download("korvante-plot.svg", drawn.stdout, "image/svg+xml"));
  }

  function sameBytes(a, b) {
    return a !== undefined && a.length === b.length && a.every((byte, i) => byte === b[i]);
  }

  // The fix's outcome: each repair listed, what it could not settle shown as
  // it said it, and every file it wrote (the repairs, the kept originals)
  // offered with its bytes. Returns the files to check.
  async function showFix(files) {
    const outcome = await fix(files);
    const status = byId("status");
    status.textContent = `korvante --fix: exit status ${outcome.status}`;
    status.className = outcome.status === 0 ? "ok" : "failed";
    const fixed = latin1.decode(outcome.stderr).split("\n").filter((line) => / fixed: /.test(line));
    const list = byId("repairs");
    for (const line of fixed) list.append(element("li", {}, line));
    list.hidden = fixed.length === 0;
    const consoleArea = byId("console");
    if (outcome.stdout.length) showBytes(consoleArea, "Standard output", outcome.stdout);
    if (outcome.status !== 0 && outcome.stderr.length) showBytes(consoleArea, "Standard error", outcome.stderr);
    for (const [name, bytes] of Object.entries(outcome.files)) {
      if (!sameBytes(files[name], bytes)) byId("downloads").append(download(name, bytes));
    }
    return outcome.files;
  }

  let runs = 0;
  // "run", "check" or "fix"; the check follows each, of the files as they are then.
  async function act(mode) {
    for (const url of urls.splice(0)) URL.revokeObjectURL(url);
    let files = gathered();
    const status = byId("status");
    const consoleArea = byId("console");
    const filesArea = byId("files");
    const downloads = byId("downloads");
    consoleArea.replaceChildren();
    filesArea.replaceChildren();
    downloads.replaceChildren();
    byId("repairs").replaceChildren();
    byId("repairs").hidden = true;
    byId("plot-area").replaceChildren();
    if (mode === "fix") {
      files = await showFix(files);
    } else if (mode === "run") {
      const outcome = await run(files);
      status.textContent = `korvante: exit status ${outcome.status}`;
      status.className = outcome.status === 0 ? "ok" : "failed";
      if (outcome.stdout.length) showBytes(consoleArea, "Standard output", outcome.stdout);
      if (outcome.stderr.length) showBytes(consoleArea, "Standard error", outcome.stderr);
      for (const name of ["RESULTS.DAT", "KORVANTE.LOG"]) {
        if (outcome.files[name]) showBytes(filesArea, name, outcome.files[name]);
      }
      for (const [name, bytes] of Object.entries(outcome.files)) downloads.append(download(name, bytes));
      byId("outcome").hidden = false;
      // The run's own outcome is on the page; the plot and the check follow.
      performance.mark(`korvante-result-${runs + 1}`);
      if (outcome.status === 0) await showPlot(outcome.files);
    } else {
      status.textContent = "";
      status.className = "";
    }
    showCheck(await check(files, { fixButton: true }), files);
    byId("outcome").hidden = false;
    runs += 1;
    document.body.dataset.runs = String(runs);
    performance.mark(`korvante-done-${runs}`);
  }

  const select = byId("example");
  for (const name of Object.keys(examples)) select.append(element("option", { value: name }, name));
  byId("load-example").addEventListener("click", () => useExample(select.value));
  let busy = false;
  async function guarded(mode) {
    if (busy) return;
    busy = true;
    try {
      await act(mode);
    } catch (error) {
      byId("status").textContent = `The page failed: ${error.message}`;
      byId("status").className = "failed";
      byId("outcome").hidden = false;
    } finally {
      busy = false;
    }
  }
  byId("run").addEventListener("click", () => guarded("run"));
  byId("check").addEventListener("click", () => guarded("check"));
  byId("fix").addEventListener("click", () => guarded("fix"));
  kInputs.forEach(wireInput);
  useExample(Object.keys(examples)[0]);
})();
