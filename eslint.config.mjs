// The lint of the page's and the module's JavaScript (cmake/check_js.sh runs
// it): the recommended checks, and a few that catch real mistakes, every
// finding an error.
import js from "@eslint/js";
import globals from "globals";

const rules = {
  ...js.configs.recommended.rules,
  "no-undef": "error",
  "no-unused-vars": ["error", { args: "after-used", caughtErrors: "all" }],
  eqeqeq: ["error", "always"],
};

export default [
  {
    // The page's script, a classic script in the browser.
    files: ["web/page.js"],
    languageOptions: { sourceType: "script", globals: { ...globals.browser } },
    rules,
  },
  {
    // The module runs in the browser and under node alike.
    files: ["web/korvante.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.browser, ...globals.node } },
    rules,
  },
  {
    // Node's programs: the site's maker, the tests, the screenshot and the
    // bench.
    files: ["web/make_site.mjs", "web/tests/*.mjs", "docs/*.mjs", "bench/*.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.node } },
    rules,
  },
  {
    // The functions these hand to the page run there, on its document.
    files: ["web/tests/page.test.mjs", "bench/web_page.mjs"],
    languageOptions: { globals: { document: "readonly", DataTransfer: "readonly", DragEvent: "readonly" } },
  },
];
