// SPDX-License-Identifier: GPL-3.0-or-later
// Parse-only rate of the npm "sbs1" parser on a feed file: the file is read and split into
// lines first; only the parser's calls are timed. Prints "LINES SECONDS".
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleDir, feedFile] = process.argv.slice(2);
const sbs1 = require(path.join(moduleDir, 'node_modules', 'sbs1'));
if (typeof sbs1.parseSbs1Message !== 'function') {
  console.error('sbs1 has no parseSbs1Message()');
  process.exit(2);
}
const lines = fs.readFileSync(feedFile, 'latin1').split(/\r?\n/).filter((l) => l.length > 0);
let kept = 0;
const start = process.hrtime.bigint();
for (const line of lines) {
  const message = sbs1.parseSbs1Message(line);
  if (message) kept += 1;
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
if (kept === 0) {
  console.error('sbs1 parsed nothing');
  process.exit(2);
}
console.log(`${lines.length} ${seconds}`);
