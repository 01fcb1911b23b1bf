// Under node the game reads its .wasm from the file beside it. This toolchain's loader prefers
// fetch() whenever one exists, and node's fetch takes URLs, not file paths: hide it from the
// loader (a module-scope name; node's own fetch stays as it is for everything else).
var fetch = undefined;
