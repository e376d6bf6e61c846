// The live page's cost to the simulation: the application runs a fixed span of
// board time as fast as it can (--web-speed fast) three ways, best of N runs
// each, and the wall times are compared with the run without --web:
//   no --web                  the reference
//   --web, no page open       the server and the board's tick only
//   --web, one page open      headless chromium showing the page throughout
//
// Wall time runs from vboard's start to its report of the time limit, so the
// server's shut-down (civetweb's threads take up to 2 s to end) is left out.
//
// Usage: NODE_PATH=.../node_modules node web_speed.js VBOARD ELF [BOARD_MS] [REPEAT]
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [vboard, elf, boardMs = '5000', repeat = '3'] = process.argv.slice(2);
const common = ['run', elf, '--console', 'none', '--quiet', '--timeout-ms', boardMs, '--lidar-sweep', '300:2000:4000'];

// User and system time of a running process, all its threads.
function processorSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks of 10 ms
}

// Runs vboard to its time limit; `withPage` opens the page once vboard names it.
function timedRun(web, withPage, browser) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const board = spawn(vboard, web ? [...common, '--web', '0', '--web-speed', 'fast'] : common,
      { stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '', page = null, ended = null, cpu = 0;
    board.stderr.on('data', async (chunk) => {
      said += chunk;
      // The run's end: vboard reports its time limit before it shuts the server down.
      if (!ended && /time limit/.test(said)) {
        ended = process.hrtime.bigint();
        cpu = processorSeconds(board.pid);
      }
      const found = /board page on (\S+)/.exec(said);
      if (withPage && found && !page) {
        page = browser.newPage();
        (await page).goto(found[1]).catch(() => {});
      }
    });
    board.on('exit', async (code) => {
      const seconds = Number((ended || process.hrtime.bigint()) - start) / 1e9;
      if (page) await (await page).close().catch(() => {});
      if (code !== 65) reject(new Error(`vboard ended with ${code}, not at its time limit: ${said}`));
      else resolve({ seconds, cpu });
    });
  });
}

async function best(web, withPage, browser) {
  let fastest = { seconds: Infinity, cpu: 0 };
  for (let i = 0; i < Number(repeat); i++) {
    const run = await timedRun(web, withPage, browser);
    if (run.seconds < fastest.seconds) fastest = run;
  }
  return fastest;
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vboard-bench-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const plain = await best(false, false, browser);
    const idle = await best(true, false, browser);
    const watched = await best(true, true, browser);
    const row = (name, run) => console.log(`${name.padEnd(22)} ${run.seconds.toFixed(3).padStart(7)} s wall ` +
      `${run.cpu.toFixed(2).padStart(6)} s vboard's CPU  ${(Number(boardMs) / 1000 / run.seconds).toFixed(3)} x real time  ` +
      `speed ${(plain.seconds / run.seconds).toFixed(3)}, CPU ${(run.cpu / plain.cpu).toFixed(3)} of the run without --web`);
    console.log(`Live page's cost: ${boardMs} ms of board time (the application), as fast as possible, best of ${repeat}`);
    console.log('(CPU: user and system time of the vboard process, all threads; the wall time with a page open\n' +
      ' also pays for the browser sharing the host\'s processors)');
    row('no --web', plain);
    row('--web, no page open', idle);
    row('--web, one page open', watched);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(`web_speed: ${error.message}`); process.exit(1); });
