// The live page in a real browser: Debian's chromium, headless, driven by
// playwright-core, against `vboard run firmware.elf --web 0` on a free loopback
// port. The board also writes its LCD to a PNG and its text to a file, the
// panel model's own view, which the page's canvas must match.
//
// Usage: node page_test.js VBOARD FIRMWARE_ELF SCRATCH_DIR
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { readPng } = require('./png.js');
const { eventually, startBoard, openBrowser } = require('./board_page.js');

const [vboard, elf, scratch] = process.argv.slice(2);
const lcdPng = path.join(scratch, 'lcd.png'), lcdText = path.join(scratch, 'lcd.txt');
let board, context, page, address;

// Canvas rows [first, last) as [r, g, b] pixels.
async function canvasRows(first, last) {
  return page.evaluate(([a, b]) => {
    const data = document.getElementById('lcd').getContext('2d').getImageData(0, a, 128, b - a).data, rows = [];
    for (let y = 0; y < b - a; y++) {
      const row = [];
      for (let x = 0; x < 128; x++) row.push([data[(y * 128 + x) * 4], data[(y * 128 + x) * 4 + 1], data[(y * 128 + x) * 4 + 2]]);
      rows.push(row);
    }
    return rows;
  }, [first, last]);
}

// The canvas shows exactly the panel's picture in rows [first, last).
async function canvasMatchesPanel(first, last) {
  const panel = readPng(fs.readFileSync(lcdPng)).rows.slice(first, last);
  const canvas = await canvasRows(first, last);
  return JSON.stringify(canvas) === JSON.stringify(panel) && panel.some((row) => row.some((p) => p.some((v) => v > 0)));
}

const lcdRow = (n) => (fs.readFileSync(lcdText, 'utf8').split('\n')[n] || '');

before(async () => {
  fs.mkdirSync(scratch, { recursive: true });
  ({ board, address } = await startBoard(vboard, elf, ['--ir-distance', '300', '--lidar-distance', '1000',
    '--lcd-png', lcdPng, '--lcd-text', lcdText]));
  ({ context, page } = await openBrowser(scratch));
  await page.goto(address);
});

after(async () => {
  if (context) await context.close();
  if (board) board.kill('SIGINT');
});

test('the page loads and links to the board', async () => {
  await page.waitForSelector('#link.up');
  await page.waitForFunction(() => window.board.state && window.board.state.timeNs > 0);
});

test('the LCD canvas shows the panel model\'s title line pixel for pixel', async () => {
  await eventually('the title on the panel', () => lcdRow(0).startsWith('VORMALT Lab 2'));
  await eventually('the canvas\'s title line equal to the panel\'s', () => canvasMatchesPanel(0, 10));
});

test('clicking S2 brings the status page to the LCD\'s bottom half', async () => {
  assert.ok(!lcdRow(8).startsWith('myID'), 'no status page before the press');
  const s2 = await page.locator('#s2').boundingBox();
  await page.mouse.move(s2.x + s2.width / 2, s2.y + s2.height / 2);
  await page.mouse.down();
  await page.waitForTimeout(150);
  await page.mouse.up();
  await eventually('the status page on the panel', () => lcdRow(8).startsWith('myID'));
  await eventually('the canvas\'s bottom half equal to the panel\'s', () => canvasMatchesPanel(80, 160));
});

test('typing 12 30 + = in the page\'s terminal shows 42', async () => {
  await page.locator('#terminal').click();
  await page.keyboard.type('12 30 + =');
  await page.keyboard.press('Enter');
  await eventually('the answer in the terminal', () =>
    page.evaluate(() => window.board.terminalText().includes('12 30 + =42')));
});

test('moving the lidar slider changes the displayed distance', async () => {
  await eventually('the lidar at its start', async () => (await page.textContent('#lidar-value')) === '1000');
  const slider = await page.locator('#lidar').boundingBox();
  await page.mouse.click(slider.x + slider.width * 0.75, slider.y + slider.height / 2);
  const chosen = Number(await page.inputValue('#lidar'));
  assert.ok(chosen > 5000, `the slider moved to ${chosen}`);
  await eventually('the board\'s lidar target shown', async () => (await page.textContent('#lidar-value')) === String(chosen));
});

test('Pause holds board time and Real time lets it run again', async () => {
  const boardTime = () => page.evaluate(() => window.board.state.timeNs);
  await page.click('#speed-pause');
  await eventually('the page told it is paused', () => page.evaluate(() => window.board.state.mode === 'pause'));
  const paused = await boardTime();
  await page.waitForTimeout(500);
  assert.strictEqual(await boardTime(), paused, 'no board time passes while paused');
  await page.click('#speed-real');
  await eventually('board time running again', async () => (await boardTime()) > paused + 100e6);
});

test('the kernel table shows the interpreter waiting for console input', async () => {
  await eventually('a thread blocked on the receive FIFO', () => page.evaluate(() =>
    [...document.querySelectorAll('#threads tbody tr')].some((row) => row.cells[1].textContent === 'blocked on RxFifoAvailable')));
});

// The page's answer carries a policy that runs only the page's own files:
// everything the page does passes it, and markup that got in runs nothing.
test('the page runs under its own policy, which stops injected script', async () => {
  const headers = await new Promise((resolve, reject) => {
    http.get(address, (response) => { response.resume(); resolve(response.headers); }).on('error', reject);
  });
  const policy = headers['content-security-policy'] || '';
  assert.match(policy, /script-src 'self';/);
  assert.match(policy, /default-src 'none'/);
  assert.doesNotMatch(policy, /unsafe-inline|unsafe-eval/);
  assert.strictEqual(headers['x-content-type-options'], 'nosniff');
  assert.deepStrictEqual(await page.evaluate(() => window.policyRefusals), [], 'the page itself is refused nothing');
  await page.evaluate(() => document.body.insertAdjacentHTML('beforeend', '<img src="x" onerror="window.injectedRan = 1">'));
  await eventually('the injected handler refused', () =>
    page.evaluate(() => window.policyRefusals.some((r) => r.startsWith('script-src'))));
  assert.strictEqual(await page.evaluate(() => window.injectedRan), undefined);
});

test('a request from a foreign origin is refused', async () => {
  const port = new URL(address).port;
  const status = await new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: '/', headers: { Origin: 'http://evil.example' } },
      (response) => { response.resume(); resolve(response.statusCode); }).on('error', reject);
  });
  assert.strictEqual(status, 403);
  // A page of another origin (here localhost: the same server under another
  // name) cannot open the board's socket; the board's own page can.
  const opened = (url) => page.evaluate((u) => new Promise((resolve) => {
    try {
      const socket = new WebSocket(u);
      socket.onopen = () => { socket.close(); resolve('open'); };
      socket.onerror = () => resolve('refused');
    } catch (error) {
      resolve('refused');
    }
  }), url);
  assert.strictEqual(await opened(`ws://localhost:${port}/ws`), 'refused');
  assert.strictEqual(await opened(`ws://127.0.0.1:${port}/ws`), 'open');
});
