#!/usr/bin/env node
// stderr_flood.js <bytes> <seed>: writes about that many bytes of lines to
// standard error in chunks of random sizes (some lines empty, some ending in
// CR LF or two CRs, multi-byte characters cut between chunks), and the same
// bytes to standard output for the test to compare.
'use strict';
const total = Number(process.argv[2] || 1048576);
let seed = Number(process.argv[3] || 1);
function random(n) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
}
const words = ['ahoj', 'žluťoučký', 'kůň', 'review', '→', '😀', 'x'];
const parts = [];
let size = 0;
while (size < total) {
  const kind = random(10);
  let line = '';
  if (kind !== 0) {
    const count = random(40);
    for (let i = 0; i < count; i++) line += words[random(words.length)] + ' ';
    if (kind === 9) line += 'y'.repeat(random(100000));
  }
  const ending = ['\n', '\r\n', '\r\r\n', '\n'][random(4)];
  const bytes = Buffer.from(line + ending, 'utf8');
  parts.push(bytes);
  size += bytes.length;
}
parts.push(Buffer.from('last line without a break', 'utf8'));
const all = Buffer.concat(parts);
process.stdout.write(all);

let offset = 0;
function writeSome() {
  while (offset < all.length) {
    const length = Math.min(all.length - offset, 1 + random(70000));
    process.stderr.write(all.subarray(offset, offset + length));
    offset += length;
    if (random(8) === 0) {
      setTimeout(writeSome, 1);
      return;
    }
  }
}
writeSome();
