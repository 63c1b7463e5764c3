#!/usr/bin/env node
// Seeds a demo home for the application and the stand-in bot:
//
//   node testing/demo/seed.js --home DIR [--update-required] [--hostile]
//
// With --update-required the state carries the bot's update notice, which
// makes the application show only its update screen; without it the demo
// shows the working bot. With --hostile the titles and authors of the merge
// requests and the name of one more project carry what outside text may:
// unclosed bidirectional overrides and isolates, line and paragraph breaks,
// control characters, markup, emoji, and one title of 5 000 characters.
// DIR gets the bot's own files as the bot keeps them (configuration under
// DIR/.config/tessaline, state under DIR/.local/state/tessaline) with a week of
// history, and DIR/scenario.json for TESSA_STANDIN_SCENARIO, so that reviews
// start and finish while someone watches. Every date is relative to now.
//
// It writes nothing outside DIR. Seeding again refreshes the demo: the bot's
// folders are laid anew, everything else in DIR is left alone. A folder that is
// neither empty nor an earlier demo home is refused, so a real home is never
// overwritten.
'use strict';

const fs = require('fs');
const path = require('path');
const childProcess = require('child_process');

const MARKER = '.tessaline-demo';
const BOT = path.resolve(__dirname, '..', 'bot', 'bin', 'tessaline');

function fail(text) {
  process.stderr.write(`seed: ${text}\n`);
  process.exit(2);
}

function parseArguments(argv) {
  const at = argv.indexOf('--home');
  if (at < 0 || !argv[at + 1] || argv[at + 1].startsWith('--')) fail('usage: seed.js --home DIR [--update-required] [--hostile]');
  return { home: path.resolve(argv[at + 1]), updateRequired: argv.includes('--update-required'), hostile: argv.includes('--hostile') };
}

// ---------------------------------------------------------------- files

function ensureDir(dir) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
}

// Written beside the target, synced and renamed; created with its final mode.
function writeAtomic(file, text, mode = 0o644) {
  ensureDir(path.dirname(file));
  const tmp = `${file}.${process.pid}.tmp`;
  const fd = fs.openSync(tmp, fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL, mode);
  try {
    fs.writeSync(fd, text);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  fs.renameSync(tmp, file);
}

const pretty = (value) => JSON.stringify(value, null, 2) + '\n';
const lines = (values) => values.map((v) => JSON.stringify(v) + '\n').join('');

// ---------------------------------------------------------------- time

const NOW = Date.now();
const MIN = 60000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;
const at = (ms) => new Date(ms).toISOString();

function localDayKey(ms) {
  const d = new Date(ms);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// A stable fake commit id.
function sha(seed) {
  let h = 2166136261;
  let out = '';
  for (let round = 0; out.length < 40; round++) {
    for (const c of `${seed}:${round}`) h = Math.imul(h ^ c.charCodeAt(0), 16777619) >>> 0;
    out += h.toString(16).padStart(8, '0');
  }
  return out.slice(0, 40);
}

// ---------------------------------------------------------------- the demo world

const HOST = 'gitlab.com';
const DEFAULT = 'loomfield/loomfield';
const GITHUB_KEY = 'github.com/loomfield/website';

const config = {
  gitlab: { host: HOST, projectPath: DEFAULT },
  accounts: [
    { id: 'gitlab', forge: 'gitlab', host: HOST, user: 'demo', tokenSource: 'glab' },
    { id: 'github', forge: 'github', host: 'github.com', user: 'demo', tokenSource: 'stored' },
  ],
  projects: [
    { path: DEFAULT, account: 'gitlab', targetBranches: ['main'] },
    { path: 'loomfield/infra', account: 'gitlab', targetBranches: ['main', 'release'] },
    {
      path: 'loomfield/mobile',
      account: 'gitlab',
      tickets: { source: 'jira', site: 'loomfield.atlassian.net', user: 'demo@loomfield.test', projectKey: 'MOB', token: 'stored' },
    },
    { path: 'loomfield/website', account: 'github', post: { mode: 'live' } },
  ],
  provider: 'claude',
  post: { mode: 'shadow', approve: true },
  daemon: {
    concurrency: 2,
    maxPerTick: 3,
    maxReviewsPerDay: 100,
    weeklyBudgetUsd: 60,
    usageCaps: { fiveHourPct: 80, sevenDayPct: 85 },
    tickIntervalMin: 10,
  },
  filter: { quietPeriodMin: 15, waitForPipeline: true, skipDrafts: true, reviewOwnMrs: false, autoRereview: true, scope: 'all' },
  claude: {
    pass1: { model: 'sonnet', effort: 'xhigh', budgetUsd: 6 },
    pass2: { modelDefault: 'sonnet', modelOnP2: 'opus', effort: 'xhigh', budgetUsd: { opus: 12, sonnet: 8 } },
  },
  codex: { pass1: { model: 'sol', effort: 'xhigh' }, pass2: { model: 'sol', effort: 'xhigh' } },
  humanReview: { enabled: true, maxFiles: 30 },
  linear: { teamKey: 'LOOM' },
  logLevel: 'info',
};

// The open merge requests. Those with pushEverySeconds get a new commit that
// often, so the bot's ticks keep re-reviewing them while the demo runs.
const mergeRequests = [
  { iid: 101, project: DEFAULT, title: 'Oprava přihlášení přes SSO', author: 'jana.novakova', pushEverySeconds: 300 },
  { iid: 102, project: DEFAULT, title: 'Refaktor fronty úloh', author: 'petr.svoboda', approveWithheld: true, warning: 'diff zkrácen na 30 souborů' },
  { iid: 103, project: DEFAULT, title: 'WIP: nový parser konfigurace', author: 'eva.dvorakova', draft: true },
  { iid: 104, project: DEFAULT, title: 'Export faktur do CSV', author: 'demo', own: true },
  { iid: 105, project: DEFAULT, title: 'Sloučené: úklid závislostí', author: 'petr.svoboda', state: 'merged' },
  { iid: 31, project: 'loomfield/infra', title: 'Terraform: nové úložiště záloh', author: 'tomas.marek', pushEverySeconds: 420, publish: 'approve-error' },
  { iid: 32, project: 'loomfield/infra', title: 'Monitoring front', author: 'jana.novakova', refreshError: 'GitLab odpověděl 503' },
  {
    iid: 7,
    project: 'loomfield/mobile',
    title: 'MOB-88 Push notifikace na Androidu',
    author: 'lucie.kralova',
    ticket: 'MOB-88',
    refusal: 'review: loomfield/mobile!7 does not wait for a re-review (already-handled)',
  },
  { iid: 8, project: 'loomfield/mobile', title: 'MOB-91 Tmavý režim', author: 'eva.dvorakova', ticket: 'MOB-91', outcome: 'failed', error: 'pass1 failed: Timed out after 1800 seconds' },
  { iid: 12, project: GITHUB_KEY, title: 'Nová úvodní stránka', author: 'martin.vesely', pushEverySeconds: 600 },
  // The tick cannot read its pipeline: an error of the queue.
  { iid: 33, project: 'loomfield/infra', title: 'Záloha databáze', author: 'tomas.marek', queueError: 'pipeline status could not be read: 502 Bad Gateway' },
];

const scenario = {
  reviewSeconds: 6,
  mergeRequests,
  extraProjects: ['loomfield/docs', 'loomfield/design'],
  localProjects: [DEFAULT],
  accounts: { gitlab: { expiresInDays: 9 } },
  queue: {
    projects: { 'loomfield/infra': { missingBranches: ['release'] } },
  },
};

// ---------------------------------------------------------------- history

function webUrl(project, iid) {
  if (project === GITHUB_KEY) return `https://github.com/loomfield/website/pull/${iid}`;
  return `https://${HOST}/${project}/-/merge_requests/${iid}`;
}

const PASS_MODELS = {
  sonnet: 'claude-sonnet-4-5',
  opus: 'claude-opus-4-1',
};

// Each run: days ago, hours before that moment, the merge request and how it ended.
const HISTORY = [
  [6, 3, { project: DEFAULT, iid: 96, title: 'Limity API klíčů', author: 'jana.novakova' }, { outcome: 'posted', recommendation: 'APPROVE' }],
  [6, 1, { project: 'loomfield/infra', iid: 27, title: 'Přechod na nový registr', author: 'tomas.marek' }, { outcome: 'shadow', recommendation: 'HOLD' }],
  [5, 6, { project: DEFAULT, iid: 97, title: 'Stránkování výpisu faktur', author: 'petr.svoboda' }, { outcome: 'superseded', recommendation: 'APPROVE', error: 'superseded-approvals' }],
  [5, 2, { project: 'loomfield/mobile', iid: 5, title: 'MOB-80 Offline režim', author: 'lucie.kralova', ticket: 'MOB-80' }, { outcome: 'shadow', recommendation: 'APPROVE' }],
  [4, 5, { project: DEFAULT, iid: 98, title: 'Audit log pro administrátory', author: 'eva.dvorakova' }, { outcome: 'failed', error: 'pass2 failed: You have hit your usage limit (429)' }],
  [4, 4, { project: DEFAULT, iid: 98, title: 'Audit log pro administrátory', author: 'eva.dvorakova' }, { outcome: 'shadow', recommendation: 'HOLD' }],
  [4, 1, { project: GITHUB_KEY, iid: 9, title: 'Oprava odkazů v patičce', author: 'martin.vesely' }, { outcome: 'posted', recommendation: 'APPROVE' }],
  [3, 7, { project: 'loomfield/infra', iid: 28, title: 'Rotace certifikátů', author: 'tomas.marek' }, { outcome: 'head_moved', recommendation: 'APPROVE', error: 'head-moved' }],
  [3, 3, { project: DEFAULT, iid: 99, title: 'Čeština v e-mailech', author: 'jana.novakova' }, { outcome: 'needs_attention', recommendation: 'APPROVE', error: 'validation: diacritics, length' }],
  [2, 8, { project: DEFAULT, iid: 100, title: 'Rychlejší načítání dashboardu', author: 'petr.svoboda' }, { outcome: 'rebased', kind: 'rebased', recommendation: 'APPROVE' }],
  [2, 2, { project: GITHUB_KEY, iid: 10, title: 'Nový formulář kontaktu', author: 'martin.vesely' }, { outcome: 'publish_failed', recommendation: 'HOLD', error: 'publish failed: 502 Bad Gateway' }],
  [1, 6, { project: 'loomfield/mobile', iid: 6, title: 'MOB-84 Sdílení polohy', author: 'lucie.kralova', ticket: 'MOB-84' }, { outcome: 'failed', recommendation: 'HOLD', error: 'approve failed: 403 Forbidden' }],
  [1, 3, { project: DEFAULT, iid: 102, title: 'Refaktor fronty úloh', author: 'petr.svoboda' }, { outcome: 'shadow', recommendation: 'HOLD' }],
  [1, 1, { project: 'loomfield/infra', iid: 32, title: 'Monitoring front', author: 'jana.novakova', current: true }, { outcome: 'shadow', recommendation: 'APPROVE' }],
  [0, 5, { project: DEFAULT, iid: 102, title: 'Refaktor fronty úloh', author: 'petr.svoboda', current: true }, { outcome: 'shadow', recommendation: 'HOLD', kind: 'rereview' }],
  [0, 3, { project: 'loomfield/mobile', iid: 8, title: 'MOB-91 Tmavý režim', author: 'eva.dvorakova', ticket: 'MOB-91' }, { outcome: 'failed', error: 'pass1 failed: Timed out after 1800 seconds' }],
  [0, 2, { project: DEFAULT, iid: 105, title: 'Sloučené: úklid závislostí', author: 'petr.svoboda', current: true }, { outcome: 'posted', recommendation: 'APPROVE' }],
  [0, 1, { project: 'loomfield/infra', iid: 29, title: 'Aktualizace Kubernetes', author: 'tomas.marek' }, { outcome: 'failed', error: 'pass1 failed: Not logged in · Please run /login' }],
];

// The head the stand-in gives an open merge request (see the bot's world()).
function currentHead(project, iid) {
  return sha(`${project}!${iid}`);
}

function buildHistory(stateDir) {
  const runs = [];
  const log = [];
  const daily = {};
  for (const [daysAgo, hoursBefore, mr, end] of HISTORY) {
    const finished = NOW - daysAgo * DAY - hoursBefore * HOUR;
    const seconds = 240 + ((mr.iid * 37) % 300);
    const started = finished - seconds * 1000;
    const head = mr.current ? currentHead(mr.project, mr.iid) : sha(`${mr.project}!${mr.iid}:${daysAgo}:${hoursBefore}`);
    const project = mr.project === DEFAULT ? undefined : mr.project;
    const model2 = end.recommendation === 'HOLD' ? 'opus' : 'sonnet';
    const failedEarly = end.outcome === 'failed' && !end.recommendation;
    const pass1 = { model: 'sonnet', resolvedModel: PASS_MODELS.sonnet, costUsd: 0.61, durationMs: seconds * 600, subtype: failedEarly ? 'error_during_execution' : 'success' };
    const pass2 = failedEarly && /^pass1/.test(end.error || '') ? undefined : { model: model2, resolvedModel: PASS_MODELS[model2], costUsd: model2 === 'opus' ? 1.84 : 0.72, durationMs: seconds * 400, subtype: /usage limit/.test(end.error || '') ? 'error_max_budget_usd' : 'success' };
    const stamp = at(started).replace(/[:.]/g, '-');
    const archivePath = path.join(stateDir, 'runs', `${stamp}-${mr.iid}`);
    const record = {
      project,
      iid: mr.iid,
      headSha: head,
      author: mr.author,
      title: mr.title,
      kind: end.kind || 'review',
      outcome: end.outcome,
      recommendation: end.recommendation,
      costUsd: Math.round(((pass1 ? pass1.costUsd : 0) + (pass2 ? pass2.costUsd : 0)) * 100) / 100,
      startedAt: at(started),
      finishedAt: at(finished),
      archivePath,
      trigger: daysAgo === 0 && hoursBefore === 3 ? 'manual' : 'tick',
      mode: end.outcome === 'posted' ? 'live' : 'shadow',
      provider: 'claude',
      error: end.error,
      mr: { webUrl: webUrl(mr.project, mr.iid), ticket: mr.ticket },
      pass1,
      pass2,
      humanReview: mr.iid === 102 && project === undefined ? { approveWithheld: true, reasons: ['size'] } : undefined,
      warning: mr.iid === 102 && project === undefined ? 'diff zkrácen na 30 souborů' : undefined,
    };
    runs.push(record);
    if (end.recommendation) writeArchive(record, mr, end);
    const day = localDayKey(finished);
    const total = daily[day] || { reviews: 0, costUsd: 0 };
    total.reviews += 1;
    total.costUsd = Math.round((total.costUsd + record.costUsd) * 100) / 100;
    daily[day] = total;
    // The bot's log lines of the run, in its compact form.
    const context = { iid: mr.iid, project: mr.project };
    log.push({ ts: at(started), level: 'info', msg: 'review start', ...context, head });
    log.push({ ts: at(started + 2000), level: 'info', msg: 'pass1 start', ...context, pass: 1, model: 'sonnet' });
    if (/^pass1 failed/.test(end.error || '')) {
      log.push({ ts: at(finished - 1000), level: 'error', msg: 'pass failed', ...context, pass: 1, err: end.error.replace(/^pass1 failed: /, '') });
    } else {
      log.push({ ts: at(started + seconds * 600), level: 'info', msg: 'pass2 start', ...context, pass: 2, model: model2 });
      if (/^pass2 failed/.test(end.error || '')) {
        log.push({ ts: at(finished - 1000), level: 'error', msg: 'pass failed', ...context, pass: 2, error: { message: end.error.replace(/^pass2 failed: /, '') } });
      } else if (end.outcome === 'publish_failed' || /^approve failed/.test(end.error || '')) {
        log.push({ ts: at(finished - 1000), level: 'error', msg: 'publish failed', ...context, error: { message: end.error } });
      } else if (end.error) {
        log.push({ ts: at(finished - 1000), level: 'warn', msg: 'comment not posted', ...context, err: end.error });
      }
    }
    log.push({ ts: at(finished), level: end.outcome === 'failed' ? 'error' : 'info', msg: 'review done', ...context, outcome: end.outcome, ...(end.outcome === 'failed' ? { err: end.error } : {}) });
  }
  runs.sort((a, b) => a.finishedAt.localeCompare(b.finishedAt));
  log.sort((a, b) => a.ts.localeCompare(b.ts));
  return { runs, log, daily };
}

function writeArchive(record, mr, end) {
  const approve = end.recommendation === 'APPROVE';
  const review = {
    source: 'stand-in',
    headSha: record.headSha,
    intro: [{ type: 'paragraph', text: 'Ukázková recenze pro demo: stand-in nečetl žádný kód a nic nezrecenzoval.' }],
    findings: approve
      ? []
      : [{ severity: 'P2', title: 'Chybí test pro prázdný vstup', location: 'src/queue.ts:42', blocks: [{ type: 'paragraph', text: 'Prázdná fronta vrací undefined místo prázdného pole.' }] }],
    remaining: [],
    nits: approve ? [{ severity: 'nit', title: 'Překlep v komentáři', location: 'README.md:3', blocks: [] }] : [],
    good: [{ type: 'paragraph', text: 'Přehledné rozdělení změn do commitů.' }],
    other: [],
    verdict: { recommendation: end.recommendation, text: approve ? 'Lze schválit.' : 'Nejdřív opravit nález P2.' },
    text: `Demo comment for !${mr.iid}: nothing was reviewed.`,
  };
  if (record.kind === 'rereview') review.rereviewOf = sha(`${mr.project}!${mr.iid}:previous`);
  writeAtomic(path.join(record.archivePath, 'review.json'), pretty(review));
  writeAtomic(path.join(record.archivePath, 'comment.md'), review.text + '\n');
  if (end.outcome === 'posted') {
    writeAtomic(
      path.join(record.archivePath, 'published.json'),
      pretty({ by: 'bot', at: record.finishedAt, outcome: 'posted', noteId: 7000 + mr.iid, approved: approve }),
    );
  }
}

// The usage ledger: a tick line every couple of hours over the last day, the
// newest one over the 5-hour cap, and a gate reading in between.
function buildUsage() {
  const rows = [];
  const resets = (ms, hours) => at(Math.ceil(ms / HOUR) * HOUR + (hours - 1) * HOUR);
  const readings = [
    [26, 18, 52],
    [20, 35, 58],
    [14, 12, 63],
    [8, 41, 69],
    [4, 63, 74],
    [1, 88, 79],
  ];
  readings.forEach(([hoursAgo, fiveHour, weekly], index) => {
    const ts = NOW - hoursAgo * HOUR;
    const side = (five, week) => ({ fiveHourPct: five, sevenDayPct: week, fiveHourResetsAt: resets(ts, 5), sevenDayResetsAt: resets(ts, 70) });
    const windows = (five, week) => [
      { kind: 'fiveHour', durationMins: 300, usedPct: five, resetsAt: resets(ts, 5) },
      { kind: 'weekly', durationMins: 10080, usedPct: week, resetsAt: resets(ts, 70) },
    ];
    const gate = index === 2;
    rows.push({
      ts: at(ts),
      provider: 'claude',
      label: gate ? 'gate' : 'tick',
      jobs: gate ? [] : [{ iid: 100 + index, project: DEFAULT, title: 'Demo' }],
      before: side(Math.max(0, fiveHour - 9), weekly - 2),
      after: side(fiveHour + (index === readings.length - 1 ? 4 : 0), weekly),
      beforeReading: { windows: windows(Math.max(0, fiveHour - 9), weekly - 2) },
      afterReading: { windows: windows(fiveHour + (index === readings.length - 1 ? 4 : 0), weekly) },
    });
  });
  return rows;
}

// The merge requests of the history that are no longer open: merged since,
// at the head of their last run, so that the stand-in answers for each of
// them (detail, history, review) as the bot does for any it has reviewed.
function closedSince(runs) {
  const out = [];
  for (const run of runs) {
    const project = run.project || DEFAULT;
    if (mergeRequests.some((mr) => mr.iid === run.iid && mr.project === project)) continue;
    const known = out.find((mr) => mr.iid === run.iid && mr.project === project);
    if (known) {
      known.headSha = run.headSha; // runs are in order: the last one wins
      continue;
    }
    const ticket = run.mr && run.mr.ticket;
    out.push({ iid: run.iid, project, title: run.title, author: run.author, state: 'merged', headSha: run.headSha, ...(ticket ? { ticket } : {}) });
  }
  return out;
}

// ---------------------------------------------------------------- hostile text

// What a forge lets people write into a title or a name: an override and an
// isolate left open, line and paragraph breaks of every kind, a bell and an
// escape sequence, markup and entities, emoji with joiners.
const HOSTILE_PARTS = [
  '\u202E<b>zpět</b>',
  '\u2067izolát',
  'řádek\nzlom',
  'návrat\rvozíku',
  'LS\u2028PS\u2029NEL\u0085',
  'zvonek\u0007\u001b[31mčervená',
  '&lt;i&gt;entita&amp;',
  '👩‍💻 🦀',
  '\u202Aembed\u202Bembed\u202Coverride\u202D',
  '\u2066\u2068\u2069',
];
const HOSTILE_PROJECT = 'loomfield/\u202Eelif\u2067<b>tučně</b>\nřádek';

function hostile(text, index) {
  return `${text} ${HOSTILE_PARTS[index % HOSTILE_PARTS.length]} ${HOSTILE_PARTS[(index + 3) % HOSTILE_PARTS.length]}`;
}

// The demo world with hostile titles, authors and one hostile project: the
// same merge request keeps one title and author throughout its history.
function makeHostile() {
  const names = new Map();
  const nameOf = (project, iid, title, author) => {
    const key = `${project}!${iid}`;
    if (!names.has(key)) {
      const index = names.size;
      const long = index === 0 ? ' ' + 'dlouhý název '.repeat(Math.ceil(5000 / 13)) : '';
      names.set(key, {
        title: (hostile(title, index) + long).slice(0, index === 0 ? 5000 : undefined),
        author: hostile(author, index + 5),
      });
    }
    return names.get(key);
  };
  for (const mr of mergeRequests) Object.assign(mr, nameOf(mr.project, mr.iid, mr.title, mr.author));
  for (const [, , mr] of HISTORY) Object.assign(mr, nameOf(mr.project, mr.iid, mr.title, mr.author));
  config.projects.push({ path: HOSTILE_PROJECT, account: 'gitlab', targetBranches: ['main'] });
  const mr = { iid: 77, project: HOSTILE_PROJECT, ...nameOf(HOSTILE_PROJECT, 77, 'Projekt s nepřátelským názvem', 'host') };
  mergeRequests.push(mr);
  HISTORY.push([0, 4, { ...mr }, { outcome: 'failed', error: `pass1 failed: ${HOSTILE_PARTS[0]} ${HOSTILE_PARTS[2]}` }]);
}

// ---------------------------------------------------------------- seeding

function prepare(home) {
  if (fs.existsSync(home)) {
    if (!fs.statSync(home).isDirectory()) fail(`${home} is not a folder`);
    const entries = fs.readdirSync(home);
    if (entries.length && !entries.includes(MARKER)) {
      fail(`${home} is neither empty nor a demo home made by this script (no ${MARKER}); nothing was written`);
    }
  }
  ensureDir(home);
  writeAtomic(path.join(home, MARKER), 'A demo home seeded by testing/demo/seed.js; seeding again refreshes it.\n');
}

function seed(home, updateRequired) {
  prepare(home);
  const configDir = path.join(home, '.config', 'tessaline');
  const stateDir = path.join(home, '.local', 'state', 'tessaline');
  // Laid anew: the bot's folders hold only what is seeded here.
  fs.rmSync(configDir, { recursive: true, force: true });
  fs.rmSync(stateDir, { recursive: true, force: true });
  ensureDir(configDir);
  ensureDir(stateDir);

  writeAtomic(path.join(configDir, 'config.json'), pretty(config), 0o600);
  writeAtomic(path.join(configDir, 'tokens', 'github'), 'demo-token-not-a-real-one\n', 0o600);
  writeAtomic(path.join(configDir, 'jira-tokens', 'loomfield.atlassian.net'), JSON.stringify({ user: 'demo@loomfield.test', token: 'demo-token-not-a-real-one' }) + '\n', 0o600);

  const { runs, log, daily } = buildHistory(stateDir);
  writeAtomic(path.join(stateDir, 'runs.jsonl'), lines(runs));
  writeAtomic(path.join(stateDir, 'agent.err'), lines(log));
  writeAtomic(path.join(stateDir, 'usage.jsonl'), lines(buildUsage()));
  const state = {
    inProgress: {},
    daily,
    humanReviewDone: { [`loomfield/infra!27`]: at(NOW - 5 * DAY) },
    lastTickAt: at(NOW - 4 * MIN),
  };
  if (updateRequired)
    state.updateRequired = { minimumVersion: '1.13.0', message: 'Bot 1.13 čte nový formát konfigurace: aktualizujte prosím checkout bota.' };
  writeAtomic(path.join(stateDir, 'state.json'), pretty(state));

  const scenarioFile = path.join(home, 'scenario.json');
  const known = [...mergeRequests, ...closedSince(runs)];
  writeAtomic(scenarioFile, pretty({ ...scenario, mergeRequests: known }));

  // The queue as the bot's last tick left it: the stand-in's own decision.
  const env = { ...process.env, HOME: home, TESSA_STANDIN_SCENARIO: scenarioFile };
  delete env.XDG_CONFIG_HOME;
  delete env.XDG_STATE_HOME;
  delete env.TESSA_STANDIN_CALLS;
  const dry = childProcess.spawnSync(process.execPath, [BOT, 'tick', '--dry-run', '--json'], { env, encoding: 'utf8', timeout: 30000 });
  if (dry.status !== 0) fail(`the stand-in bot did not answer tick --dry-run: ${(dry.stderr || dry.error || '').toString().trim()}`);
  writeAtomic(path.join(stateDir, 'queue.json'), pretty(JSON.parse(dry.stdout)));
  // The seeding call is no part of the demo's history.
  fs.rmSync(path.join(stateDir, 'standin'), { recursive: true, force: true });

  process.stdout.write(`seeded ${home}: ${runs.length} runs, ${known.length} merge requests; scenario ${scenarioFile}\n`);
}

const options = parseArguments(process.argv.slice(2));
if (options.hostile) makeHostile();
seed(options.home, options.updateRequired);
