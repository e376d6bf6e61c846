// The live page against what a hostile program or client can do: a symbol of
// the ELF that is markup, and a second page that takes nothing it is sent.
// Chromium's page must show the symbol as text, and keep its updates coming
// while vboard's memory stays bounded.
//
// Usage: node hostile_page_test.js VBOARD FIRMWARE_ELF SCRATCH_DIR
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { eventually, startBoard, openBrowser } = require('./board_page.js');

const [vboard, elf, scratch] = process.argv.slice(2);
// The receive FIFO's semaphore renamed in the ELF's string tables to markup
// of the same length: the kernel table says what the interpreter waits on.
const kSymbol = 'RxFifoAvailable', kMarkup = '<b id=XSS>x</b>';
const kMemoryBoundKb = 400 * 1024;
let board, context, page, address;

function elfWithMarkupSymbol() {
  const bytes = fs.readFileSync(elf), from = Buffer.from(kSymbol + '\0'), to = Buffer.from(kMarkup + '\0');
  let renamed = 0;
  for (let at = bytes.indexOf(from); at >= 0; at = bytes.indexOf(from, at + to.length)) {
    to.copy(bytes, at);
    renamed++;
  }
  assert.ok(renamed > 0, `${kSymbol} is in the ELF`);
  const out = path.join(scratch, 'markup-symbol.elf');
  fs.writeFileSync(out, bytes);
  return out;
}

// A page's socket that reads the handshake's answer and then nothing more.
function silentPage(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write(`GET /ws HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
        `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ${crypto.randomBytes(16).toString('base64')}\r\n\r\n`);
    });
    socket.once('data', (answer) => {
      socket.pause();
      if (String(answer).startsWith('HTTP/1.1 101')) resolve(socket);
      else reject(new Error(`no upgrade: ${answer}`));
    });
    socket.on('error', () => {});  // the board may end it: that is allowed
  });
}

function residentKb(pid) {
  const found = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(found[1]);
}

before(async () => {
  fs.mkdirSync(scratch, { recursive: true });
  ({ board, address } = await startBoard(vboard, elfWithMarkupSymbol(), ['--lidar-sweep', '300:2000:1000']));
  ({ context, page } = await openBrowser(scratch));
  await page.goto(address);
  await page.waitForSelector('#link.up');
  await page.evaluate(() => {
    window.updates = 0;
    window.board.socket.addEventListener('message', () => window.updates++);
  });
});

after(async () => {
  if (context) await context.close();
  if (board) board.kill('SIGINT');
});

test('a symbol that is markup shows as text in the kernel table', async () => {
  await eventually('the interpreter blocked on the renamed semaphore', () => page.evaluate((name) =>
    [...document.querySelectorAll('#threads tbody tr')].some((row) => row.cells[1].textContent === `blocked on ${name}`),
  kMarkup));
  assert.strictEqual(await page.evaluate(() => document.getElementById('XSS')), null, 'no element made of the name');
});

test('a page that reads nothing holds up neither the others nor the host\'s memory', async () => {
  const silent = await silentPage(new URL(address).port);
  await page.click('#speed-fast');
  let peakKb = 0;
  const watchMemory = setInterval(() => { peakKb = Math.max(peakKb, residentKb(board.pid)); }, 100);
  try {
    // Long enough for the silent page's socket buffers to fill many times
    // over; a page held up by it gets nothing at all once they are full, a
    // healthy one about a hundred updates a round (a few, on a busy machine).
    for (let round = 0; round < 4; round++) {
      const before = await page.evaluate(() => window.updates);
      await page.waitForTimeout(4000);
      const got = (await page.evaluate(() => window.updates)) - before;
      assert.ok(got >= 5, `round ${round}: the healthy page got ${got} updates in 4 s`);
    }
  } finally {
    clearInterval(watchMemory);
    silent.destroy();
  }
  assert.ok(peakKb < kMemoryBoundKb, `vboard's resident memory peaked at ${peakKb} kB`);
});
