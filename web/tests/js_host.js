// js_host.js - a host in JavaScript over the filter module alone (sc5filter.wasm): the host file and the
// output routines are JavaScript functions in the module's table, called by the filter with the types
// the header gives them, which WebAssembly checks on every call. Each workbook is read twice: with
// every output routine installed, and with only the break and data-cell routines (the filter then
// calls its do-nothing routine in place of the others). Both must see every cell position, and the
// cells they count must be those of sc5view's JSON.
//
//   node js_host.js BUILD_WEB REFERENCE_DIR FILE.cal ...
//
// REFERENCE_DIR holds <name>.json from `sc5view --format json`.
'use strict';
const fs = require('fs');
const path = require('path');

const [buildDir, referenceDir, ...files] = process.argv.slice(2);
if (!files.length) {
  console.error('usage: node js_host.js BUILD_WEB REFERENCE_DIR FILE.cal ...');
  process.exit(2);
}

const SO = { BREAK: 13, DATA_CELL: 14, TEXT_CELL: 15, MORE_TEXT: 16, COLUMNS_BEGIN: 20, COLUMN: 22,
  COLUMNS_END: 24, SECTION_TYPE: 26, DATE_BASE: 28, QUERY: 32 };
const CELL = { NUMBER: 4, EMPTY: 9, ERROR: 10 };
const BREAK = { LAST_SHEET: 2, SHEET: 3, CELL: 4 };
const FORMAT_ID = 0x0582;

// What a read of a workbook saw.
function readWorkbook(m, bytes, routines) {
  const seen = { positions: 0, numbers: 0, errors: 0, texts: 0, sheets: 0, lastBreak: 0 };
  let pos = 0;
  const added = [];
  const add = (fn, sig) => { const f = m.addFunction(fn, sig); added.push(f); return f; };
  const u32 = (ptr, value) => { m.HEAPU32[ptr >> 2] = value >>> 0; };

  // The host file: Close, Read, host2, Seek, Tell, host5, Open.
  const file = m._malloc(7 * 4);
  const table = [
    add(() => 0, 'ii'),
    add((f, buf, wanted, got) => {
      const n = Math.max(0, Math.min(wanted, bytes.length - pos));
      m.HEAPU8.set(bytes.subarray(pos, pos + n), buf);
      pos += n;
      u32(got, n);
      return 0;
    }, 'iiiii'),
    0,
    add((f, mode, offset) => {
      const to = mode === 0 ? offset : mode === 2 ? bytes.length + offset : -1;
      if (to < 0 || to > bytes.length) return -1;
      pos = to;
      return 0;
    }, 'iiii'),
    add((f, at) => { u32(at, pos); return 0; }, 'iii'),
    0,
    add(() => -1, 'iiiii'),  // no sibling files
  ];
  table.forEach((f, i) => u32(file + 4 * i, f));

  const output = {
    [SO.BREAK]: [(kind) => {
      if (kind === BREAK.CELL) ++seen.positions;
      if (kind === BREAK.SHEET || kind === BREAK.LAST_SHEET) { ++seen.sheets; seen.lastBreak = kind; }
      return 0;
    }, 'iiiii'],
    [SO.DATA_CELL]: [(cell) => {
      const kind = m.HEAPU16[(cell + 2) >> 1];
      if (kind === CELL.NUMBER) ++seen.numbers;
      if (kind === CELL.ERROR) ++seen.errors;
      return 0;
    }, 'iiii'],
    [SO.TEXT_CELL]: [() => { ++seen.texts; return 0; }, 'iiiiiii'],
    [SO.MORE_TEXT]: [() => 0, 'iiiiii'],
    [SO.COLUMNS_BEGIN]: [() => 0, 'iii'],
    [SO.COLUMN]: [() => 0, 'iiii'],
    [SO.COLUMNS_END]: [() => 0, 'iii'],
    [SO.SECTION_TYPE]: [() => 0, 'iiii'],
    [SO.DATE_BASE]: [() => 0, 'iiiii'],
    [SO.QUERY]: [() => 0, 'iiiii'],
  };

  const proc = m._VwAllocProc();
  const streamBox = m._malloc(4);
  m._VwLocalUp(file, streamBox, proc);
  const stream = m.HEAPU32[streamBox >> 2];
  if (!stream) throw new Error('VwLocalUp gave no character stream');
  for (const number of routines) m._VwSetSoRtn(number, add(...output[number]), proc);
  const info = m._malloc(16);
  try {
    if (m._VwStreamOpen(stream, FORMAT_ID, 0, info, proc) !== 0) throw new Error('not opened as a worksheet');
    for (let sheet = 0; seen.lastBreak !== BREAK.LAST_SHEET; ++sheet) {
      if (sheet > 256) throw new Error('more than 256 sheets');
      m._VwStreamSection(stream, proc);
      const before = seen.sheets;
      for (let reads = 0; seen.sheets === before; ++reads) {
        if (reads > 1000) throw new Error('the sheet did not end');
        m._VwStreamRead(stream, proc);
      }
    }
  } finally {
    m._VwLocalDown(stream, streamBox, proc);
    m._VwFreeProc(proc);
    [file, streamBox, info].forEach((p) => m._free(p));
    added.forEach((f) => m.removeFunction(f));
  }
  return seen;
}

// The cells sc5view's JSON lists, by kind, and the number of sheets.
function reference(jsonPath) {
  const doc = JSON.parse(fs.readFileSync(jsonPath, 'utf8'));
  const count = { numbers: 0, errors: 0, texts: 0, sheets: doc.sheets.length };
  for (const s of doc.sheets) {
    for (const c of s.cells) {
      if (c.kind === 'number') ++count.numbers;
      else if (c.kind === 'error') ++count.errors;
      else if (c.kind === 'text') ++count.texts;
    }
  }
  return count;
}

const Sc5Filter = require(path.resolve(buildDir, 'sc5filter.js'));
Sc5Filter({ wasmBinary: fs.readFileSync(path.join(buildDir, 'sc5filter.wasm')) }).then((m) => {
  const ALL = Object.values(SO);
  const SOME = [SO.BREAK, SO.DATA_CELL];
  let failures = 0;
  const check = (ok, what) => { if (!ok) { ++failures; console.log('FAIL ' + what); } };
  for (const file of files) {
    const failuresBefore = failures;
    const name = path.basename(file);
    const bytes = new Uint8Array(fs.readFileSync(file));
    const want = reference(path.join(referenceDir, name.replace(/\.cal$/i, '') + '.json'));
    let all, some;
    try {
      all = readWorkbook(m, bytes, ALL);
      some = readWorkbook(m, bytes, SOME);
    } catch (e) {
      check(false, name + ': ' + e);
      continue;
    }
    check(all.sheets === want.sheets, `${name}: ${all.sheets} sheets, sc5view ${want.sheets}`);
    for (const k of ['numbers', 'errors', 'texts'])
      check(all[k] === want[k], `${name}: ${all[k]} ${k}, sc5view ${want[k]}`);
    for (const k of ['positions', 'sheets', 'numbers', 'errors'])
      check(some[k] === all[k], `${name}, some routines: ${some[k]} ${k}, every routine ${all[k]}`);
    console.log(`${failures > failuresBefore ? 'FAIL' : 'ok  '} ${name}: ${all.sheets} sheets, ${all.positions} positions, ` +
      `${all.numbers} numbers, ${all.errors} errors, ${all.texts} texts; the same with only routines 13 and 14`);
  }
  console.log(failures ? `js_host: ${failures} failures` : `js_host: ${files.length} workbooks, all as sc5view`);
  process.exit(failures ? 1 : 0);
});
