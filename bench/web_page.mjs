// The page's figures in headless chromium on loopback (bench/web.sh runs it): the time from
// navigation to the boot scene and to the menu, on a first visit (a fresh profile, everything
// downloaded) and on a return (the service worker's copy), and the gameplay frame rate on
// software WebGL at a phone's size. Prints one JSON object.
// Usage: node web_page.mjs PAGE_URL [RUNS]
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');
const [url, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 5);
const phone = { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true };

const launch = (userDataDir) => puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir,
  args: ['--no-sandbox', ...(process.env.DISPLAY ? ['--use-angle=gl', '--ignore-gpu-blocklist'] : ['--use-angle=swiftshader']),
    '--enable-unsafe-swiftshader'],
});
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const startTimes = (page) => page.evaluate(() => Object.fromEntries(Module.varnok.scenes.map((s) => [s.name, s.at])));
const menu = (page) => page.waitForFunction(
  () => window.Module && Module.varnok && Module.varnok.scenes.some((s) => s.name === 'MainMenu'), { timeout: 120000 });

async function startUp() {
  const first = { Boot: [], MainMenu: [] }, again = { Boot: [], MainMenu: [] };
  for (let i = 0; i < runs; i++) {
    const profile = mkdtempSync(path.join(tmpdir(), 'varnok-bench-'));
    const browser = await launch(profile);
    const page = await browser.newPage();
    await page.setViewport(phone);
    await page.goto(url);
    await menu(page);
    let t = await startTimes(page);
    first.Boot.push(t.Boot);
    first.MainMenu.push(t.MainMenu);
    await page.waitForFunction(() => navigator.serviceWorker.controller, { timeout: 60000 });
    await page.reload();
    await menu(page);
    t = await startTimes(page);
    again.Boot.push(t.Boot);
    again.MainMenu.push(t.MainMenu);
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
  const ms = (xs) => Math.round(median(xs));
  return {
    firstVisit: { boot: ms(first.Boot), menu: ms(first.MainMenu), bootRuns: first.Boot.map(Math.round) },
    returnVisit: { boot: ms(again.Boot), menu: ms(again.MainMenu), bootRuns: again.Boot.map(Math.round) },
  };
}

async function frameRate(deviceScaleFactor) {
  const profile = mkdtempSync(path.join(tmpdir(), 'varnok-bench-'));
  const browser = await launch(profile);
  const page = await browser.newPage();
  await page.setViewport({ ...phone, deviceScaleFactor });
  await page.goto(url + '?driver');
  await menu(page);
  await page.evaluate(() => Module.varnok.command('load GamePlay'));
  await page.waitForFunction(() => Module.varnok.scenes.some((s) => s.name === 'GamePlay'), { timeout: 120000 });
  await new Promise((r) => setTimeout(r, 2000));
  const result = await page.evaluate(() => new Promise((resolve) => {
    const gaps = [];
    let last = performance.now();
    const t0 = last;
    const step = (now) => {
      gaps.push(now - last);
      last = now;
      if (now - t0 < 5000) requestAnimationFrame(step);
      else resolve({ fps: gaps.length / ((now - t0) / 1000), gaps });
    };
    requestAnimationFrame(step);
  }));
  const canvas = await page.evaluate(() => `${canvas.width}x${canvas.height}`);
  const webgl = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : 'unknown';
  });
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  const sorted = [...result.gaps].sort((a, b) => a - b);
  return {
    canvas, webgl, fps: Math.round(result.fps * 10) / 10,
    frameMs: { median: Math.round(median(result.gaps) * 10) / 10, p95: Math.round(sorted[Math.floor(sorted.length * 0.95)] * 10) / 10 },
  };
}

const out = { startUp: await startUp(), gameplay: [await frameRate(2), await frameRate(1)] };
console.log(JSON.stringify(out, null, 1));
