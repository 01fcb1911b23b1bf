// The page in Debian's chromium, as a phone would show it: boot to the menu, real taps through to
// a level, three fingers at once on the touch controls, the level completed, coins kept across a
// reload and a browser restart, the share sheet, outside links, the store's damage and second-tab
// paths, an offline start from the service worker, quitting. Screenshots of the phone-sized page
// go to SHOTS when given.
//
// Usage: node browser_test.mjs PAGE_DIR [SHOTS_DIR]
// Prints one line per check and the figures (start-up times, frame rate) at the end; exits 1 on
// the first failure.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { once } from 'node:events';
import puppeteer from 'puppeteer-core';

const [pageDir, shotsDir] = process.argv.slice(2);
if (!pageDir) {
  console.error('usage: node browser_test.mjs PAGE_DIR [SHOTS_DIR]');
  process.exit(2);
}
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const here = path.dirname(new URL(import.meta.url).pathname);
const phone = { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true };
const figures = {};
let failures = 0;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) {
    failures++;
    throw new Error(what + (detail ? ': ' + detail : ''));
  }
}

// ---- the server and the browser

function serve() {
  const server = spawn('python3', [path.join(here, '../../scripts/web/serve.py'), pageDir, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  // Read to the end, never closed early: the server must not find its output gone.
  let out = '';
  return new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ server, url: m[0] });
    });
    server.on('exit', () => reject(new Error('the page server did not start')));
  });
}

function launch(userDataDir) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir,
    args: [
      '--no-sandbox',  // CI runs as root
      // Software WebGL 2, there being no GPU: Mesa's llvmpipe through ANGLE's OpenGL back-end
      // where there is a display (browser_test.sh starts Xvfb), else SwiftShader, whose Vulkan
      // path leaves a ground triangle near the camera undrawn (llvmpipe and native GL do not).
      ...(process.env.DISPLAY ? ['--use-angle=gl', '--ignore-gpu-blocklist'] : ['--use-angle=swiftshader']),
      '--enable-unsafe-swiftshader',
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
}

// What the page's platform calls reach, recorded in place of the real thing: the share sheet,
// new tabs and the wake lock (a headless browser has no sheet, tabs to show, or screen).
function recordPlatform() {
  window.__calls = { share: [], open: [], wakeLock: 0 };
  navigator.share = (data) => {
    window.__calls.share.push({ title: data.title, text: data.text });
    return Promise.resolve();
  };
  navigator.canShare = () => true;
  window.open = (url, target, features) => {
    window.__calls.open.push({ url, target, features });
    return null;
  };
  if (navigator.wakeLock)
    navigator.wakeLock.request = () => {
      window.__calls.wakeLock++;
      return Promise.resolve({ release: () => Promise.resolve(), addEventListener() {} });
    };
}

async function openPage(browser, url, { viewport = phone, record = true } = {}) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.log('  page error:', e.message));
  page.on('console', (m) => { if (m.type() === 'error') console.log('  console:', m.text()); });
  await page.setViewport(viewport);
  if (record) await page.evaluateOnNewDocument(recordPlatform);
  page.cdp = await page.createCDPSession();
  if (url) await page.goto(url);
  return page;
}

async function scene(page, name, timeout = 90000) {
  await page.waitForFunction(
    (n) => window.Module && Module.varnok && Module.varnok.scenes.some((s) => s.name === n), { timeout }, name);
}
const command = (page, line) => page.evaluate((l) => Module.varnok.command(l), line);
const frames = (page, n) => page.evaluate((k) => new Promise((resolve) => {
  const step = () => (k-- > 0 ? requestAnimationFrame(step) : resolve());
  step();
}), n);
const traced = (page, re) => page.evaluate((src) => Module.varnok.trace.some((l) => new RegExp(src).test(l)), re.source);
async function waitTrace(page, re, timeout = 90000) {
  await page.waitForFunction((src) => Module.varnok.trace.some((l) => new RegExp(src).test(l)), { timeout }, re.source);
}
const saved = (page) => frames(page, 2).then(() => page.evaluate(() => Module.varnok.saved()));
async function expectPref(page, key, value) {
  const r = await command(page, `expect pref ${key} ${value}`);
  check(r === '', `${key} is ${value}`, r);
}

// ---- fingers: CSS pixels of the page; the game's rectangles are the canvas's device pixels

async function rectOf(page, objectPath) {
  const r = await command(page, `show rect "${objectPath}"`);
  const [x, y, w, h] = r.trim().split(/\s+/).map(Number);
  if ([x, y, w, h].some(Number.isNaN)) throw new Error(`no rectangle for ${objectPath}: ${r}`);
  const ratio = await page.evaluate(() => devicePixelRatio);
  return { x: (x + w / 2) / ratio, y: (y + h / 2) / ratio, w: w / ratio, h: h / ratio };
}
async function touches(page, type, points) {
  await page.cdp.send('Input.dispatchTouchEvent', {
    type,
    touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })),
  });
}
async function tapAt(page, x, y) {
  await touches(page, 'touchStart', [{ x, y, id: 1 }]);
  await frames(page, 2);
  await touches(page, 'touchEnd', []);
  await frames(page, 3);
}
async function tap(page, objectPath) {
  const r = await rectOf(page, objectPath);
  await tapAt(page, r.x, r.y);
}
// The full-screen advert's close button, where the window host draws it: reference-screen
// (1190, 20, 70, 70) fitted into the canvas.
async function closeAdvert(page) {
  const at = await page.evaluate(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    const s = Math.min(c.width / 1280, c.height / 720);
    return { x: c.left + (c.width - 1280 * s) / 2 + 1225 * s, y: c.top + (c.height - 720 * s) / 2 + 55 * s };
  });
  await tapAt(page, at.x, at.y);
}
// Waits for the interstitial that NTH "ads.interstitial.show" line announces, and closes it.
async function closeInterstitial(page, nth) {
  await page.waitForFunction((n) => Module.varnok.trace.filter((l) => / ads\.interstitial\.show$/.test(l)).length >= n,
    { timeout: 90000 }, nth);
  const closedBefore = await page.evaluate(() => Module.varnok.trace.filter((l) => / ads\.event interstitial close$/.test(l)).length);
  await closeAdvert(page);
  await page.waitForFunction((n) => Module.varnok.trace.filter((l) => / ads\.event interstitial close$/.test(l)).length > n,
    { timeout: 30000 }, closedBefore);
}
const numbers = (text) => text.trim().split(/\s+/).map(Number);

// ---- the checks

async function firstVisit(browser, url) {
  const page = await openPage(browser, url + '?driver');
  await scene(page, 'MainMenu');
  const times = await page.evaluate(() => Module.varnok.scenes.map((s) => [s.name, Math.round(s.at)]));
  figures.firstVisit = times;
  check(await traced(page, /^0\.000 sleep never$/), 'the boot scene keeps the screen on');
  check(await page.evaluate(() => window.__calls.wakeLock) >= 1, 'a screen wake lock is asked for');
  check(await traced(page, / run seed=\d+ dt=\S+ network=on /), 'online, the game sees the network');

  // Share: the browser's share sheet, with the game's title and text.
  await tap(page, 'Canvas/MainMenu/MainPanel/Share');
  await page.waitForFunction(() => window.__calls.share.length > 0, { timeout: 5000 });
  const shared = await page.evaluate(() => window.__calls.share);
  check(shared.length === 1 && shared[0].title === 'Varnok' &&
        shared[0].text === 'https://play.google.com/store/apps/details?id=com.varnok.game',
        'the share button opens navigator.share with the title and the store address', JSON.stringify(shared));

  check(await page.evaluate(() => !!document.fullscreenElement), 'the first touch takes the page full screen');

  // An outside link opens in a new tab.
  await tap(page, 'Canvas/MainMenu/MainPanel/Rate');
  await frames(page, 3);
  const opened = await page.evaluate(() => window.__calls.open);
  check(opened.length === 1 && opened[0].url.startsWith('https://play.google.com/') && opened[0].target === '_blank',
        'Rate us opens the store page in a new tab', JSON.stringify(opened));

  // Offline, links do nothing (the game asks for reachability first); back online they work.
  await page.setOfflineMode(true);
  await frames(page, 2);
  await tap(page, 'Canvas/MainMenu/MainPanel/Rate');
  check((await page.evaluate(() => window.__calls.open.length)) === 1, 'offline, Rate us opens nothing');
  await page.setOfflineMode(false);
  await frames(page, 2);

  // Taps through the menus to a level.
  await tap(page, 'Canvas/MainMenu/MainPanel/Play');
  await tap(page, 'Canvas/MainMenu/TrainPanel/Select');
  await tap(page, 'Canvas/MainMenu/LevelPanel/Levels/Level1');
  await closeInterstitial(page, 1);
  await scene(page, 'GamePlay');
  check(true, 'taps go from the menu to a level');
  await frames(page, 10);
  if (shotsDir) await page.screenshot({ path: path.join(shotsDir, 'web-landscape.png') });

  // Three fingers at once: the move pad, the look pad and the fire button.
  const move = await rectOf(page, 'Touch Controls/Move Pad');
  const look = await rectOf(page, 'Touch Controls/Look Pad');
  const fire = await rectOf(page, 'Touch Controls/Fire Button');
  const before = {
    at: numbers(await command(page, 'show position "FPS Player"')),
    turn: numbers(await command(page, 'show rotation "FPS Player"')),
    shots: Number(await command(page, 'show field Weapon.shotsFired')),
  };
  const fingers = [{ id: 11, x: move.x, y: move.y }, { id: 12, x: look.x, y: look.y }, { id: 13, x: fire.x, y: fire.y }];
  await touches(page, 'touchStart', fingers);
  for (let i = 1; i <= 20; i++) {
    fingers[0].y = move.y - Math.min(i, 8) * (move.h / 16);  // pushed forward
    fingers[1].x = look.x + i * 4;                             // dragged to the right
    await touches(page, 'touchMove', fingers);
    await frames(page, 1);
  }
  await frames(page, 20);
  const during = {
    at: numbers(await command(page, 'show position "FPS Player"')),
    turn: numbers(await command(page, 'show rotation "FPS Player"')),
    shots: Number(await command(page, 'show field Weapon.shotsFired')),
  };
  await touches(page, 'touchEnd', []);
  await frames(page, 5);
  const moved = Math.hypot(during.at[0] - before.at[0], during.at[2] - before.at[2]);
  check(moved > 0.3, 'the move pad walks the player while the other fingers are down', `${moved.toFixed(2)} m`);
  check(Math.abs(during.turn[1] - before.turn[1]) > 1, 'the look pad turns the player at the same time',
        `${before.turn[1]} -> ${during.turn[1]} degrees`);
  check(during.shots > before.shots, 'the fire button fires at the same time', `${before.shots} -> ${during.shots} shots`);

  // The frame rate of play, on software WebGL at the phone's size.
  const fps = await page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const t0 = performance.now();
    const step = () => {
      n++;
      if (performance.now() - t0 < 4000) requestAnimationFrame(step);
      else resolve(n / ((performance.now() - t0) / 1000));
    };
    requestAnimationFrame(step);
  }));
  figures.gameplayFps = Math.round(fps * 10) / 10;
  figures.webgl = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : 'unknown';
  });
  figures.canvas = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return `${c.width}x${c.height}`;
  });

  // The level completes (the driver deals the kills) and pays its coins.
  check((await command(page, 'kill-all')) === '', 'kill-all');
  await waitTrace(page, / pref coin_collect 500$/);
  await expectPref(page, 'coin_collect', 500);
  await saved(page);
  return page;
}

async function reloadKeepsCoins(page) {
  await page.reload();
  await scene(page, 'MainMenu');
  await expectPref(page, 'coin_collect', 500);
  check(true, 'coins survive a reload');
  const times = await page.evaluate(() => Module.varnok.scenes.map((s) => [s.name, Math.round(s.at)]));
  figures.reload = times;
}

async function secondTab(browser, url, first) {
  const second = await openPage(browser, url + '?driver');
  await scene(second, 'MainMenu');
  check(await second.evaluate(() => Module.varnokStoreLock === 'taken'), 'a second tab does not get the store lock');
  check(await second.evaluate(() => !document.getElementById('notice').classList.contains('hidden') &&
                                    /open in another tab/.test(document.getElementById('notice').textContent)),
        'a second tab says the game is open elsewhere and plays without saving');
  check(await traced(second, / error prefs store: .* is in use by another copy of the game/), 'its store says it is read-only');
  await expectPref(second, 'coin_collect', 500);
  await command(second, 'pref coin_collect 77777');
  await saved(second);
  await second.close();
  await first.reload();
  await scene(first, 'MainMenu');
  await expectPref(first, 'coin_collect', 500);
  check(true, "the second tab's change reached nothing stored");
}

async function damagedStore(page) {
  // Garbage over the saved file, handed to IndexedDB as the game would; the next start moves it
  // aside and restores the last good backup.
  await page.evaluate(() => {
    FS.writeFile('/data/prefs.db', 'this is not a database '.repeat(64));
    Module.varnok.saveStore();
    return Module.varnok.saved();
  });
  await page.reload();
  await scene(page, 'MainMenu');
  check(await traced(page, / error prefs store: \/data\/prefs\.db is damaged .* restored the last good backup/),
        'a damaged store is moved aside and the backup restored');
  await expectPref(page, 'coin_collect', 500);
  const files = await page.evaluate(() => FS.readdir('/data'));
  check(files.some((f) => f.startsWith('prefs.db.damaged-')), 'the damaged file is kept', files.join(' '));
  await saved(page);
}

async function offline(page) {
  await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, { timeout: 30000 });
  await page.setOfflineMode(true);
  // Said again on the test's own session: puppeteer's alone does not always reach the document
  // the worker serves.
  await page.cdp.send('Network.enable');
  await page.cdp.send('Network.emulateNetworkConditions',
    { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await page.reload();
  await scene(page, 'MainMenu');
  check(await traced(page, / run seed=\d+ dt=\S+ network=off /), 'offline, the service worker starts the game and it sees no network');
  await expectPref(page, 'coin_collect', 500);
  await page.setOfflineMode(false);
}

async function quit(page) {
  await tap(page, 'Canvas/MainMenu/MainPanel/Quit');
  check(await page.evaluate(() => !!document.fullscreenElement), 'full screen before quitting');
  const shows = await page.evaluate(() => Module.varnok.trace.filter((l) => / ads\.interstitial\.show$/.test(l)).length);
  if (shows) await closeInterstitial(page, shows);
  await tap(page, 'Canvas/QuitPanel/Yes');
  await page.waitForFunction(() => !document.getElementById('quit').classList.contains('hidden'), { timeout: 5000 });
  check(await page.evaluate(() => !document.fullscreenElement), 'quitting leaves full screen and shows the come-back page');
}

async function portrait(browser, url) {
  const page = await openPage(browser, url, { viewport: { ...phone, width: 390, height: 844, isLandscape: false } });
  await scene(page, 'MainMenu');
  check(await page.evaluate(() => getComputedStyle(document.getElementById('rotate')).display !== 'none'),
        'in portrait the page asks to turn the phone');
  if (shotsDir) await page.screenshot({ path: path.join(shotsDir, 'web-portrait.png') });
  await page.close();
}

// ---- the run

const { server, url } = await serve();
const profile = mkdtempSync(path.join(tmpdir(), 'varnok-chromium-'));
if (shotsDir) mkdirSync(shotsDir, { recursive: true });
let browser;
try {
  browser = await launch(profile);
  const page = await firstVisit(browser, url);
  await reloadKeepsCoins(page);
  await secondTab(browser, url, page);
  await damagedStore(page);
  await offline(page);
  await page.close();
  await browser.close();

  // The same profile in a new browser: the progress is still there.
  browser = await launch(profile);
  await portrait(browser, url);
  const again = await openPage(browser, url + '?driver');
  await scene(again, 'MainMenu');
  await expectPref(again, 'coin_collect', 500);
  check(true, 'coins survive a browser restart');
  figures.restart = await again.evaluate(() => Module.varnok.scenes.map((s) => [s.name, Math.round(s.at)]));
  await quit(again);
} catch (e) {
  if (!failures) console.log('FAIL', e.message);
  failures = failures || 1;
} finally {
  if (browser) await browser.close().catch(() => {});
  server.kill();
  await once(server, 'exit').catch(() => {});
  rmSync(profile, { recursive: true, force: true });
}
console.log('figures:', JSON.stringify(figures));
process.exit(failures ? 1 : 0);
