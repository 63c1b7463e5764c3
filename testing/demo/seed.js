#!/usr/bin/env node
// Seeds a demo home for `make run`: a configuration, a week of runs of the
// stand-in's merge requests and a scenario for the stand-in bot.
//   seed.js --home DIR
// Writes DIR/.config/tessaline/config.json, DIR/.local/state/tessaline/runs.jsonl
// and DIR/scenario.json. A small seed; a fuller one replaces it.
'use strict';
const fs = require('fs');
const path = require('path');

const at = process.argv.indexOf('--home');
if (at < 0 || !process.argv[at + 1]) {
  process.stderr.write('usage: seed.js --home DIR\n');
  process.exit(2);
}
const home = path.resolve(process.argv[at + 1]);
const configDir = path.join(home, '.config', 'tessaline');
const stateDir = path.join(home, '.local', 'state', 'tessaline');
fs.mkdirSync(configDir, { recursive: true, mode: 0o700 });
fs.mkdirSync(stateDir, { recursive: true, mode: 0o700 });

const example = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'bot', 'config.example.json'), 'utf8'));
example.daemon.maxPerTick = 1;
fs.writeFileSync(path.join(configDir, 'config.json'), JSON.stringify(example, null, 2) + '\n', { mode: 0o600 });

const titles = ['Oprava přihlášení přes SSO', 'Refaktor fronty úloh', 'Export faktur do CSV', 'Rychlejší načítání košíku',
  'Sjednocení chybových hlášek', 'Migrace na nový logger', 'Oprava časových pásem v reportu'];
const authors = ['jana.novakova', 'petr.svoboda', 'eva.dvorakova', 'tomas.marek'];
const now = Date.now();
const lines = [];
for (let i = 0; i < 42; i++) {
  const started = new Date(now - (7 * 24 - i * 4) * 3600 * 1000);
  const finished = new Date(started.getTime() + (4 + (i % 5)) * 60 * 1000);
  const iid = 60 + (i % 14);
  const failed = i % 11 === 5;
  const hold = !failed && i % 4 === 1;
  const record = {
    project: null, iid, headSha: ((i + 1) * 2654435761 >>> 0).toString(16).padStart(8, '0') + 'a1b2c3d4',
    author: authors[i % authors.length], title: titles[i % titles.length], kind: i % 6 === 3 ? 'rereview' : 'review',
    outcome: failed ? 'failed' : 'shadow', recommendation: failed ? null : hold ? 'HOLD' : 'APPROVE',
    costUsd: failed ? 0.05 : 0.3 + (i % 7) * 0.11, startedAt: started.toISOString(), finishedAt: finished.toISOString(),
    trigger: i % 5 === 0 ? 'manual' : 'tick', mode: 'shadow', provider: 'claude',
  };
  if (failed) record.error = 'claude exited with status 1: rate limited';
  lines.push(JSON.stringify(record));
}
fs.writeFileSync(path.join(stateDir, 'runs.jsonl'), lines.join('\n') + '\n');
fs.writeFileSync(path.join(home, 'scenario.json'), JSON.stringify({ reviewSeconds: 12 }, null, 2) + '\n');
