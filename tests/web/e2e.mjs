// End-to-end tests of the browser build in headless Chromium, driven through the DevTools
// protocol: the demo runs past its 9 s switch, its canvas must hold the demo's picture (the
// same check as on X11 and Wine), a held Escape ends it and the page says so; then the key
// probe shows what typed keys put into the key queue and the key-down table.
//   node e2e.mjs BUILD_DIR OUT_DIR     (BUILD_DIR holds index.html, zndemo.js, key_probe.js)
// Exit 77: skipped (no Chromium, or puppeteer-core not installed: run `npm ci` here).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [buildDir, outDir] = process.argv.slice(2);
if (!buildDir || !outDir) {
  console.error('usage: e2e.mjs BUILD_DIR OUT_DIR');
  process.exit(2);
}
const CHROMIUM = process.env.ZNGFX_CHROMIUM || '/usr/bin/chromium';
const SETTLE_MS = 10000;  // past the demo's 9 s switch to the curve
const EXIT_LIMIT_MS = 2000;

if (!existsSync(CHROMIUM)) {
  console.log(`e2e_web: no Chromium at ${CHROMIUM}, skipped`);
  process.exit(77);
}
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('e2e_web: puppeteer-core is not installed (npm ci in tests/web), skipped');
  process.exit(77);
}
const { serve } = await import(join(here, '../../scripts/lib/web-server.mjs'));

let failures = 0;
let passes = 0;
function check(ok, what) {
  console.log(`e2e_web: ${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (ok) passes++;
  else failures++;
  return ok;
}

mkdirSync(outDir, { recursive: true });
const profile = mkdtempSync(join(tmpdir(), 'zngfx-chromium-'));
const { server, url } = await serve(buildDir);
const browser = await puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         `--user-data-dir=${profile}`],
});

async function openPage(query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 620 });
  page.on('pageerror', (e) => console.log(`e2e_web: page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') console.log(`e2e_web: console: ${m.text()}`);
  });
  await page.goto(url + query, { waitUntil: 'load' });
  return page;
}

// The canvas as a plain PPM (P3), the format demo_picture.awk reads.
async function canvasPpm(page) {
  const { width, height, rgba } = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return { width: c.width, height: c.height, rgba: btoa(s) };
  });
  const bytes = Buffer.from(rgba, 'base64');
  const rows = [`P3\n${width} ${height}\n255`];
  for (let y = 0; y < height; y++) {
    const row = [];
    for (let x = 0; x < width; x++) {
      const i = 4 * (y * width + x);
      row.push(bytes[i], bytes[i + 1], bytes[i + 2]);
    }
    rows.push(row.join(' '));
  }
  return { width, height, ppm: rows.join('\n') + '\n' };
}

async function demoTest() {
  const page = await openPage('');
  const firstFrame = await page.waitForFunction(
    () => window.Module && Module.zngfx && Module.zngfx.firstFrameMs > 0,
    { timeout: 30000 }).then(() => true, () => false);
  if (!check(firstFrame, 'the demo shows its first frame')) {
    console.log(`e2e_web: status: ${await page.$eval('#status', (e) => e.textContent)}`);
    return page.close();
  }
  const loadMs = await page.evaluate(() => Module.zngfx.firstFrameMs);
  await new Promise((ok) => setTimeout(ok, SETTLE_MS));
  const meter = await page.evaluate(() => Object.assign({}, Module.zngfx));
  const ended = await page.evaluate(() => document.body.dataset.exitStatus);
  check(ended === undefined, 'the demo still runs after 10 s');

  // The picture, the page and the figures.
  const canvasPng = await page.evaluate(() => document.getElementById('canvas').toDataURL());
  writeFileSync(join(outDir, 'canvas.png'), Buffer.from(canvasPng.split(',')[1], 'base64'));
  await page.screenshot({ path: join(outDir, 'page.png') });
  const { width, height, ppm } = await canvasPpm(page);
  check(width === 640 && height === 480, `canvas is ${width}x${height}`);
  const awk = spawnSync('awk', ['-v', `W=${width}`, '-v', `H=${height}`, '-f',
                                join(here, '../integration/demo_picture.awk')],
                        { input: ppm, encoding: 'utf8' });
  for (const line of awk.stdout.trim().split('\n')) console.log(`e2e_web: ${line}`);
  check(awk.status === 0, "the canvas holds the demo's picture (ring colours, mirror symmetry)");
  const wasm = spawnSync('stat', ['-c', '%s', join(buildDir, 'zndemo.wasm')], { encoding: 'utf8' });
  console.log(`e2e_web: figures: first frame ${loadMs.toFixed(0)} ms after page load, frame ` +
              `${meter.frameMs.toFixed(2)} ms (drawing ${meter.drawMs.toFixed(2)} ms), ` +
              `${meter.frames} frames, ${meter.presented} presents, ` +
              `zndemo.wasm ${wasm.stdout.trim()} bytes`);

  // Escape held ends it, and the page says so.
  const start = Date.now();
  await page.keyboard.down('Escape');
  const status = await page.waitForFunction(() => document.body.dataset.exitStatus,
                                            { timeout: EXIT_LIMIT_MS + 3000 })
      .then((h) => h.jsonValue(), () => undefined);
  const elapsed = Date.now() - start;
  await page.keyboard.up('Escape');
  const said = await page.$eval('#status', (e) => e.textContent);
  check(status === '0', `the demo ended with status ${status} ${elapsed} ms after Escape went down`);
  check(elapsed <= EXIT_LIMIT_MS, `it ended within ${EXIT_LIMIT_MS} ms`);
  check(/has ended/.test(said), `the page says so: "${said}"`);
  await page.close();
}

async function keyTest() {
  const page = await openPage('?program=key_probe');
  const output = () => page.$eval('#output', (e) => e.textContent);
  const waitLine = (line) => page.waitForFunction(
      (l) => document.getElementById('output').textContent.split('\n').includes(l),
      { timeout: 8000 }, line).then(() => true, () => false);
  if (!check(await waitLine('ready'), 'the key probe opens its mode')) {
    console.log(`e2e_web: output: ${await output()}`);
    return page.close();
  }
  // (what is typed, the key code the queue must hold): the same codes as on Windows.
  const cases = [
    [['a'], 97, 'a'],
    [['Shift', 'KeyA'], 65, 'Shift+A'],
    [['F1'], 0x3BFF, 'F1'],
    [['ArrowUp'], 0x48FF, 'Up'],
    [['Control', 'KeyC'], 3, 'Ctrl+C'],
    [['Alt', 'KeyA'], 0x1EFF, 'Alt+A'],
    [['Numpad7'], 0x47FF, 'keypad 7 without Num Lock (Home)'],
    [['Enter'], 13, 'Enter'],
  ];
  for (const [keys, code, name] of cases) {
    for (const k of keys) await page.keyboard.down(k);
    for (const k of keys.slice().reverse()) await page.keyboard.up(k);
    check(await waitLine(`key ${code}`), `${name} reaches the key queue as ${code}`);
  }
  // The pointer in the mode's pixels (the canvas is scaled), its buttons and the wheel.
  const box = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, sx: r.width / c.width, sy: r.height / c.height };
  });
  await page.mouse.move(box.left + 100.5 * box.sx, box.top + 50.5 * box.sy);
  await page.keyboard.press('m');
  check(await waitLine('mouse 100 50 0 0'), 'the pointer at pixel (100, 50) of the mode');
  await page.mouse.down({ button: 'left' });
  await page.mouse.wheel({ deltaY: -100 });
  await page.keyboard.press('m');
  check(await waitLine('mouse 100 50 1 1'), 'left button held and one wheel step away');
  await page.mouse.up({ button: 'left' });
  await page.mouse.move(box.left - 20, box.top - 20);
  await page.keyboard.press('m');
  check(await waitLine('mouse none'), 'no pointer position outside the canvas');

  // Held x reads as down; the page losing focus lets go of it although x is still held.
  await page.keyboard.down('x');
  check(await waitLine('x down'), 'held x is down in the key-down table');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  check(await waitLine('x released'), 'focus lost clears the key-down table');
  await page.keyboard.up('x');
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await page.keyboard.press('q');
  const status = await page.waitForFunction(() => document.body.dataset.exitStatus,
                                            { timeout: 5000 }).then((h) => h.jsonValue(), () => undefined);
  check(status === '0', `the key probe ended with status ${status}`);
  const lines = (await output()).trim().split('\n');
  console.log(`e2e_web: key probe said: ${lines.join(' | ')}`);
  await page.close();
}

try {
  await demoTest();
  await keyTest();
} catch (e) {
  check(false, `the run threw: ${e.stack || e}`);
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(`e2e_web: ${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
