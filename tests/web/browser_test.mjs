// The web page in the system's chromium (headless, driven by playwright-core), served from a
// static server of its own on 127.0.0.1:
// - fast mode gives every frame hash of the native headless run, line for line;
// - in real time, after typing the reply, the first part plays at the retrace rate with its
//   music, Space holds the picture, which equals the native frame of the same index, and Right
//   moves on to the next part;
// - without WebAssembly or Web Audio the page says so.
// Usage: node browser_test.mjs SITE_DIR KORVA DATA_DIR
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

const [siteDir, korva, dataDir] = process.argv.slice(2);
const retraceHz = 70.086;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korva-web-'));
const failures = [];

function check(ok, what) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) failures.push(what);
}

const types = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.wasm': 'application/wasm'
};
function serve() {
    const server = http.createServer((request, response) => {
        const file =
            path.join(siteDir, decodeURIComponent(new URL(request.url, 'http://x').pathname));
        const name = file.endsWith('/') ? file + 'index.html' : file;
        if (!name.startsWith(siteDir) || !fs.existsSync(name) || fs.statSync(name).isDirectory()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(
            200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream'});
        fs.createReadStream(name).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function nativeHashes() {
    const file = path.join(work, 'native.hashes');
    execFileSync(
        korva, ['--headless', '--frame-hashes', file],
        {cwd: dataDir, input: '2\n', stdio: ['pipe', 'ignore', 'inherit']});
    return fs.readFileSync(file, 'utf8');
}

// The native PNG of graphics frame `index`, whose machine time the hash line gives.
function nativeFrame(hashLines, index) {
    const timeUs = Number(hashLines[index].split(' ')[1]);
    const dir = path.join(work, 'frames');
    execFileSync(
        korva,
        ['--headless', '--frames', dir, '--power-off-after', String(Math.ceil(timeUs / 1e6) + 1)],
        {cwd: dataDir, input: '2\n', stdio: ['pipe', 'ignore', 'inherit']});
    return path.join(dir, String(index).padStart(6, '0') + '.png');
}

function differingPixels(a, b) {
    const result = spawnSync('compare', ['-metric', 'AE', a, b, 'null:'], {encoding: 'utf8'});
    return Number.parseFloat(result.stderr);
}

function findChromium() {
    for (const dir of (process.env.PATH || '').split(':')) {
        const candidate = path.join(dir, 'chromium');
        if (fs.existsSync(candidate)) return candidate;
    }
    throw new Error('chromium is not on PATH');
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function fastMode(browser, base, expected) {
    const page = await browser.newPage();
    await page.goto(`${base}/?fast&type=2%0A`);
    await page.waitForFunction(
        () => window.korva && window.korva.done === true, null, {timeout: 300000, polling: 200});
    const got = (await page.evaluate(() => window.korva.frameHashes())).split('\n');
    const want = expected.split('\n');
    let first = -1;
    for (let i = 0; i < Math.max(got.length, want.length) && first < 0; ++i) {
        if (got[i] !== want[i]) first = i;
    }
    check(
        first < 0,
        `fast mode: ${got.length - 1} frame hashes equal the native run's ${want.length - 1}` +
            (first < 0 ? '' : ` (line ${first + 1}: "${got[first]}" against "${want[first]}")`));
    await page.close();
}

// The frames shown and the page's clock, read together.
const frameClock = (page) => page.evaluate(() => [window.korva.frameCount(), performance.now()]);

async function realTime(browser, base, hashLines) {
    const page = await browser.newPage();
    await page.goto(`${base}/`);
    // The dialogue asks for the sound card before the first retrace.
    await page.waitForFunction(
        () => document.getElementById('console').textContent.includes('Selection'), null,
        {timeout: 60000});
    await page.locator('canvas').click();
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await sleep(10000);

    check(
        await page.evaluate(() => window.korva.part()) === 'intro',
        'after 10 s the first part runs');
    const lit = await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let count = 0;
        for (let i = 0; i < pixels.length; i += 4)
            if (pixels[i] | pixels[i + 1] | pixels[i + 2]) ++count;
        return count;
    });
    check(lit > 1000, `the canvas shows a picture (${lit} pixels lit)`);

    const [frames0, time0] = await frameClock(page);
    await sleep(5000);
    const [frames1, time1] = await frameClock(page);
    const rate = (frames1 - frames0) / ((time1 - time0) / 1000);
    check(
        Math.abs(rate / retraceHz - 1) < 0.02,
        `${rate.toFixed(2)} frames a second, within 2 % of ${retraceHz}`);

    check(
        await page.evaluate(() => window.korva.audioState()) === 'running',
        'the AudioContext runs');
    const level = await page.evaluate(async () => {
        const analyser = window.korva.analyser();
        const samples = new Float32Array(analyser.fftSize);
        let loudest = 0;
        for (let i = 0; i < 20; ++i) {
            analyser.getFloatTimeDomainData(samples);
            let sum = 0;
            for (const s of samples) sum += s * s;
            loudest = Math.max(loudest, Math.sqrt(sum / samples.length));
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return loudest;
    });
    check(level > 0.005, `the analyser hears the music (RMS ${level.toFixed(4)})`);

    await page.keyboard.press('Space');
    await sleep(500);
    const [held0] = await frameClock(page);
    await sleep(1500);
    const [held1] = await frameClock(page);
    check(held0 === held1, `Space pauses: the frame count holds at ${held0}`);

    const shown = await page.evaluate(() => window.korva.shownFrame());
    const dataUrl =
        await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
    const webPng = path.join(work, 'web.png');
    fs.writeFileSync(webPng, Buffer.from(dataUrl.split(',')[1], 'base64'));
    const differing = differingPixels(webPng, nativeFrame(hashLines, shown));
    check(
        differing === 0,
        `the paused canvas equals native frame ${shown} (${differing} pixels differ)`);

    await page.keyboard.press('Space');
    await page.keyboard.press('ArrowRight');
    const moved =
        await page.waitForFunction(() => window.korva.part() === 'flame', null, {timeout: 30000})
            .then(() => true, () => false);
    check(moved, 'Right moves on to the next part');
    const [after0] = await frameClock(page);
    await sleep(1000);
    const [after1] = await frameClock(page);
    check(after1 - after0 > 0.8 * retraceHz, 'the next part plays in real time');
    await page.close();
}

// A browser without WebAssembly gets a message instead of the show; one without Web Audio
// plays the show silently and says so.
async function missingFeatures(browser, base) {
    for (const [feature, said] of [
             ['WebAssembly', /cannot run WebAssembly/], ['AudioContext', /no Web Audio/]]) {
        const page = await browser.newPage();
        await page.addInitScript((name) => {
            delete window[name];
            delete window.webkitAudioContext;
        }, feature);
        await page.goto(`${base}/?type=2%0A`);
        await page.keyboard.press('Shift');
        await sleep(1500);
        const message = await page.evaluate(() => document.getElementById('message').textContent);
        const frames = await page.evaluate(() => window.korva.frameCount());
        const plays = feature === 'AudioContext';
        check(
            said.test(message) && (frames > 0) === plays,
            `without ${feature}: "${message}", ${frames} frames shown`);
        await page.close();
    }
}

const server = await serve();
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
    executablePath: findChromium(),
    args: [
        '--no-sandbox', '--autoplay-policy=no-user-gesture-required',
        '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
        '--disable-backgrounding-occluded-windows'
    ],
});
try {
    const expected = nativeHashes();
    await fastMode(browser, base, expected);
    await realTime(browser, base, expected.split('\n'));
    await missingFeatures(browser, base);
} catch (error) {
    check(false, `the browser test ran to its end (${error.message})`);
} finally {
    await browser.close();
    server.close();
    fs.rmSync(work, {recursive: true, force: true});
}
process.exit(failures.length === 0 ? 0 : 1);
