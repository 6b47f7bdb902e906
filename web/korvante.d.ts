/** The files of a run, by name: DATA.DAT, NODI.DAT, KORVANTE.LOG, RESULTS.DAT. */
export type Files = { [name: string]: Uint8Array };

/** What one call left: as a run of the program in a directory holding `files` would. */
export interface Outcome {
  /** The exit status (its low 8 bits, as a POSIX shell sees it). */
  status: number;
  /** Standard output, byte for byte. */
  stdout: Uint8Array;
  /** Standard error, byte for byte. */
  stderr: Uint8Array;
  /** Every file as the call left it, the given ones included. */
  files: Files;
}

export interface Options {
  /** The absolute name of the directory the call runs in (default "/korvante"); diagnostics show it. */
  directory?: string;
  /** The caller shows a Fix button beside the check's messages: its notes name it where they would name korvante --fix. */
  fixButton?: boolean;
}

/** Compiles the WebAssembly once (by default the korvante.wasm beside the module); the first call does it when this was not called. */
export function load(source?: BufferSource | WebAssembly.Module | URL | string): Promise<WebAssembly.Module>;

/** One run of korvante: reads DATA.DAT and NODI.DAT, appends to KORVANTE.LOG, writes RESULTS.DAT. */
export function run(files: Files, options?: Options): Promise<Outcome>;

/** korvante --check: reads DATA.DAT and NODI.DAT as a run would and says what it would make of them. */
export function check(files: Files, options?: Options): Promise<Outcome>;

/** korvante --fix: repairs DATA.DAT and NODI.DAT as exported by a spreadsheet, each repair told on stderr, each original kept as NAME.orig. */
export function fix(files: Files, options?: Options): Promise<Outcome>;

/** korvante-plot on the files of a run (DATA.DAT, NODI.DAT, RESULTS.DAT): the SVG image on stdout. */
export function plot(files: Files, options?: Options): Promise<Outcome>;
