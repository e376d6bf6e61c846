// What the page's browser tests share: vboard started with its page on a free
// loopback port, Debian's chromium headless through playwright-core, and a
// poll that waits for a condition.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

const kWaitMs = 20000;  // the longest any one step may take

// Polls `check` until it returns something truthy; fails with `what` after `ms`.
async function eventually(what, check, ms = kWaitMs) {
  const until = Date.now() + ms;
  let last;
  while (Date.now() < until) {
    try { last = await check(); } catch (error) { last = error; }
    if (last && !(last instanceof Error)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what}: not within ${ms} ms (last: ${last})`);
}

// vboard running `elf` with its page; resolves to { board, address }. The
// board's time limit is the longest an option takes (10^9 ms): at full speed
// it runs 50 times real time or more, and must outlast every test of a file.
function startBoard(vboard, elf, extraArgs) {
  const board = spawn(vboard, ['run', elf, '--web', '0', '--console', 'none', '--quiet', '--timeout-ms', '1000000000',
    ...extraArgs], { stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`vboard named no address: ${said}`)), kWaitMs);
    board.stderr.on('data', (chunk) => {
      said += chunk;
      const found = /board page on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(said);
      if (found) { clearTimeout(timer); resolve({ board, address: found[1] }); }
    });
    board.on('exit', (code) => reject(new Error(`vboard ended with ${code}: ${said}`)));
  });
}

// A headless chromium with a fresh profile under `scratch`; resolves to { context, page }.
// Every refusal of the page's policy is kept in window.policyRefusals.
async function openBrowser(scratch) {
  const profile = fs.mkdtempSync(path.join(scratch, 'profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, timeout: kWaitMs,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
  await context.addInitScript(() => {
    window.policyRefusals = [];
    document.addEventListener('securitypolicyviolation',
      (e) => window.policyRefusals.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const page = context.pages()[0] || await context.newPage();
  page.setDefaultTimeout(kWaitMs);
  return { context, page };
}

module.exports = { kWaitMs, eventually, startBoard, openBrowser };
