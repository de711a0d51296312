// make_page.js - the single page: the template with its style, the reader's worker (the module's glue
// and worker.js, as text the page starts a worker from), the module itself (base64) and the page
// script put in place of their markers.
//
//   node make_page.js TEMPLATE STYLE GLUE WASM WORKER SCRIPT OUTPUT
//
// The module is handed to the glue as bytes (wasmBinary): the glue would otherwise fetch it, which a
// page opened from disk cannot do and which this page's policy forbids.
'use strict';
const fs = require('fs');

const [template, style, glue, wasm, worker, script, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node make_page.js TEMPLATE STYLE GLUE WASM WORKER SCRIPT OUTPUT');
  process.exit(2);
}
const read = (path) => fs.readFileSync(path, 'utf8');
const parts = {
  STYLE: read(style),
  WORKER: read(glue) + '\n' + read(worker),
  MODULE: 'const SC5_MODULE_BASE64 = "' + fs.readFileSync(wasm).toString('base64') + '";\n',
  SCRIPT: read(script),
};
for (const name of ['WORKER', 'MODULE', 'SCRIPT']) {
  // Inside a script element the text may not close it early.
  if (/<\/script/i.test(parts[name])) throw new Error('the ' + name + ' part contains </script');
}
let page = read(template);
for (const [name, text] of Object.entries(parts)) {
  const marker = '/*==' + name + '==*/';
  if (!page.includes(marker)) throw new Error(template + ' has no ' + marker + ' marker');
  page = page.split(marker).join(text);
}
fs.writeFileSync(output + '.tmp', page);
fs.renameSync(output + '.tmp', output);
