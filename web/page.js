// page.js - the page around the readers: files in, workbooks as tabs, the grid as the text grid lays it
// out, a cell cursor and selection, the cell's details, finding, copying and downloads. Each workbook
// is read by a worker of its own (worker.js), which decides every character a cell shows; this script
// only places those characters, cuts rows at the column positions and asks the worker the rest.
'use strict';
(function () {
  const OVERSCAN = 12;        // rows rendered beyond the visible ones, above and below
  const FIND_LIMIT = 100000;  // matches listed (all are counted)

  const $ = (id) => document.getElementById(id);
  const grid = $('grid'), space = $('grid-space'), head = $('grid-head'), rowsBox = $('grid-rows');

  let moduleBytes = null;     // the module, for each new worker
  let workerUrl = null;
  const workbooks = [];
  let current = null;         // the workbook shown
  let renderQueued = false;
  let rowPx = 20;             // one grid row: grows with the grid's font (see measureRows)
  let nextAsk = 1;

  // Timings of the latest batch of files, for people and for the browser test.
  const timings = { chosen: 0, firstRows: 0, finished: 0 };

  // ---- messages -----------------------------------------------------------------------------------

  // Messages about files that opened no workbook, and each workbook's own: a workbook's are shown while
  // it is the one on screen. Each can be dismissed.
  let generalMessages = [];

  function renderMessages() {
    const box = $('messages');
    const list = generalMessages.map((text, i) => ({ text, dismiss: () => { generalMessages.splice(i, 1); } }));
    if (current) {
      current.messages.forEach((text, i) => list.push({ text, dismiss: () => { current.messages.splice(i, 1); } }));
    }
    box.replaceChildren(...list.map((m) => {
      const d = document.createElement('div');
      d.className = 'message';
      d.setAttribute('role', 'alert');
      const t = document.createElement('span');
      t.textContent = m.text;
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'dismiss';
      b.textContent = 'Dismiss';
      b.setAttribute('aria-label', 'Dismiss this message');
      b.onclick = () => { m.dismiss(); renderMessages(); };
      d.append(t, b);
      return d;
    }));
  }

  function addMessage(text, wb) {
    (wb ? wb.messages : generalMessages).push(text);
    renderMessages();
  }

  function showProgress() {
    const wb = current;
    $('toolbar').hidden = !wb;
    $('cellbar').hidden = !wb;
    $('empty-note').hidden = !!wb;
    if (!wb) return;
    $('download-xlsx').hidden = $('download-ods').hidden = !wb.packages;
    const bar = $('progress-bar');
    const cells = wb.filled.toLocaleString('en-US') + (wb.filled === 1 ? ' cell' : ' cells');
    if (wb.state === 'reading') {
      bar.hidden = false;
      bar.value = wb.size ? wb.position / wb.size : 1;
      $('progress-text').textContent = 'reading ' + wb.name + ': ' + cells + ' so far';
    } else {
      bar.hidden = true;
      $('progress-text').textContent = wb.name + ': ' + cells +
        (wb.state === 'failed' ? ', reading stopped (see the message above)' : '') +
        (wb.state === 'damaged' ? ', cut short (see the message above)' : '');
    }
  }

  // ---- the workers ----------------------------------------------------------------------------------

  // A question to a workbook's worker; the answer's promise.
  function ask(wb, what, fields) {
    const id = nextAsk++;
    return new Promise((resolve) => {
      wb.asks.set(id, { resolve });
      wb.worker.postMessage(Object.assign({ type: 'ask', ask: id, what }, fields || {}));
    });
  }

  // The workers' messages wait in one queue that is worked through a few milliseconds at a time, so
  // rows that arrive together never hold up a frame.
  const INBOX_MS = 6;
  const inbox = [];
  let draining = false;

  function receive(wb, m) {
    inbox.push([wb, m]);
    if (!draining) { draining = true; setTimeout(drain, 0); }
  }

  function drain() {
    const until = performance.now() + INBOX_MS;
    while (inbox.length && performance.now() < until) {
      const [wb, m] = inbox.shift();
      if (workbooks.includes(wb)) onWorkerMessage(wb, m);
    }
    if (inbox.length) setTimeout(drain, 0);
    else draining = false;
  }

  function onWorkerMessage(wb, m) {
    if (m.memory) wb.memory = m.memory;
    switch (m.type) {
    case 'refused':
      closeWorkbook(wb);
      addMessage(wb.name + ': ' + m.message);
      break;
    case 'opened':
      wb.packages = !!m.packages;
      showProgress();
      break;
    case 'rows':
      for (const events of JSON.parse(m.events)) apply(wb, events);
      if (m.state === 'failed') {
        wb.state = 'failed';
        addMessage(wb.name + ': the worksheet is damaged: ' + m.failure +
          '. The rows shown are those read before the damage.', wb);
      } else if (m.state === 'ended') {
        wb.state = wb.damage ? 'damaged' : 'done';
        if (wb.damage) addMessage(wb.name + ': ' + wb.damage + '. The page shows what could be read.', wb);
      }
      if (wb.state !== 'reading') {
        renderWorkbooks();
        if (!workbooks.some((w) => w.state === 'reading') && !timings.finished) timings.finished = performance.now();
      }
      if (wb === current) showProgress();
      break;
    case 'answer': {
      const a = wb.asks.get(m.ask);
      if (!a) break;
      wb.asks.delete(m.ask);
      a.resolve(m);
      break;
    }
    }
  }

  // ---- opening files --------------------------------------------------------------------------------

  function openFiles(fileList) {
    const files = Array.from(fileList);
    if (!files.length) return;
    generalMessages = [];
    timings.chosen = performance.now();
    timings.firstRows = 0;
    timings.finished = 0;
    for (const f of files) openFile(f);
  }

  function openFile(file) {
    const wb = { name: file.name, worker: null, sheets: [], sheet: 0, cells: 0, filled: 0, position: 0,
      size: file.size, state: 'reading', damage: '', messages: [], asks: new Map(), memory: 0 };
    workbooks.push(wb);
    select(wb);
    // The worker reads the file itself: not even its bytes pass through this thread.
    wb.worker = new Worker(workerUrl);
    wb.worker.onmessage = (e) => receive(wb, e.data);
    wb.worker.onerror = (e) => {
      if (wb.state === 'reading') wb.state = 'failed';
      addMessage(wb.name + ': the reader stopped: ' + (e.message || 'unknown error'), wb);
      showProgress();
    };
    wb.worker.postMessage({ type: 'open', name: file.name, module: moduleBytes, file });
  }

  // ---- rows as they come ----------------------------------------------------------------------------

  // Column offsets within a row's line: the row number's room, then each column's width and a gap.
  // The page keeps the sheets by position (index from 0); the worker and the module number them from 1,
  // as the tabs show them.
  function addSheet(wb, s) {
    const offsets = [];
    let at = s.prefix;
    for (const c of s.columns) { offsets.push(at); at += c.width + 1; }
    wb.sheets[s.sheet - 1] = { index: s.sheet - 1, columns: s.columns, first: s.first, offsets, lines: [], kinds: [],
      filled: 0, cursor: { row: 0, col: 0 }, end: { row: 0, col: 0 }, all: false, widths: [] };
  }

  const filledIn = (kinds) => { let n = 0; for (let i = 0; i < kinds.length; ++i) if (kinds[i] !== ' ') ++n; return n; };

  function apply(wb, events) {
    for (const s of events.sheets) addSheet(wb, s);
    let visibleChanged = false, grown = false;
    for (const [number, row, line, kinds] of events.rows) {
      const sheet = number - 1;
      const sh = wb.sheets[sheet];
      sh.lines[row] = line;
      sh.kinds[row] = kinds;
      const n = filledIn(kinds);
      sh.filled += n;
      wb.filled += n;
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

  // ---- tabs -----------------------------------------------------------------------------------------

  function select(wb) {
    current = wb;
    renderWorkbooks();
    renderTabs();
    renderMessages();
    grid.scrollTop = 0;
    grid.scrollLeft = 0;
    headOf = undefined;
    queueRender();
    showProgress();
    showCell();
  }

  function renderWorkbooks() {
    const nav = $('workbooks');
    nav.replaceChildren(...workbooks.map((wb) => {
      const tab = document.createElement('span');
      tab.className = 'workbook' + (wb === current ? ' current' : '') + (wb.state === 'damaged' || wb.state === 'failed' ? ' damaged' : '');
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'tab';
      b.textContent = wb.name;
      b.dataset.name = wb.name;
      if (wb === current) b.setAttribute('aria-current', 'true');
      if (tab.classList.contains('damaged')) {
        const mark = document.createElement('span');
        mark.className = 'mark';
        mark.textContent = ' (damaged)';
        b.appendChild(mark);
      }
      b.onclick = () => select(wb);
      const close = document.createElement('button');
      close.type = 'button';
      close.className = 'close';
      close.dataset.name = wb.name;
      close.textContent = '\u00d7';
      close.title = 'Close ' + wb.name;
      close.setAttribute('aria-label', 'Close ' + wb.name);
      close.onclick = () => closeWorkbook(wb);
      tab.append(b, close);
      return tab;
    }));
  }

  // Forgets a workbook: its worker ends, and with it the module's memory, the bytes and the cells.
  function closeWorkbook(wb) {
    const at = workbooks.indexOf(wb);
    if (at < 0) return;
    if (wb.worker) {
      wb.worker.terminate();
      // The ended worker may outlive this call; its handlers must not keep the workbook.
      wb.worker.onmessage = wb.worker.onerror = null;
    }
    wb.worker = null;
    wb.sheets = [];
    if (found && found.workbook === wb) found = null;
    for (const a of wb.asks.values()) a.resolve({ failure: 'the workbook was closed' });
    workbooks.splice(at, 1);
    if (current === wb) current = workbooks[Math.min(at, workbooks.length - 1)] || null;
    select(current);
    const still = document.querySelector('#workbooks .workbook.current .tab');
    if (still && document.activeElement === document.body) still.focus();
  }

  function renderTabs() {
    const nav = $('sheets');
    if (!current) { nav.replaceChildren(); return; }
    nav.replaceChildren(...current.sheets.filter(Boolean).map((sh) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = 'Sheet ' + (sh.index + 1);
      b.className = sh.index === current.sheet ? 'current' : '';
      if (sh.index === current.sheet) b.setAttribute('aria-current', 'true');
      b.dataset.sheet = sh.index;
      b.onclick = () => showSheet(sh.index);
      return b;
    }));
    const on = nav.querySelector('.current');
    if (on && on.scrollIntoView) on.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  function showSheet(index) {
    current.sheet = index;
    renderTabs();
    grid.scrollTop = 0;
    grid.scrollLeft = 0;
    headOf = undefined;
    queueRender();
    showCell();
  }

  // ---- the grid -------------------------------------------------------------------------------------

  const sheetShown = () => current && current.sheets[current.sheet];

  // The rows are as tall as the grid's font needs: a larger minimum font size makes them taller.
  function measureRows() {
    const size = parseFloat(getComputedStyle(grid).fontSize) || 13;
    const px = Math.max(20, Math.round(size * 1.54));
    if (px !== rowPx) {
      rowPx = px;
      document.documentElement.style.setProperty('--row', px + 'px');
    }
  }

  function queueRender() {
    if (renderQueued) return;
    renderQueued = true;
    requestAnimationFrame(() => { renderQueued = false; renderGrid(); });
  }

  function widthOf(sh, i) {
    return sh.widths[i] ? sh.widths[i] + 'px' : (sh.columns[i].width + 1) + 'ch';
  }

  function cellBox(text, sh, i, last, kind) {
    const d = document.createElement('div');
    d.className = 'cell' + (last ? ' last' : '') + (kind && kind !== ' ' && kind !== 't' ? ' ' + kind : '');
    d.style[last && !sh.widths[i] ? 'minWidth' : 'width'] = widthOf(sh, i);
    d.textContent = text;
    return d;
  }

  function numberBox(text, role) {
    const d = document.createElement('div');
    d.className = 'num';
    d.textContent = text;
    if (role) d.setAttribute('role', role);
    return d;
  }

  let headOf;  // the sheet whose heading is shown (none yet: not even the empty one)

  function renderHead(sh) {
    if (headOf === sh) return;
    headOf = sh;
    const n = sh ? sh.columns.length : 0;
    const corner = numberBox('', sh ? 'columnheader' : null);
    if (sh) corner.innerHTML = '<span class="vh">Row</span>';
    head.replaceChildren(corner, ...(sh ? sh.columns.map((c, i) => {
      const d = cellBox(c.name, sh, i, i === n - 1, '');
      d.setAttribute('role', 'columnheader');
      d.setAttribute('aria-colindex', i + 2);
      d.dataset.col = i;
      const grip = document.createElement('span');
      grip.className = 'grip';
      grip.setAttribute('aria-hidden', 'true');
      d.appendChild(grip);
      return d;
    }) : []));
    head.setAttribute('role', sh ? 'row' : 'presentation');
    if (sh) head.setAttribute('aria-rowindex', 1); else head.removeAttribute('aria-rowindex');
  }

  // The rows the grid holds now (first included, last not).
  const rendered = { first: 0, last: 0 };

  // The grid's height for the rows so far; returns their count.
  function sizeGrid() {
    const sh = sheetShown();
    const count = sh ? sh.lines.length : 0;
    space.style.height = ((count + 1) * rowPx) + 'px';
    if (sh) {
      grid.setAttribute('aria-rowcount', count + 1);
      grid.setAttribute('aria-colcount', sh.columns.length + 1);
    }
    return count;
  }

  // The selection: the rectangle between the cursor and the other end, in rows and columns shown.
  function selection(sh) {
    const a = sh.cursor, b = sh.end;
    return { r0: Math.min(a.row, b.row), r1: Math.max(a.row, b.row), c0: Math.min(a.col, b.col), c1: Math.max(a.col, b.col) };
  }

  const cellId = (r, c) => 'cell-' + r + '-' + c;

  // A grid while a sheet is shown; before, a plain region that holds the page's note.
  function setGridRole(isGrid) {
    grid.setAttribute('role', isGrid ? 'grid' : 'region');
    for (const [k, v] of [['aria-readonly', 'true'], ['aria-multiselectable', 'true']]) {
      if (isGrid) grid.setAttribute(k, v); else grid.removeAttribute(k);
    }
  }

  // Column i's characters of a row's line.
  function cellText(sh, line, i) {
    const from = sh.offsets[i];
    return i === sh.columns.length - 1 ? line.substring(from) : line.substring(from, from + sh.columns[i].width + 1);
  }

  const escapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };
  const escapeHtml = (text) => text.replace(/[&<>]/g, (c) => escapes[c]);

  function renderGrid() {
    measureRows();
    const sh = sheetShown();
    renderHead(sh || null);
    if (!sh) {
      space.style.height = '';
      rowsBox.replaceChildren();
      grid.removeAttribute('aria-rowcount');
      grid.removeAttribute('aria-colcount');
      grid.removeAttribute('aria-activedescendant');
      setGridRole(false);
      return;
    }
    setGridRole(true);
    const count = sizeGrid();
    const first = Math.max(0, Math.floor(grid.scrollTop / rowPx) - OVERSCAN);
    const last = Math.min(count, Math.ceil((grid.scrollTop + grid.clientHeight) / rowPx) + OVERSCAN);
    rowsBox.style.top = ((first + 1) * rowPx) + 'px';
    const n = sh.columns.length;
    const sel = effectiveSelection(sh);
    // The rows as one text of markup: much quicker for the browser than as elements made one by one.
    const widths = sh.columns.map((c, i) => (i === n - 1 && !sh.widths[i] ? 'min-width:' : 'width:') + widthOf(sh, i));
    const html = [];
    for (let r = first; r < last; ++r) {
      const line = sh.lines[r] || '';
      const kinds = sh.kinds[r] || '';
      const rowSelected = r >= sel.r0 && r <= sel.r1;
      html.push('<div class="row" role="row" aria-rowindex="', r + 2, '" data-row="', r, '"><div class="num', rowSelected ? ' sel' : '',
        '" role="rowheader">', r + 1, '</div>');
      let text = '';
      let next = n ? cellText(sh, line, 0) : '';
      for (let i = 0; i < n; ++i) {
        text = next;
        next = i + 1 < n ? cellText(sh, line, i + 1) : '';
        const kind = kinds[i];
        const inside = rowSelected && i >= sel.c0 && i <= sel.c1;
        let cls = 'cell';
        if (i === n - 1) cls += ' last';
        if (kind && kind !== ' ' && kind !== 't') cls += ' ' + kind;
        // A text that runs on into an empty neighbour is drawn without the line between them.
        if (i + 1 < n && kinds[i + 1] === ' ' && next.trim()) cls += ' runs-on';
        if (inside) cls += ' sel';
        if (r === sh.cursor.row && i === sh.cursor.col) cls += ' cur';
        html.push('<div class="', cls, '" style="', widths[i], '" role="gridcell" aria-colindex="', i + 2, '" id="cell-', r, '-', i,
          '" aria-selected="', inside, '">', escapeHtml(text), '</div>');
      }
      html.push('</div>');
    }
    rowsBox.innerHTML = html.join('');
    for (const h of head.querySelectorAll('[data-col]')) h.classList.toggle('sel', +h.dataset.col >= sel.c0 && +h.dataset.col <= sel.c1);
    const cur = document.getElementById(cellId(sh.cursor.row, sh.cursor.col));
    if (cur) grid.setAttribute('aria-activedescendant', cur.id);
    else grid.removeAttribute('aria-activedescendant');
    rendered.first = first;
    rendered.last = last;
    // What is on screen, for the browser test to wait on.
    Object.assign(rowsBox.dataset, { workbook: current.name, sheet: sh.index, first, last });
    if (last > first && !timings.firstRows) timings.firstRows = performance.now();
  }

  // Lays out a screenful of made-up rows once, out of sight, while the page is idle: the first rows
  // of a workbook then find the browser's caches for this grid (fonts, styles) warm and are shown in
  // one short frame.
  function warmUp() {
    const html = [];
    for (let r = 0; r < 60; ++r) {
      html.push('<div class="row"><div class="num">', r + 1, '</div>');
      for (let i = 0; i < 20; ++i) html.push('<div class="cell', i % 3 ? ' n' : '', '" style="width:10ch">', (r * 7919 + i * 104729) % 1e6, ' Ab.,-$</div>');
      html.push('</div>');
    }
    const box = document.createElement('div');
    box.setAttribute('aria-hidden', 'true');
    box.style.cssText = 'position:absolute;left:0;top:0;visibility:hidden;pointer-events:none';
    box.innerHTML = html.join('');
    grid.appendChild(box);
    void box.offsetHeight;
    requestAnimationFrame(() => requestAnimationFrame(() => box.remove()));
  }

  grid.addEventListener('scroll', queueRender, { passive: true });
  window.addEventListener('resize', queueRender);

  // ---- the cursor and the selection -----------------------------------------------------------------

  // Puts the cursor (and, with `extend`, only the selection's other end) at row r, column c, kept on
  // the sheet, and brings that cell into view.
  function moveTo(r, c, extend) {
    const sh = sheetShown();
    if (!sh) return;
    const rows = Math.max(sh.lines.length, 1);
    r = Math.max(0, Math.min(rows - 1, r));
    c = Math.max(0, Math.min(sh.columns.length - 1, c));
    sh.all = false;
    sh.end = { row: r, col: c };
    if (!extend) sh.cursor = { row: r, col: c };
    scrollToCell(sh, r, c);
    queueRender();
    showCell();
  }

  function scrollToCell(sh, r, c) {
    const top = (r + 1) * rowPx;
    if (top < grid.scrollTop + rowPx) grid.scrollTop = top - rowPx;
    else if (top + rowPx > grid.scrollTop + grid.clientHeight) grid.scrollTop = top + rowPx - grid.clientHeight;
    const numberWidth = head.firstChild ? head.firstChild.getBoundingClientRect().width : 0;
    const box = head.querySelector('[data-col="' + c + '"]');
    if (!box) return;
    const left = box.offsetLeft, right = left + box.offsetWidth;
    if (left - numberWidth < grid.scrollLeft) grid.scrollLeft = left - numberWidth;
    else if (right > grid.scrollLeft + grid.clientWidth) grid.scrollLeft = right - grid.clientWidth;
  }

  function pageRows() { return Math.max(1, Math.floor(grid.clientHeight / rowPx) - 1); }

  grid.addEventListener('keydown', (e) => {
    const sh = sheetShown();
    if (!sh) return;
    const ctrl = e.ctrlKey || e.metaKey;
    const at = e.shiftKey ? sh.end : sh.cursor;
    const lastRow = Math.max(sh.lines.length - 1, 0), lastCol = sh.columns.length - 1;
    let to = null;
    switch (e.key) {
    case 'ArrowUp': to = [ctrl ? 0 : at.row - 1, at.col]; break;
    case 'ArrowDown': to = [ctrl ? lastRow : at.row + 1, at.col]; break;
    case 'ArrowLeft': to = [at.row, ctrl ? 0 : at.col - 1]; break;
    case 'ArrowRight': to = [at.row, ctrl ? lastCol : at.col + 1]; break;
    case 'Home': to = ctrl ? [0, 0] : [at.row, 0]; break;
    case 'End': to = ctrl ? [lastRow, lastCol] : [at.row, lastCol]; break;
    case 'PageUp': to = [at.row - pageRows(), at.col]; break;
    case 'PageDown': to = [at.row + pageRows(), at.col]; break;
    case 'a': case 'A':
      if (!ctrl) return;
      e.preventDefault();
      selectAll(sh);
      return;
    default: return;
    }
    e.preventDefault();
    moveTo(to[0], to[1], e.shiftKey);
  });

  // Every cell of the sheet, as far as it has been read: the cursor stays where it is.
  function selectAll(sh) {
    sh.all = true;
    queueRender();
    showCell();
  }

  // A cell under the pointer: its row and column shown, or null.
  function cellAt(target) {
    const box = target.closest && target.closest('.row > .cell');
    if (!box) return null;
    return { row: +box.parentElement.dataset.row, col: Array.prototype.indexOf.call(box.parentElement.children, box) - 1 };
  }

  let dragging = false;
  rowsBox.addEventListener('mousedown', (e) => {
    const at = cellAt(e.target);
    if (!at || e.button !== 0) return;
    grid.focus({ preventScroll: true });
    e.preventDefault();
    dragging = true;
    moveTo(at.row, at.col, e.shiftKey);
  });
  rowsBox.addEventListener('mouseover', (e) => {
    if (!dragging || !(e.buttons & 1)) { dragging = false; return; }
    const at = cellAt(e.target);
    if (at) moveTo(at.row, at.col, true);
  });
  document.addEventListener('mouseup', () => { dragging = false; });

  // ---- the cell bar ---------------------------------------------------------------------------------

  let cellAsked = 0;

  const bar = {
    ref: $('cell-ref'), kind: $('cell-kind'), value: $('cell-value'), shown: $('cell-shown'),
    display: $('cell-display'), iso: $('cell-iso'), align: $('cell-align'), selection: $('cell-selection'),
  };

  function referenceOf(sh, r, c) { return sh.columns[c].name + (r + 1); }

  function fillBar(fields) {
    for (const [k, el] of Object.entries(bar)) {
      el.textContent = fields[k] || '';
      el.parentElement.hidden = !fields[k];
    }
  }

  // The cursor's cell as sc5view's JSON describes it, asked of the worker.
  function showCell() {
    const wb = current, sh = sheetShown();
    if (!sh || !wb.worker) { fillBar({}); return; }
    const { row, col } = sh.cursor;
    const s = effectiveSelection(sh);
    const size = (s.r1 - s.r0 + 1) * (s.c1 - s.c0 + 1);
    const selectionText = size > 1 ? referenceOf(sh, s.r0, s.c0) + ':' + referenceOf(sh, s.r1, s.c1) +
      ' (' + (s.r1 - s.r0 + 1) + ' \u00d7 ' + (s.c1 - s.c0 + 1) + ')' : '';
    const asked = ++cellAsked;
    const abs = sh.first + col;
    ask(wb, 'cells', { sheet: sh.index + 1, firstRow: row, firstCol: abs, lastRow: row, lastCol: abs }).then((a) => {
      if (asked !== cellAsked) return;
      const fields = { ref: referenceOf(sh, row, col), selection: selectionText, kind: 'empty' };
      if (a.document) {
        const doc = JSON.parse(a.document);
        const cell = doc.sheets[0] && doc.sheets[0].cells[0];
        if (cell) Object.assign(fields, barFields(cell, a.document));
      }
      fillBar(fields);
      prepareCopy();
    });
  }

  // The bar's texts of a cell of sc5view's JSON; the value as the document writes it (the shortest text
  // that reads back as the same double), not as JavaScript would write the number again.
  function barFields(cell, text) {
    const f = { kind: cell.kind, align: cell.align };
    if (cell.kind === 'text') f.shown = cell.text;
    if (cell.kind === 'number') {
      const m = /"value": ([^,]*),/.exec(text);
      f.value = m ? m[1] : String(cell.value);
      f.shown = cell.shown;
      f.display = cell.display.style + ' (type ' + cell.display.type + ', flags ' + cell.display.flags +
        ', detail ' + cell.display.detail + ')';
      if ('iso' in cell) f.iso = cell.iso === null ? 'no calendar date' : cell.iso;
    }
    if (cell.kind === 'error') {
      f.value = 'ERROR (bytes ' + cell.bytes + ')';
      f.shown = 'ERROR';
    }
    return f;
  }

  // ---- copying --------------------------------------------------------------------------------------

  // The selection as the worker copies it, asked as soon as the selection changes, so that a copy has
  // it at hand: the clipboard takes only what the copy event hands it at once.
  let copyReady = null;   // {key, text, html}
  let copyAsked = null;

  function effectiveSelection(sh) {
    return sh.all ? { r0: 0, c0: 0, r1: Math.max(sh.lines.length - 1, 0), c1: sh.columns.length - 1 } : selection(sh);
  }

  function selectionKey(wb, sh, s) { return [wb.name, sh.index, s.r0, s.c0, s.r1, s.c1, sh.lines.length].join(':'); }

  function prepareCopy() {
    const wb = current, sh = sheetShown();
    if (!sh || !wb.worker) return null;
    const s = effectiveSelection(sh);
    const key = selectionKey(wb, sh, s);
    if (copyReady && copyReady.key === key) return Promise.resolve(copyReady);
    if (copyAsked && copyAsked.key === key) return copyAsked.promise;
    const promise = ask(wb, 'copy', { sheet: sh.index + 1, firstRow: s.r0, firstCol: sh.first + s.c0, lastRow: s.r1,
      lastCol: sh.first + s.c1 }).then((a) => {
      if (a.failure) return null;
      const ready = { key, text: a.text, html: a.html };
      if (copyAsked && copyAsked.key === key) copyReady = ready;
      return ready;
    });
    copyAsked = { key, promise };
    return promise;
  }

  document.addEventListener('copy', (e) => {
    if (document.activeElement !== grid) return;
    const wb = current, sh = sheetShown();
    if (!sh) return;
    e.preventDefault();
    const key = selectionKey(wb, sh, effectiveSelection(sh));
    if (copyReady && copyReady.key === key) {
      e.clipboardData.setData('text/plain', copyReady.text);
      e.clipboardData.setData('text/html', copyReady.html);
      return;
    }
    // Not at hand yet (a large selection): the clipboard takes the texts when the worker has them.
    const ready = prepareCopy();
    if (!ready || !navigator.clipboard || !window.ClipboardItem) return;
    const blob = (k, type) => ready.then((r) => new Blob([r ? r[k] : ''], { type }));
    navigator.clipboard.write([new ClipboardItem({ 'text/plain': blob('text', 'text/plain'), 'text/html': blob('html', 'text/html') })])
      .catch((err) => addMessage('The selection could not be copied: ' + err.message + '. Copy again in a moment.', wb));
  });

  // ---- find and go to -------------------------------------------------------------------------------

  let found = null;  // {workbook, query, count, matches, at}

  async function runFind(step) {
    const wb = current;
    const query = $('find').value;
    if (!wb || !wb.worker) return;
    if (!query) { found = null; $('find-count').textContent = ''; return; }
    if (!found || found.workbook !== wb || found.query !== query || found.cells !== wb.cells) {
      const a = await ask(wb, 'find', { query, limit: FIND_LIMIT });
      if (a.failure) { $('find-count').textContent = a.failure; return; }
      found = { workbook: wb, query, cells: wb.cells, count: a.count, matches: a.matches, at: -1 };
    }
    if (!found.matches.length) { $('find-count').textContent = 'no match'; return; }
    const n = found.matches.length / 3;  // sheet, row, column triples
    found.at = step === 0 ? Math.max(found.at, 0) : (found.at + step + n) % n;
    if (found.at < 0) found.at = 0;
    const [number, row, col] = found.matches.subarray(3 * found.at, 3 * found.at + 3);
    const sheet = number - 1;
    $('find-count').textContent = (found.at + 1).toLocaleString('en-US') + ' of ' + found.count.toLocaleString('en-US') +
      (found.count === 1 ? ' match' : ' matches');
    if (sheet !== wb.sheet) showSheet(sheet);
    const sh = wb.sheets[sheet];
    moveTo(row, col - sh.first, false);
  }

  $('find').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); runFind(e.shiftKey ? -1 : 1); }
    if (e.key === 'Escape') { e.preventDefault(); grid.focus(); }
  });
  $('find').addEventListener('input', () => { found = null; $('find-count').textContent = ''; });
  $('find-next').onclick = () => runFind(1);
  $('find-previous').onclick = () => runFind(-1);

  // A reference as the headings name it: column letters, then the row number (b12, AB3).
  function goTo(text) {
    const sh = sheetShown();
    const m = /^\s*([A-Za-z]+)\s*(\d+)\s*$/.exec(text);
    const col = m && sh ? sh.columns.findIndex((c) => c.name === m[1].toUpperCase()) : -1;
    const row = m ? +m[2] - 1 : -1;
    if (col < 0 || row < 0 || row >= sh.lines.length) return false;
    moveTo(row, col, false);
    return true;
  }

  $('goto').addEventListener('input', (e) => e.target.removeAttribute('aria-invalid'));
  $('goto').addEventListener('keydown', (e) => {
    if (e.key === 'Escape') { e.preventDefault(); grid.focus(); }
    if (e.key !== 'Enter') return;
    e.preventDefault();
    if (goTo(e.target.value)) {
      e.target.removeAttribute('aria-invalid');
      grid.focus();
    } else {
      e.target.setAttribute('aria-invalid', 'true');
    }
  });

  document.addEventListener('keydown', (e) => {
    const ctrl = e.ctrlKey || e.metaKey;
    if (!ctrl || !current) return;
    if (e.key === 'f' || e.key === 'F') { e.preventDefault(); $('find').focus(); $('find').select(); }
    if (e.key === 'g' || e.key === 'G') { e.preventDefault(); $('goto').focus(); $('goto').select(); }
  });

  // ---- column widths --------------------------------------------------------------------------------

  // A heading's right edge dragged sets its column's width in pixels, for this sheet.
  head.addEventListener('mousedown', (e) => {
    if (!e.target.classList.contains('grip')) return;
    const box = e.target.parentElement, sh = sheetShown(), i = +box.dataset.col;
    e.preventDefault();
    const startX = e.clientX, startWidth = box.getBoundingClientRect().width;
    const move = (ev) => {
      sh.widths[i] = Math.max(16, Math.round(startWidth + ev.clientX - startX));
      headOf = undefined;
      queueRender();
    };
    const up = () => { document.removeEventListener('mousemove', move); document.removeEventListener('mouseup', up); };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
  });

  // ---- downloads ------------------------------------------------------------------------------------

  function save(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  const stem = (name) => name.replace(/\.[^.]*$/, '');
  let lastDownload = null;  // for the browser test: how the latest download came

  async function download(what, fileName, type, kind) {
    const wb = current;
    if (!wb || !wb.worker) return;
    const a = await ask(wb, what, { sheet: wb.sheet + 1 });
    if (a.failure || !a.ok) { addMessage(wb.name + ': ' + (a.failure || a.message), wb); return; }
    save(new Blob([a.blob], { type }), fileName);
    lastDownload = { name: fileName, parts: a.parts, bytes: a.blob.size };
    if (a.ok === 2) addMessage(wb.name + ': ' + a.message + '. The ' + kind + ' holds what could be read.', wb);
  }

  $('download-csv').onclick = () => current &&
    download('csv', stem(current.name) + '.sheet' + (current.sheet + 1) + '.csv', 'text/csv', 'CSV');
  $('download-json').onclick = () => current && download('json', stem(current.name) + '.json', 'application/json', 'JSON');
  $('download-xlsx').onclick = () => current && download('xlsx', stem(current.name) + '.xlsx',
    'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'XLSX');
  $('download-ods').onclick = () => current && download('ods', stem(current.name) + '.ods',
    'application/vnd.oasis.opendocument.spreadsheet', 'ODS');

  // ---- file input and dropping ----------------------------------------------------------------------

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

  // ---- start ----------------------------------------------------------------------------------------

  // What the browser test reads: the workbooks' state, the cursor and the timings, no handle on the
  // internals.
  window.sc5page = {
    ready: () => moduleBytes !== null,
    offline: () => !!(navigator.serviceWorker && navigator.serviceWorker.controller),
    timings: () => Object.assign({}, timings),
    workbooks: () => workbooks.map((wb) => ({ name: wb.name, state: wb.state, cells: wb.filled, positions: wb.cells,
      sheets: wb.sheets.filter(Boolean).map((s) => ({ index: s.index, rows: s.lines.length, cells: s.filled })) })),
    memory: () => ({ wasmBytes: workbooks.reduce((n, wb) => n + wb.memory, 0), workers: workbooks.filter((wb) => wb.worker).length }),
    rowHeight: () => rowPx,
    lastDownload: () => lastDownload,
    cursor: () => {
      const sh = sheetShown();
      if (!sh) return null;
      const s = effectiveSelection(sh);
      return { sheet: sh.index, row: sh.cursor.row, col: sh.cursor.col, selection: [s.r0, s.c0, s.r1, s.c1] };
    },
    copyReady: () => !!(current && sheetShown() && copyReady &&
      copyReady.key === selectionKey(current, sheetShown(), effectiveSelection(sheetShown()))),
  };

  // The module's bytes are in the page (make_page.js); each worker gets a copy, so its glue has nothing
  // to fetch. The worker's script is the page's own text, started from a blob: URL (allowed by the
  // page's policy, and possible from a page opened from disk).
  try {
    moduleBytes = Uint8Array.from(atob(SC5_MODULE_BASE64), (c) => c.charCodeAt(0));
    workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
  } catch (e) {
    addMessage('The page could not start its reader: ' + e);
  }
  // Served over HTTP, the page can be installed: its manifest (which also lets an installed page open
  // .cal files given to it) and a service worker that keeps it working offline. Opened from disk it
  // stays a page of one file.
  if (/^https?:$/.test(location.protocol)) {
    const link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'sc5view.webmanifest';
    document.head.appendChild(link);
    if (navigator.serviceWorker) {
      navigator.serviceWorker.register('sc5view-sw.js').catch((e) => addMessage('Working offline is not available: ' + e.message));
    }
  }
  if (window.launchQueue) {
    window.launchQueue.setConsumer((params) => {
      if (!params.files || !params.files.length) return;
      Promise.all(params.files.map((h) => h.getFile())).then(openFiles,
        (e) => addMessage('The files given to the page could not be read: ' + e.message));
    });
  }
  showProgress();
  renderGrid();
  warmUp();
})();
