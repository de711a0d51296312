// check_face.js - the face of the filter module (sc5filter.wasm), as check_face.sh checks the shared
// library's: it exports exactly the names of filter/exports.map, the allocator a host needs (malloc,
// free) and the toolchain's own plumbing, and imports nothing but the heap's growth.
//
//   node check_face.js MODULE.wasm EXPORTS_MAP
'use strict';
const fs = require('fs');

const [wasmPath, mapPath] = process.argv.slice(2);
if (!mapPath) {
  console.error('usage: node check_face.js MODULE.wasm EXPORTS_MAP');
  process.exit(2);
}

// The names of the version script's global block.
function mapNames(text) {
  const body = text.replace(/\/\*[\s\S]*?\*\//g, '');
  const global = /global:([\s\S]*?)local:/.exec(body);
  if (!global) throw new Error('no global block in ' + mapPath);
  return global[1].split(/[;\s]+/).filter(Boolean);
}

const HOST_NEEDS = ['malloc', 'free'];
// The linear memory, the function table a host adds its routines to, the constructors and the stack
// helpers every module of this toolchain exports; errno's location comes with malloc.
const TOOLCHAIN = ['memory', '__indirect_function_table', '__wasm_call_ctors', 'stackSave', 'stackRestore',
  'stackAlloc', '__errno_location'];
const IMPORTS_ALLOWED = ['env.emscripten_resize_heap', 'env.emscripten_memcpy_big'];

const filterModule = new WebAssembly.Module(fs.readFileSync(wasmPath));
const want = new Set([...mapNames(fs.readFileSync(mapPath, 'utf8')), ...HOST_NEEDS, ...TOOLCHAIN]);
const have = new Set(WebAssembly.Module.exports(filterModule).map((e) => e.name));
const extra = [...have].filter((n) => !want.has(n)).sort();
const missing = [...want].filter((n) => !have.has(n) && !TOOLCHAIN.includes(n)).sort();
const imports = WebAssembly.Module.imports(filterModule).map((i) => i.module + '.' + i.name);
const foreign = imports.filter((i) => !IMPORTS_ALLOWED.includes(i)).sort();

let failed = false;
const fail = (text) => { failed = true; console.log('FAIL: ' + text); };
if (extra.length) fail('exported but not in the map: ' + extra.join(' '));
if (missing.length) fail('in the map but not exported: ' + missing.join(' '));
if (foreign.length) fail('imports beyond the heap growth: ' + foreign.join(' '));
const size = fs.statSync(wasmPath).size;
if (!failed) {
  console.log(`check_face: ${wasmPath}: ${have.size} exports (${want.size - TOOLCHAIN.length} of the map and ` +
    `the allocator, the rest the toolchain's), imports ${imports.join(' ') || 'nothing'}; ${size} bytes`);
}
process.exit(failed ? 1 : 0);
