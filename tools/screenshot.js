// Takes a picture of the live board page for the README: boots the firmware
// with --web on a free loopback port, lets it run a few seconds of board time
// with the lidar sweeping, presses S2, types a calculator line, and shoots the
// page in headless chromium.
// Usage: NODE_PATH=.../node_modules node tools/screenshot.js VBOARD ELF OUT.png
'use strict';
const { spawn } = require('node:child_process');
const { chromium } = require('playwright-core');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [vboard, elf, out] = process.argv.slice(2);
const kWaitMs = 30000;

async function main() {
  const board = spawn(vboard, ['run', elf, '--web', '0', '--console', 'none', '--quiet', '--timeout-ms', '120000',
    '--lidar-sweep', '300:2000:4000', '--ir-distance', '300'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`vboard named no address: ${said}`)), kWaitMs);
    board.stderr.on('data', (chunk) => {
      said += chunk;
      const found = /board page on (\S+)/.exec(said);
      if (found) { clearTimeout(timer); resolve(found[1]); }
    });
  });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vboard-shot-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, timeout: kWaitMs, viewport: { width: 1180, height: 1080 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    page.setDefaultTimeout(kWaitMs);
    await page.goto(address);
    await page.waitForFunction(() => window.board.state && window.board.state.timeNs > 1.5e9);
    await page.locator('#s2').click({ delay: 100 });
    await page.locator('#terminal').click();
    await page.keyboard.type('12 30 + =');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.board.terminalText().includes('=42'));
    await page.waitForFunction(() => window.board.state.timeNs > 4e9);
    await page.screenshot({ path: out, fullPage: true });
  } finally {
    await context.close();
    board.kill('SIGINT');
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(`screenshot: ${error.message}`); process.exit(1); });
