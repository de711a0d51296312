// worker.js - one workbook's reader, off the page's thread: the viewer module reads the workbook in
// steps and the rows go to the page as they are made; afterwards the worker answers the page's
// questions about the workbook (cells, copies, finding, downloads) from the module's cell store.
// Closing the workbook ends the worker, and with it all the memory the module took.
//
// Messages from the page: {type: 'open', name, module (bytes of the module), file (the worksheet's File)},
// then {type: 'ask', ask, what, ...} at any time. To the page: {type: 'rows', events (the module's
// take() texts joined as one JSON array), state, memory}; {type: 'answer', ask, ...}, a download's with
// its Blob. Sheets are numbered from 1 in every message, as the module numbers them.
'use strict';
/* global Sc5Web */
(function () {
  const STEP_CELLS = 4096;   // cells per call of the module before looking at the clock again
  const SLICE_MS = 8;        // reading between two posts of rows: half a frame of the page

  let mod = null;
  let session = 0;
  let state = 'reading';
  let name = '';

  const post = (message, transfer) => self.postMessage(message, transfer || []);
  const message = () => mod.UTF8ToString(mod._sc5web_message());
  const result = () => mod.UTF8ToString(mod._sc5web_result(), mod._sc5web_result_size());
  const memory = () => mod.HEAPU8.length;

  function withBytes(bytes, call) {
    const ptr = mod._malloc(Math.max(bytes.length, 1));
    if (!ptr) throw new Error('not enough memory for ' + bytes.length + ' bytes');
    mod.HEAPU8.set(bytes, ptr);
    try { return call(ptr, bytes.length); } finally { mod._free(ptr); }
  }

  const withText = (text, call) => withBytes(new TextEncoder().encode(text + '\0'), (ptr) => call(ptr));

  // A zero-delay turn of the event loop, so the page's questions are answered between two slices
  // (setTimeout would wait several milliseconds once nested).
  const channel = new MessageChannel();
  channel.port1.onmessage = readSlice;
  const nextSlice = () => channel.port2.postMessage(0);

  function readSlice() {
    const until = performance.now() + SLICE_MS;
    const taken = [];
    let failure = '';
    while (state === 'reading' && performance.now() < until) {
      const step = mod._sc5web_step(session, STEP_CELLS);
      if (step < 0) failure = message();
      taken.push(mod.UTF8ToString(mod._sc5web_take(session)));
      if (step < 0) state = 'failed';
      else if (step === 0) state = 'ended';
    }
    post({ type: 'rows', events: '[' + taken.join(',') + ']', state, failure, memory: memory() });
    if (state === 'reading') nextSlice();
  }

  async function open(m) {
    name = m.name;
    try {
      mod = await Sc5Web({ wasmBinary: m.module });
    } catch (e) {
      post({ type: 'refused', message: 'the page could not start its reader: ' + e });
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await m.file.arrayBuffer());
    } catch (e) {
      post({ type: 'refused', message: 'cannot read the file: ' + e.message });
      return;
    }
    session = withBytes(bytes, (ptr, n) => mod._sc5web_open(ptr, n));
    bytes = null;
    if (!session) {
      post({ type: 'refused', message: message() });
      return;
    }
    post({ type: 'opened', memory: memory(), packages: typeof mod._sc5web_session_package === 'function' });
    nextSlice();
  }

  // A download in parts: each part the module writes is added to a Blob at once (a Blob made of a Blob
  // and a part refers to the first, it does not copy it), so neither the module nor this worker holds
  // the whole output, and the page gets the finished Blob without a copy.
  function download(write) {
    let parts = 0;
    let blob = new Blob([]);
    mod.onOutput = (bytes) => {
      blob = new Blob([blob, bytes]);
      ++parts;
    };
    mod._sc5web_stream_output(1);
    let ok;
    try { ok = write(); } finally { mod._sc5web_stream_output(0); mod.onOutput = null; }
    return ok ? { ok, parts, blob, message: ok === 1 ? '' : message() } : { ok, parts, message: message() };
  }

  const questions = {
    cells: (q) => mod._sc5web_cells(session, q.sheet, q.firstRow, q.firstCol, q.lastRow, q.lastCol)
      ? { document: result() } : { failure: message() },
    copy: (q) => {
      if (!mod._sc5web_copy(session, q.sheet, q.firstRow, q.firstCol, q.lastRow, q.lastCol)) return { failure: message() };
      return { text: result(), html: mod.UTF8ToString(mod._sc5web_extra(), mod._sc5web_extra_size()) };
    },
    find: (q) => {
      if (!withText(q.query, (query) => mod._sc5web_find(session, query, q.limit))) return { failure: message() };
      // The matches as sheet, row, column triples in one array, which passes to the page without a copy.
      const found = JSON.parse(result());
      const matches = new Int32Array(found.matches.length * 3);
      found.matches.forEach((m, i) => matches.set(m, 3 * i));
      return { count: found.count, matches, transfer: [matches.buffer] };
    },
    json: () => download(() => withText(name, (n) => mod._sc5web_session_json(session, n, STEP_CELLS))),
    csv: (q) => download(() => mod._sc5web_session_csv(session, q.sheet)),
    xlsx: () => download(() => withText(name, (n) => mod._sc5web_session_package(session, n, 0))),
    ods: () => download(() => withText(name, (n) => mod._sc5web_session_package(session, n, 1))),
  };

  self.onmessage = (e) => {
    const m = e.data;
    if (m.type === 'open') { open(m); return; }
    if (m.type !== 'ask') return;
    let answer;
    try {
      answer = mod && session ? questions[m.what](m) : { failure: 'the workbook is not open' };
    } catch (err) {
      answer = { failure: String(err && err.message || err) };
    }
    const transfer = answer.transfer || [];
    delete answer.transfer;
    post(Object.assign({ type: 'answer', ask: m.ask }, answer), transfer);
  };
})();
