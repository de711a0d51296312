// module_outputs.js - the viewer module (sc5web.wasm) under node against sc5view's own outputs:
//
//   - the JSON document, byte for byte, with the filter stopped after every 1, 7 and 4096 cells, and
//     with a read that goes on to the end of the workbook and then returns to a save point near the
//     middle of the cells and reads on from there;
//   - the CSV of every sheet, byte for byte (`--format csv`, one file per sheet);
//   - the rows of the page's stepping session, line for line against the text grid;
//   - a workbook cut short: written as far as it could be read, with sc5view's report of it;
//   - a file that is no worksheet, and one that ends within its header: refused with sc5view's reason.
//
//   node module_outputs.js BUILD_WEB REFERENCE_DIR FILE.cal ...
//
// REFERENCE_DIR holds, for each input <name>.cal, sc5view's <name>.json, <name>.txt and
// <name>.sheet<N>.csv, and <name>.err with its message when the workbook is cut short.
'use strict';
const fs = require('fs');
const path = require('path');

const [buildDir, referenceDir, ...files] = process.argv.slice(2);
if (!files.length) {
  console.error('usage: node module_outputs.js BUILD_WEB REFERENCE_DIR FILE.cal ...');
  process.exit(2);
}

let failures = 0;
function check(ok, what) {
  if (!ok) {
    ++failures;
    console.log('FAIL ' + what);
  }
  return ok;
}

// The first difference of two byte strings, for the failure's line.
function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i < n && a[i] === b[i]) ++i;
  return `at byte ${i} of ${a.length} (sc5view: ${b.length}): ` +
    JSON.stringify(Buffer.from(a.subarray(i, i + 60)).toString()) + ' / ' +
    JSON.stringify(Buffer.from(b.subarray(i, i + 60)).toString());
}

function sameBytes(got, want, what) {
  const same = got.length === want.length && Buffer.compare(Buffer.from(got), Buffer.from(want)) === 0;
  return check(same, what + ' ' + (same ? '' : firstDifference(got, want)));
}

// sc5view's text grid: per sheet its row lines (the heading line left out).
function textRows(text) {
  const sheets = [];
  for (const line of text.split('\n')) {
    const m = /^== .*: sheet (\d+) ==$/.exec(line);
    if (m) { sheets.push({ index: +m[1] - 1, lines: [], heading: null }); continue; }
    const s = sheets[sheets.length - 1];
    if (!s || line === '' && s.heading === null) continue;
    if (s.heading === null) { s.heading = line; continue; }
    s.lines.push(line);
  }
  for (const s of sheets) while (s.lines.length && s.lines[s.lines.length - 1] === '') s.lines.pop();
  return sheets;
}

// Copies `bytes` into the module's memory for the length of `call`.
function inModule(m, bytes, call) {
  const ptr = m._malloc(Math.max(bytes.length, 1));
  m.HEAPU8.set(bytes, ptr);
  try { return call(ptr, bytes.length); } finally { m._free(ptr); }
}

// m: the viewer module; r: the test module whose read returns to a save point (returned_read.cpp).
function run(m, r) {
  const withBytes = (bytes, call) => inModule(m, bytes, call);
  const result = () => m.HEAPU8.slice(m._sc5web_result(), m._sc5web_result() + m._sc5web_result_size());
  const message = () => m.UTF8ToString(m._sc5web_message());
  // The JSON document of the returned read: [result, document bytes, message].
  const returnedJson = (bytes, nameBytes, every) => {
    const ok = inModule(r, bytes, (ptr, size) => inModule(r, nameBytes, (np) => r._sc5test_returned_json(ptr, size, np, every)));
    return [ok, r.HEAPU8.slice(r._sc5test_result(), r._sc5test_result() + r._sc5test_result_size()),
      r.UTF8ToString(r._sc5test_message())];
  };

  for (const file of files) {
    const before = failures;
    const name = path.basename(file);
    const stem = name.replace(/\.[^.]*$/, '');
    const bytes = new Uint8Array(fs.readFileSync(file));
    const ref = (suffix) => path.join(referenceDir, stem + suffix);

    // A workbook cut short: sc5view wrote what it could read, exit 8, and said why on standard error.
    const errPath = ref('.err');
    const damage = fs.existsSync(errPath)
      ? fs.readFileSync(errPath, 'utf8').trim().replace('sc5view: ' + name + ': ', '') : '';

    // JSON, stopped every 1, 7, 4096 cells, and after returning to a save point (the return is made
    // for sound workbooks, so it does not watch for a cut: the output alone is compared there).
    const wantJson = new Uint8Array(fs.readFileSync(ref('.json')));
    const runs = [[1, 0], [7, 0], [4096, 0], [7, 1], [1, 1]];
    for (const [every, back] of runs) {
      const nameBytes = new TextEncoder().encode(name + '\0');
      const what = `${name}: json (stop every ${every}${back ? ', returned' : ''})`;
      if (back) {
        const [ok, got, why] = returnedJson(bytes, nameBytes, every);
        if (check(ok === 1, `${what}: ${why}`)) sameBytes(got, wantJson, `${name}: json stopped every ${every} and returned to a save point`);
        continue;
      }
      const ok = withBytes(bytes, (ptr, size) => withBytes(nameBytes, (np) => m._sc5web_json(ptr, size, np, every)));
      if (!check(ok === 1 || ok === 2, `${what}: ${message()}`)) continue;
      check(ok === (damage ? 2 : 1) && (!damage || message() === damage),
        `${what}: result ${ok}, message ${JSON.stringify(ok === 2 ? message() : '')}, sc5view ${JSON.stringify(damage)}`);
      sameBytes(result(), wantJson, `${name}: json stopped every ${every}`);
    }

    // CSV of every sheet.
    const grid = textRows(fs.readFileSync(ref('.txt'), 'utf8'));
    for (const s of grid) {
      const n = s.index + 1;
      const ok = withBytes(bytes, (ptr, size) => m._sc5web_csv(ptr, size, n));
      if (!check(ok === 1 || (damage && ok === 2), `${name}: csv of sheet ${n}: ${ok} ${message()}`)) continue;
      const csvPath = ref('.sheet' + n + '.csv');
      if (!check(fs.existsSync(csvPath), `${name}: no ${csvPath}`)) continue;
      sameBytes(result(), new Uint8Array(fs.readFileSync(csvPath)), `${name}: csv of sheet ${n}`);
    }

    // The page's session: every row line as the text grid has it.
    const session = withBytes(bytes, (ptr, size) => m._sc5web_open(ptr, size));
    if (!check(session > 0, `${name}: session not opened: ${message()}`)) continue;
    const rows = [], numbers = [];
    let state = 1, steps = 0, reported = '';
    while (state === 1) {
      state = m._sc5web_step(session, 4096);
      ++steps;
      const events = JSON.parse(m.UTF8ToString(m._sc5web_take(session)));
      for (const s of events.sheets) numbers.push(s.sheet);
      for (const [sheet, row, line] of events.rows) (rows[sheet - 1] = rows[sheet - 1] || [])[row] = line;
      if (events.damage) reported = events.damage;
    }
    m._sc5web_close(session);
    check(state === 0, `${name}: session ended with ${state}: ${message()}`);
    check(reported === damage, `${name}: session reports ${JSON.stringify(reported)}, sc5view ${JSON.stringify(damage)}`);
    // Sheets count from 1, as sc5view's headings and the page's tabs show them.
    check(numbers.join() === grid.map((s) => s.index + 1).join(), `${name}: session sheets ${numbers}`);
    let lines = 0;
    for (const s of grid) {
      const got = (rows[s.index] || []).map((l) => l === undefined ? '' : l);
      check(got.length === s.lines.length, `${name}: sheet ${s.index + 1}: ${got.length} rows, sc5view ${s.lines.length}`);
      for (let r = 0; r < s.lines.length; ++r) {
        if (!check(got[r] === s.lines[r], `${name}: sheet ${s.index + 1} row ${r + 1}: ${JSON.stringify(got[r])} / ${JSON.stringify(s.lines[r])}`)) break;
        ++lines;
      }
    }
    console.log(`${failures > before ? 'FAIL' : 'ok  '} ${name}: json x${runs.length}, csv x${grid.length}, ` +
      `${lines} grid rows in ${steps} steps` + (damage ? `; cut short, reported as sc5view does: ${damage}` : ''));
  }

  // Not a worksheet.
  const text = new TextEncoder().encode('Item,Jan,Feb\nRent,650,650\n');
  const refused = withBytes(text, (ptr, size) => m._sc5web_open(ptr, size));
  check(refused === 0 && message() === 'not a SuperCalc 5 worksheet',
    `a text file: session ${refused}, message ${JSON.stringify(message())}`);
  const nameBytes = new TextEncoder().encode('notes.txt\0');
  const json = withBytes(text, (ptr, size) => withBytes(nameBytes, (np) => m._sc5web_json(ptr, size, np, 4096)));
  check(json === 0 && message() === 'not a SuperCalc 5 worksheet', `a text file as json: ${json}, ${message()}`);

  // A worksheet whose file ends within its header: cut short, as sc5view says, not "no worksheet".
  const cut = fs.readFileSync(files[0]).subarray(0, 16);
  const cutReason = 'the file ends within its header: it is cut short, and nothing of it could be read';
  const cutSession = withBytes(cut, (ptr, size) => m._sc5web_open(ptr, size));
  check(cutSession === 0 && message() === cutReason, `a header cut short: session ${cutSession}, message ${JSON.stringify(message())}`);
  const cutJson = withBytes(cut, (ptr, size) => withBytes(nameBytes, (np) => m._sc5web_json(ptr, size, np, 4096)));
  check(cutJson === 0 && message() === cutReason, `a header cut short as json: ${cutJson}, ${message()}`);

  console.log(failures ? `module_outputs: ${failures} failures` : `module_outputs: ${files.length} workbooks, every output as sc5view's`);
  process.exit(failures ? 1 : 0);
}

const Sc5Web = require(path.resolve(buildDir, 'sc5web.js'));
const Sc5WebReturned = require(path.resolve(buildDir, 'sc5web_returned.js'));
Promise.all([Sc5Web({ wasmBinary: fs.readFileSync(path.join(buildDir, 'sc5web.wasm')) }), Sc5WebReturned()])
  .then(([m, r]) => run(m, r));
