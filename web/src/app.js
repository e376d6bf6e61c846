// The live board page: one WebSocket to vboard brings the board's state (text)
// and the LCD's picture (binary, 128 x 160 RGB); the page's controls go back as
// small JSON commands.
'use strict';

const $ = (id) => document.getElementById(id);
const page = { hello: null, state: null, socket: null };
window.board = page;  // for the page's tests and the curious

function send(command) {
  if (page.socket && page.socket.readyState === WebSocket.OPEN) page.socket.send(JSON.stringify(command));
}

// ---- LCD -------------------------------------------------------------------------------

const lcd = $('lcd').getContext('2d');
const lcdImage = lcd.createImageData(128, 160);

function drawLcd(rgb) {
  const out = lcdImage.data;
  for (let i = 0, o = 0; i + 2 < rgb.length; i += 3, o += 4) {
    out[o] = rgb[i]; out[o + 1] = rgb[i + 1]; out[o + 2] = rgb[i + 2]; out[o + 3] = 255;
  }
  lcd.putImageData(lcdImage, 0, 0);
}

// ---- Console -----------------------------------------------------------------------------

const term = new Terminal({ convertEol: true, cols: 80, rows: 16, fontSize: 13, scrollback: 2000 });
term.open($('terminal'));
term.onData((text) => send({ cmd: 'type', text }));
page.term = term;
page.terminalText = () => {
  const buffer = term.buffer.active, lines = [];
  for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i).translateToString(true));
  return lines.join('\n');
};

// ---- Controls --------------------------------------------------------------------------

for (const id of ['s1', 's2']) {
  const button = $(id), name = id.toUpperCase();
  const set = (down) => {
    if (button.classList.contains('down') === down) return;
    button.classList.toggle('down', down);
    send({ cmd: 'button', button: name, down });
  };
  button.addEventListener('pointerdown', (e) => { button.setPointerCapture(e.pointerId); set(true); });
  for (const ev of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(ev, () => set(false));
  button.addEventListener('keydown', (e) => { if (e.key === ' ' || e.key === 'Enter') { e.preventDefault(); set(true); } });
  button.addEventListener('keyup', (e) => { if (e.key === ' ' || e.key === 'Enter') set(false); });
  window.addEventListener('blur', () => set(false));
}

// A slider the user holds is not moved by the board's updates.
const held = new Set();
for (const id of ['lidar', 'ir']) {
  const slider = $(id);
  slider.addEventListener('pointerdown', () => held.add(id));
  slider.addEventListener('pointerup', () => held.delete(id));
  slider.addEventListener('input', () => {
    if (id === 'lidar') $('sweep').checked = false;
    send({ cmd: id, mm: Number(slider.value) });
  });
  slider.addEventListener('change', () => held.delete(id));
}
$('sweep').addEventListener('change', (e) => send({ cmd: 'sweep', on: e.target.checked }));
for (const button of document.querySelectorAll('.speed-buttons button'))
  button.addEventListener('click', () => send({ cmd: 'speed', mode: button.dataset.mode }));

// ---- State -------------------------------------------------------------------------------

function showClock(state) {
  const seconds = state.timeNs / 1e9;
  $('board-time').textContent = seconds.toFixed(3) + ' s';
  $('speed').textContent = state.mode === 'pause' ? 'paused' : state.speed.toFixed(2) + ' x real time';
  for (const button of document.querySelectorAll('.speed-buttons button'))
    button.classList.toggle('active', button.dataset.mode === state.mode);
}

// Text from the board (names, states) is set as text, never parsed as markup.
function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

function showLeds(state) {
  const box = $('leds');
  if (box.children.length !== state.leds.length) {
    box.replaceChildren(...state.leds.map((led) => {
      const lamp = element('span', undefined, 'led');
      lamp.dataset.name = led.name;
      lamp.append(element('i'), led.name);
      return lamp;
    }));
  }
  const colours = { LED1: '#f33', red: '#f33', green: '#3e3', blue: '#39f' };
  state.leds.forEach((led, i) => {
    const lamp = box.children[i];
    lamp.classList.toggle('on', led.on);
    lamp.firstChild.style.background = led.on ? colours[led.name] || '#ff3' : '#333';
  });
}

function showTargets(state) {
  $('lidar-value').textContent = Math.round(state.lidar.mm);
  $('ir-value').textContent = Math.round(state.ir.mm);
  if (!held.has('lidar') && document.activeElement !== $('lidar')) $('lidar').value = state.lidar.mm;
  if (!held.has('ir') && document.activeElement !== $('ir')) $('ir').value = state.ir.mm;
  if (document.activeElement !== $('sweep')) $('sweep').checked = state.lidar.sweep;
  for (const id of ['s1', 's2']) $(id).dataset.closed = state.buttons[id.toUpperCase()];
}

// ---- Kernel --------------------------------------------------------------------------------

let jitterPlot = null;

function threadRow(thread, of) {
  const used = Number(thread.stack), row = document.createElement('tr');
  const bar = element('td', undefined, 'bar'), fill = element('div', undefined, used > of * 0.85 ? 'high' : '');
  bar.title = `${used} of ${of} words`;
  fill.style.width = `${(100 * used) / of}%`;
  bar.append(fill, `${used} / ${of}`);
  row.append(element('td', String(thread.id)), element('td', String(thread.state)),
    element('td', `${(thread.share * 100).toFixed(1)} %`), bar);
  return row;
}

function showKernel(kernel) {
  if (!kernel) return;
  $('threads').tBodies[0].replaceChildren(...kernel.threads.map((t) => threadRow(t, kernel.stackWords)));
  $('handlers').textContent = (kernel.handlers * 100).toFixed(1) + ' %';
  if (kernel.maxJitter !== undefined) $('max-jitter').textContent = kernel.maxJitter;
  if (!kernel.histogram) return;
  const data = [kernel.histogram.map((_, i) => i), kernel.histogram];
  if (!jitterPlot) {
    jitterPlot = new uPlot({
      width: 700, height: 160, title: 'Jitter histogram (periodic task)',
      scales: { x: { time: false } },
      axes: [{ stroke: '#aab', label: 'bin' }, { stroke: '#aab', label: 'count' }],
      series: [{ label: 'bin' }, { label: 'count', stroke: '#4a7', fill: 'rgba(68,170,119,0.4)', paths: uPlot.paths.bars({ size: [0.8] }) }],
      legend: { show: false },
    }, data, $('jitter'));
  } else {
    jitterPlot.setData(data);
  }
}

// ---- Logic analyser -------------------------------------------------------------------

const logic = { names: [], edges: [], levels: [], now: 0, span: 2e9, dirty: true };
const kLogicHistory = 10e9;

// Edges older than the history are dropped in one splice per pin.
function addEdges(edges) {
  for (const [time, pin, level] of edges) if (logic.edges[pin]) logic.edges[pin].push([time, level]);
  const oldest = logic.now - kLogicHistory;
  for (const list of logic.edges) {
    const drop = firstAfter(list, oldest) - 1;
    if (drop > 0) list.splice(0, drop);
  }
  logic.dirty = true;
}

// The index of the first edge later than `time` (binary search).
function firstAfter(list, time) {
  let low = 0, high = list.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (list[mid][0] <= time) low = mid + 1; else high = mid;
  }
  return low;
}

// Each pin's trace, one pixel column at a time: a column with several edges
// shows as a bar from low to high, so a fast pin costs no more than a slow one.
function drawTrace(g, list, levelNow, start, x, y, left, right) {
  let i = firstAfter(list, start);
  let level = i > 0 ? list[i - 1][1] : list.length ? (list[0][1] === 1 ? 0 : 1) : levelNow;
  let here = y(level);
  g.moveTo(left, here);
  while (i < list.length) {
    const column = Math.floor(x(list[i][0]));
    g.lineTo(column, here);  // the level holds up to this column
    let low = here, high = here;
    while (i < list.length && Math.floor(x(list[i][0])) === column) {
      const edge = y(list[i][1]);
      low = Math.min(low, edge); high = Math.max(high, edge);
      level = list[i++][1];
    }
    here = y(level);
    g.moveTo(column, low); g.lineTo(column, high); g.moveTo(column, here);
  }
  g.lineTo(right, here);
}

let lastLogicDraw = -Infinity;
const kLogicDrawMs = 100;

function drawLogic(now) {
  requestAnimationFrame(drawLogic);
  if (!logic.dirty || now - lastLogicDraw < kLogicDrawMs) return;
  lastLogicDraw = now;
  logic.dirty = false;
  const canvas = $('logic'), g = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height, label = 84, rows = logic.names.length || 1, rowH = h / rows;
  const start = logic.now - logic.span, x = (t) => label + ((t - start) / logic.span) * (w - label);
  g.fillStyle = '#111'; g.fillRect(0, 0, w, h);
  g.font = '11px monospace';
  logic.names.forEach((name, pin) => {
    const top = pin * rowH + 3, bottom = (pin + 1) * rowH - 3;
    const y = (level) => (level === 1 ? top : level === 0 ? bottom : (top + bottom) / 2);
    g.fillStyle = '#aab'; g.fillText(name, 4, (top + bottom) / 2 + 4);
    g.strokeStyle = '#5d9'; g.beginPath();
    drawTrace(g, logic.edges[pin], logic.levels[pin], start, x, y, label, w);
    g.stroke();
  });
  const span = logic.span >= 1e9 ? (logic.span / 1e9).toFixed(1) + ' s' : (logic.span / 1e6).toFixed(1) + ' ms';
  $('logic-span').textContent = span;
}
requestAnimationFrame(drawLogic);

function zoom(factor) {
  logic.span = Math.min(kLogicHistory, Math.max(1e5, logic.span * factor));
  logic.dirty = true;
}
$('logic').addEventListener('wheel', (e) => { e.preventDefault(); zoom(e.deltaY > 0 ? 2 : 0.5); });
$('zoom-in').addEventListener('click', () => zoom(0.5));
$('zoom-out').addEventListener('click', () => zoom(2));

// ---- Link --------------------------------------------------------------------------------

function onHello(hello) {
  page.hello = hello;
  logic.names = hello.pins;
  logic.edges = hello.pins.map(() => []);
  logic.levels = hello.pins.map(() => 2);
  $('lidar').min = hello.lidar.min; $('lidar').max = hello.lidar.max;
  $('ir').min = hello.ir.min; $('ir').max = hello.ir.max;
}

// The table and the histogram change slowly; redrawn a few times a second
// they leave the host's processor to the board.
const kKernelViewMs = 250;
let lastKernelView = -Infinity;

function onUpdate(update) {
  if (update.console) term.write(update.console);
  if (update.state) {
    page.state = update.state;
    logic.now = update.state.timeNs;
    logic.levels = update.state.levels;
    showClock(update.state);
    showLeds(update.state);
    showTargets(update.state);
    if (performance.now() - lastKernelView >= kKernelViewMs) {
      lastKernelView = performance.now();
      showKernel(update.state.kernel);
    }
  }
  addEdges(update.pins);
}

function connect() {
  const socket = new WebSocket(`ws://${location.host}/ws`);
  socket.binaryType = 'arraybuffer';
  page.socket = socket;
  socket.onopen = () => { $('link').textContent = 'connected'; $('link').classList.add('up'); };
  socket.onclose = (event) => {
    $('link').textContent = page.ended || event.reason ? `disconnected: ${page.ended || event.reason}`
      : 'disconnected (the board has stopped?)';
    $('link').classList.remove('up');
  };
  socket.onmessage = (event) => {
    if (event.data instanceof ArrayBuffer) return drawLcd(new Uint8Array(event.data));
    const message = JSON.parse(event.data);
    if (message.type === 'hello') onHello(message);
    else if (message.type === 'update') onUpdate(message);
    else if (message.type === 'ended') page.ended = String(message.reason);
  };
}
connect();
