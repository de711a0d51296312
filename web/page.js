// page.js - the page around the module: files in, workbooks as tabs, the grid as the text grid lays it
// out. The module does the reading and decides every character a cell shows; this script only places
// those characters, cuts rows at the column positions and keeps the work in slices so the page stays
// responsive while a large workbook streams in.
'use strict';
(function () {
  const ROW_PX = 20;          // one grid row, as in page.css (--row)
  const STEP_CELLS = 4096;    // cells per call of the module before looking at the clock again
  const SLICE_MS = 8;         // work per slice before the page gets the event loop back
  const OVERSCAN = 40;        // rows rendered beyond the visible ones, above and below

  const $ = (id) => document.getElementById(id);
  const grid = $('grid'), space = $('grid-space'), head = $('grid-head'), rowsBox = $('grid-rows');

  let mod = null;             // the module once it is ready
  const pending = [];         // files chosen before the module was ready
  const workbooks = [];
  let current = null;         // the workbook shown
  let renderQueued = false;

  // Timings of the latest batch of files, for people and for the browser test.
  const timings = { chosen: 0, firstRows: 0, finished: 0 };

  // ---- module calls -----------------------------------------------------------------------------

  function withBytes(bytes, call) {
    const ptr = mod._malloc(Math.max(bytes.length, 1));
    if (!ptr) throw new Error('not enough memory for ' + bytes.length + ' bytes');
    mod.HEAPU8.set(bytes, ptr);
    try { return call(ptr, bytes.length); } finally { mod._free(ptr); }
  }

  function withText(text, call) {
    const utf8 = new TextEncoder().encode(text + '\0');
    return withBytes(utf8, (ptr) => call(ptr));
  }

  const moduleMessage = () => mod.UTF8ToString(mod._sc5web_message());
  const moduleResult = () => mod.HEAPU8.slice(mod._sc5web_result(), mod._sc5web_result() + mod._sc5web_result_size());

  // ---- messages and progress --------------------------------------------------------------------

  function showMessage(text) {
    const box = $('message');
    box.textContent = text;
    box.hidden = !text;
  }

  function addMessage(text) {
    const box = $('message');
    showMessage(box.hidden || !box.textContent ? text : box.textContent + '\n' + text);
  }

  function showProgress() {
    const wb = current;
    $('toolbar').hidden = !wb;
    if (!wb) return;
    const bar = $('progress-bar');
    const cells = wb.cells.toLocaleString('en-US');
    if (wb.state === 'reading') {
      bar.hidden = false;
      bar.value = wb.bytes.length ? wb.position / wb.bytes.length : 1;
      $('progress-text').textContent = 'reading ' + wb.name + ': ' + cells + ' cells so far';
    } else {
      bar.hidden = true;
      $('progress-text').textContent = wb.name + ': ' + cells + ' cells' +
        (wb.state === 'failed' ? ', reading stopped (see the message above)' : '') +
        (wb.state === 'damaged' ? ', cut short (see the message above)' : '');
    }
  }

  // ---- opening files ----------------------------------------------------------------------------

  function openFiles(fileList) {
    const files = Array.from(fileList);
    if (!files.length) return;
    showMessage('');
    timings.chosen = performance.now();
    timings.firstRows = 0;
    timings.finished = 0;
    if (!mod) { pending.push(...files); return; }
    files.reduce((chain, f) => chain.then(() => openFile(f)), Promise.resolve());
  }

  async function openFile(file) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      addMessage(file.name + ': cannot read the file: ' + e.message);
      return;
    }
    const session = withBytes(bytes, (ptr, n) => mod._sc5web_open(ptr, n));
    if (!session) {
      addMessage(file.name + ': ' + moduleMessage());
      return;
    }
    const wb = { name: file.name, bytes, session, sheets: [], sheet: 0, cells: 0, position: 0, state: 'reading' };
    workbooks.push(wb);
    select(wb);
    pump();
  }

  // ---- streaming --------------------------------------------------------------------------------

  // Column offsets within a row's line: the row number's room, then each column's width and a gap.
  function addSheet(wb, s) {
    const offsets = [];
    let at = s.prefix;
    for (const c of s.columns) { offsets.push(at); at += c.width + 1; }
    wb.sheets[s.sheet] = { index: s.sheet, columns: s.columns, offsets, lines: [], kinds: [] };
  }

  function apply(wb, events) {
    for (const s of events.sheets) addSheet(wb, s);
    let visibleChanged = false, grown = false;
    for (const [sheet, row, line, kinds] of events.rows) {
      const sh = wb.sheets[sheet];
      sh.lines[row] = line;
      sh.kinds[row] = kinds;
      if (wb === current && sheet === wb.sheet) {
        grown = true;
        // Rows below the rendered ones only make the grid taller.
        if (row < rendered.last + OVERSCAN) visibleChanged = true;
      }
    }
    if (grown && !visibleChanged) sizeGrid();
    wb.cells = events.cells;
    wb.position = events.position;
    if (events.damage) wb.damage = events.damage;
    if (events.sheets.length && wb === current) renderTabs();
    if (visibleChanged || events.sheets.length) queueRender();
  }

  function take(wb) {
    apply(wb, JSON.parse(mod.UTF8ToString(mod._sc5web_take(wb.session))));
  }

  function finish(wb, state) {
    wb.state = state;
    mod._sc5web_close(wb.session);
    wb.session = 0;
  }

  // Steps every workbook still reading, round robin, for one slice of time; then yields to the browser,
  // which renders a frame before the next slice runs.
  let pumping = false;

  function pump() {
    if (pumping) return;
    pumping = true;
    setTimeout(slice, 0);
  }

  function slice() {
    const until = performance.now() + SLICE_MS;
    let reading = workbooks.filter((wb) => wb.state === 'reading');
    while (reading.length && performance.now() < until) {
      for (const wb of reading) {
        const result = mod._sc5web_step(wb.session, STEP_CELLS);
        if (result < 0) {
          const reason = moduleMessage();
          take(wb);
          finish(wb, 'failed');
          addMessage(wb.name + ': the worksheet is damaged: ' + reason +
            '. The rows shown are those read before the damage.');
        } else {
          take(wb);
          if (result === 0) finish(wb, wb.damage ? 'damaged' : 'done');
          if (wb.damage) addMessage(wb.name + ': ' + wb.damage + '. The page shows what could be read.');
        }
      }
      reading = reading.filter((wb) => wb.state === 'reading');
    }
    showProgress();
    if (reading.length) {
      setTimeout(slice, 0);
    } else {
      pumping = false;
      if (!timings.finished) timings.finished = performance.now();
    }
  }

  // ---- tabs -------------------------------------------------------------------------------------

  function select(wb) {
    current = wb;
    renderWorkbooks();
    renderTabs();
    grid.scrollTop = 0;
    grid.scrollLeft = 0;
    queueRender();
    showProgress();
  }

  function renderWorkbooks() {
    const nav = $('workbooks');
    nav.replaceChildren(...workbooks.map((wb) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = wb.name;
      b.dataset.name = wb.name;
      b.className = wb === current ? 'current' : '';
      b.onclick = () => select(wb);
      const close = document.createElement('span');
      close.className = 'close';
      close.textContent = '\u00d7';
      close.title = 'Close ' + wb.name;
      close.onclick = (e) => { e.stopPropagation(); closeWorkbook(wb); };
      b.appendChild(close);
      return b;
    }));
  }

  // Forgets a workbook: its session, its bytes and its rows.
  function closeWorkbook(wb) {
    if (wb.session) finish(wb, 'closed');
    workbooks.splice(workbooks.indexOf(wb), 1);
    if (current === wb) {
      current = workbooks[workbooks.length - 1] || null;
      headOf = null;
    }
    select(current);
  }

  function renderTabs() {
    const nav = $('sheets');
    if (!current) { nav.replaceChildren(); return; }
    nav.replaceChildren(...current.sheets.filter(Boolean).map((sh) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = 'Sheet ' + (sh.index + 1);
      b.className = sh.index === current.sheet ? 'current' : '';
      b.dataset.sheet = sh.index;
      b.onclick = () => {
        current.sheet = sh.index;
        renderTabs();
        grid.scrollTop = 0;
        queueRender();
      };
      return b;
    }));
  }

  // ---- the grid ---------------------------------------------------------------------------------

  function queueRender() {
    if (renderQueued) return;
    renderQueued = true;
    requestAnimationFrame(() => { renderQueued = false; renderGrid(); });
  }

  function cellBox(text, width, last, kind) {
    const d = document.createElement('div');
    d.className = 'cell' + (last ? ' last' : '') + (kind && kind !== ' ' && kind !== 't' ? ' ' + kind : '');
    d.style[last ? 'minWidth' : 'width'] = (width + 1) + 'ch';
    d.textContent = text;
    return d;
  }

  function numberBox(text) {
    const d = document.createElement('div');
    d.className = 'num';
    d.textContent = text;
    return d;
  }

  let headOf = null;  // the sheet whose heading is shown

  function renderHead(sh) {
    if (headOf === sh) return;
    headOf = sh;
    const n = sh ? sh.columns.length : 0;
    head.replaceChildren(numberBox(''), ...(sh ? sh.columns.map((c, i) => {
      const d = cellBox(c.name, c.width, i === n - 1, '');
      d.style.paddingRight = '1ch';
      return d;
    }) : []));
  }

  // The rows the grid holds now (first included, last not).
  const rendered = { first: 0, last: 0 };

  // The grid's height for the rows so far; returns their count.
  function sizeGrid() {
    const sh = current && current.sheets[current.sheet];
    const count = sh ? sh.lines.length : 0;
    space.style.height = ((count + 1) * ROW_PX) + 'px';
    return count;
  }

  function renderGrid() {
    const sh = current && current.sheets[current.sheet];
    renderHead(sh || null);
    if (!sh) {
      space.style.height = '';
      rowsBox.replaceChildren();
      return;
    }
    const count = sizeGrid();
    const first = Math.max(0, Math.floor(grid.scrollTop / ROW_PX) - OVERSCAN);
    const last = Math.min(count, Math.ceil((grid.scrollTop + grid.clientHeight) / ROW_PX) + OVERSCAN);
    rowsBox.style.top = ((first + 1) * ROW_PX) + 'px';
    const n = sh.columns.length;
    const rows = [];
    for (let r = first; r < last; ++r) {
      const line = sh.lines[r] || '';
      const kinds = sh.kinds[r] || '';
      const row = document.createElement('div');
      row.className = 'row';
      row.dataset.row = r;
      row.appendChild(numberBox(String(r + 1)));
      const texts = [];
      for (let i = 0; i < n; ++i) {
        const from = sh.offsets[i];
        texts.push(i === n - 1 ? line.substring(from) : line.substring(from, from + sh.columns[i].width + 1));
      }
      for (let i = 0; i < n; ++i) {
        const box = cellBox(texts[i], sh.columns[i].width, i === n - 1, kinds[i]);
        // A text that runs on into an empty neighbour is drawn without the line between them.
        if (i + 1 < n && kinds[i + 1] === ' ' && texts[i + 1].trim()) box.classList.add('runs-on');
        row.appendChild(box);
      }
      rows.push(row);
    }
    rowsBox.replaceChildren(...rows);
    rendered.first = first;
    rendered.last = last;
    // What is on screen, for the browser test to wait on.
    Object.assign(rowsBox.dataset, { workbook: current.name, sheet: sh.index, first, last });
    if (rows.length && !timings.firstRows) timings.firstRows = performance.now();
  }

  grid.addEventListener('scroll', queueRender, { passive: true });
  window.addEventListener('resize', queueRender);

  // ---- downloads --------------------------------------------------------------------------------

  function save(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  const stem = (name) => name.replace(/\.[^.]*$/, '');

  $('download-csv').onclick = () => {
    if (!current) return;
    const n = current.sheet + 1;
    const ok = withBytes(current.bytes, (ptr, size) => mod._sc5web_csv(ptr, size, n));
    if (!ok) { addMessage(current.name + ': ' + moduleMessage()); return; }
    save(moduleResult(), stem(current.name) + '.sheet' + n + '.csv', 'text/csv');
    if (ok === 2) addMessage(current.name + ': ' + moduleMessage() + '. The CSV holds what could be read.');
  };

  $('download-json').onclick = () => {
    if (!current) return;
    const wb = current;
    const ok = withBytes(wb.bytes, (ptr, size) =>
      withText(wb.name, (name) => mod._sc5web_json(ptr, size, name, STEP_CELLS, 0)));
    if (!ok) { addMessage(wb.name + ': ' + moduleMessage()); return; }
    save(moduleResult(), stem(wb.name) + '.json', 'application/json');
    if (ok === 2) addMessage(wb.name + ': ' + moduleMessage() + '. The JSON holds what could be read.');
  };

  // ---- file input and dropping ------------------------------------------------------------------

  $('files').addEventListener('change', (e) => { openFiles(e.target.files); e.target.value = ''; });

  let dragDepth = 0;
  document.addEventListener('dragenter', (e) => { e.preventDefault(); ++dragDepth; $('drop-cover').hidden = false; });
  document.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; $('drop-cover').hidden = true; } });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    dragDepth = 0;
    $('drop-cover').hidden = true;
    if (e.dataTransfer && e.dataTransfer.files.length) openFiles(e.dataTransfer.files);
  });

  // ---- start ------------------------------------------------------------------------------------

  // What the browser test reads: the workbooks' state and the timings, no handle on the internals.
  window.sc5page = {
    ready: () => mod !== null,
    timings: () => Object.assign({}, timings),
    workbooks: () => workbooks.map((wb) => ({ name: wb.name, state: wb.state, cells: wb.cells,
      sheets: wb.sheets.filter(Boolean).map((s) => ({ index: s.index, rows: s.lines.length })) })),
    memory: () => ({ wasmBytes: mod ? mod.HEAPU8.length : 0 }),
  };

  // The module's bytes are in the page (make_page.js), so the glue has nothing to fetch.
  const wasmBinary = Uint8Array.from(atob(SC5_MODULE_BASE64), (c) => c.charCodeAt(0));
  Sc5Web({ wasmBinary }).then((m) => {
    mod = m;
    if (pending.length) openFiles(pending.splice(0));
  }, (e) => showMessage('The page could not start its reader: ' + e));
})();
