// korvante in a page or in node: one run of the program, of its --check, of
// its --fix or of the plot tool on files given as bytes, in a WebAssembly instance of its
// own, so that nothing is carried from one call to the next. Nothing here
// reads or writes a file of the machine, except the module's own .wasm in
// node, and nothing goes over the network but the .wasm in a page.

const kRun = 0;
const kCheck = 1;
const kPlot = 2;
const kFix = 3;

// The directory a run takes as its current one: the diagnostics name it.
const kDefaultDirectory = "/korvante";

// Where the .wasm lies by default: beside this file.
function defaultWasm() {
  return new URL("./korvante.wasm", import.meta.url);
}

let compiled = null;

async function bytesOf(source) {
  if (source instanceof URL && source.protocol === "file:") {
    const { readFile } = await import("node:fs/promises");
    return readFile(source);
  }
  if (source instanceof URL || typeof source === "string") {
    const response = await fetch(source);
    if (!response.ok) throw new Error(`korvante: cannot load ${source}: ${response.status}`);
    return response.arrayBuffer();
  }
  return source;
}

/**
 * Compiles the module's WebAssembly once, from `source` (its bytes, a
 * compiled WebAssembly.Module, or a URL), by default the korvante.wasm
 * beside this file. Called by the first run when not called before.
 */
export function load(source) {
  if (compiled === null || source !== undefined) {
    const from = source ?? defaultWasm();
    const attempt = (async () => {
      if (from instanceof WebAssembly.Module) return from;
      const bytes = await bytesOf(from);
      // A module this small compiles at once where it stands (some
      // milliseconds); handed to the background, it waits behind whatever
      // the page's start keeps the main thread busy with.
      return new WebAssembly.Module(bytes);
    })();
    // A failed load is tried again by the next call.
    attempt.catch(() => {
      if (compiled === attempt) compiled = null;
    });
    compiled = attempt;
  }
  return compiled;
}

// The end of a run jumps back to where the run began (a longjmp in the
// module): the jump is this value thrown through the run's frames and
// caught where the module made the call that set the jump's target.
const kJump = Symbol("korvante: the jump to the end of a run");

// Names cross as UTF-8 both ways, so that a name comes back as it was given;
// the files' own bytes are never decoded here.
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function unavailable(name) {
  return () => {
    throw new Error(`korvante: ${name} is not available on this platform`);
  };
}

function instantiate(module) {
  let exports = null;
  let returned = 0;
  const imports = {
    env: {
      invoke_v(index) {
        const stack = exports.stackSave();
        try {
          exports.__indirect_function_table.get(index)();
        } catch (thrown) {
          exports.stackRestore(stack);
          if (thrown !== kJump) throw thrown;
          exports.setThrew(1, 0);
        }
      },
      _emscripten_throw_longjmp() {
        throw kJump;
      },
      getTempRet0: () => returned,
      setTempRet0(value) {
        returned = value;
      },
      emscripten_notify_memory_growth() {},
      // WebAssembly shows no code address: a traceback would have none to
      // show, and this platform has no traceback.
      emscripten_return_address: () => 0,
      __syscall_getcwd: unavailable("getcwd"),
      __syscall_readlink: unavailable("readlink"),
    },
    // The C library's own streams and clock: linked in, never used by a run,
    // whose streams are the platform's (its ends flush them, empty).
    wasi_snapshot_preview1: {
      proc_exit: unavailable("a process exit"),
      clock_time_get: unavailable("the clock"),
      fd_write: unavailable("the C library's output"),
      fd_seek: unavailable("the C library's output"),
      fd_close: unavailable("the C library's output"),
    },
  };
  exports = new WebAssembly.Instance(module, imports).exports;
  exports._initialize();
  return exports;
}

function bytesIn(exports, pointer, length) {
  return new Uint8Array(exports.memory.buffer, pointer, length);
}

function handIn(exports, bytes) {
  const pointer = exports.korvante_web_allocate(bytes.length);
  bytesIn(exports, pointer, bytes.length).set(bytes);
  return pointer;
}

function cString(exports, pointer) {
  const memory = new Uint8Array(exports.memory.buffer);
  let end = pointer;
  while (memory[end] !== 0) end += 1;
  return decoder.decode(memory.subarray(pointer, end));
}

function asBytes(name, value) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  throw new TypeError(`korvante: ${name} must be a Uint8Array`);
}

function putFiles(exports, files, directory) {
  const path = encoder.encode(directory);
  const pathAt = handIn(exports, path);
  exports.korvante_web_set_directory(pathAt, path.length);
  exports.korvante_web_free(pathAt);
  for (const [name, value] of Object.entries(files ?? {})) {
    if (value === undefined || value === null) continue;
    const bytes = asBytes(name, value);
    const nameBytes = encoder.encode(name);
    const nameAt = handIn(exports, nameBytes);
    const bytesAt = handIn(exports, bytes);
    exports.korvante_web_put_file(nameAt, nameBytes.length, bytesAt, bytes.length);
    exports.korvante_web_free(bytesAt);
    exports.korvante_web_free(nameAt);
  }
}

function takeFiles(exports) {
  const files = {};
  const count = exports.korvante_web_file_count();
  for (let index = 0; index < count; index += 1) {
    const name = cString(exports, exports.korvante_web_file_name(index));
    const at = exports.korvante_web_file_bytes(index);
    files[name] = bytesIn(exports, at, exports.korvante_web_file_length(index)).slice();
  }
  return files;
}

function takeStream(exports, stream) {
  const at = exports.korvante_web_stream_bytes(stream);
  return bytesIn(exports, at, exports.korvante_web_stream_length(stream)).slice();
}

async function start(mode, files, options = {}) {
  const module = await load();
  const exports = instantiate(module);
  putFiles(exports, files, options.directory ?? kDefaultDirectory);
  if (options.fixButton) exports.korvante_web_offer_fix_button();
  const status = exports.korvante_web_start(mode) >>> 0;
  return {
    status,
    stdout: takeStream(exports, 1),
    stderr: takeStream(exports, 2),
    files: takeFiles(exports),
  };
}

/** One run of korvante on the files (DATA.DAT, NODI.DAT, perhaps KORVANTE.LOG). */
export function run(files, options) {
  return start(kRun, files, options);
}

/** korvante --check on the files: what a run would make of them. */
export function check(files, options) {
  return start(kCheck, files, options);
}

/** korvante --fix on the files: each repair on stderr, the repaired files and their .orig. */
export function fix(files, options) {
  return start(kFix, files, options);
}

/** korvante-plot on the files of a run: the SVG image on stdout. */
export function plot(files, options) {
  return start(kPlot, files, options);
}
