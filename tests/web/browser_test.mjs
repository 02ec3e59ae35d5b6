// The web page in the system's chromium (headless, driven by playwright-core), served from a
// static server of its own on 127.0.0.1, against the native `korva --headless --type '2\n'`:
// - fast mode gives every frame hash of the native run, line for line, from power-on;
// - in real time the canvas shows the PC's text screen with the menu as the native frame of
//   the same index does; after typing the reply the first part plays at the retrace rate with
//   its music and Space holds the picture; Right moves on to the next part, from where the
//   page's frames are the native run's (the seek types the reply again), and the paused canvas
//   equals the native frame of its index; after a click on the ending and Left back to the
//   cage the frames are still the native run's;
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

// The native run the page's frames are compared with: the reply typed at the keyboard.
const nativeRun = ['--headless', '--type', '2\\n'];

function nativeHashes() {
    const file = path.join(work, 'native.hashes');
    execFileSync(
        korva, [...nativeRun, '--frame-hashes', file],
        {cwd: dataDir, stdio: ['ignore', 'ignore', 'inherit']});
    return fs.readFileSync(file, 'utf8');
}

// The native PNGs of the retraces `indices` (counted from power-on), whose machine times the
// hash lines give.
function nativeFrames(hashLines, indices) {
    const timeUs = Math.max(...indices.map((index) => Number(hashLines[index].split(' ')[1])));
    const dir = path.join(work, 'frames');
    execFileSync(
        korva,
        [...nativeRun, '--frames', dir, '--power-off-after', String(Math.ceil(timeUs / 1e6) + 1)],
        {cwd: dataDir, stdio: ['ignore', 'ignore', 'inherit']});
    return indices.map((index) => path.join(dir, String(index).padStart(6, '0') + '.png'));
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

// The canvas as a PNG file and the retrace it shows, read together.
async function canvasShot(page, name) {
    const [index, dataUrl] = await page.evaluate(
        () =>
            [window.korva.shownFrame(), document.getElementById('canvas').toDataURL('image/png')]);
    const file = path.join(work, name);
    fs.writeFileSync(file, Buffer.from(dataUrl.split(',')[1], 'base64'));
    return {index, file};
}

// The first line where two runs' frame hashes differ, or -1.
function firstDifference(got, want) {
    for (let i = 0; i < got.length; ++i) {
        if (got[i] !== want[i]) return i;
    }
    return -1;
}

// A seek powers the machine on again and types the reply as the native run does: every
// retrace since then is the native one.
async function sameAsNative(page, hashLines, when) {
    const lines = (await page.evaluate(() => window.korva.frameHashes())).split('\n');
    lines.pop();  // the newest line ends the text
    const differs = firstDifference(lines, hashLines);
    check(
        lines.length > 0 && differs < 0,
        `${when} the page's ${lines.length} frame hashes are the native run's` +
            (differs < 0 ?
                 '' :
                 ` (line ${differs + 1}: "${lines[differs]}" against "${hashLines[differs]}")`));
}

async function realTime(browser, base, hashLines) {
    const page = await browser.newPage();
    await page.goto(`${base}/`);
    // The banner and the menu stand on the text screen from power-on on; the native run types
    // its first key a second later.
    await page.waitForFunction(
        () => window.korva && window.korva.frameCount() >= 20, null, {timeout: 60000, polling: 10});
    const menu = await canvasShot(page, 'menu.png');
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

    await sameAsNative(page, hashLines, 'after the seek to the next part');
    await page.keyboard.press('Space');
    await sleep(300);
    const paused = await canvasShot(page, 'part.png');
    const [nativeMenu, nativePart] = nativeFrames(hashLines, [menu.index, paused.index]);
    for (const [what, shot, native] of [
             ['the text screen with the menu', menu, nativeMenu],
             ['the paused canvas', paused, nativePart]]) {
        const differing = differingPixels(shot.file, native);
        check(
            differing === 0,
            `${what} equals native frame ${shot.index} (${differing} pixels differ)`);
    }

    // The ending changes the music's pace; a run started after it must not keep it.
    await page.keyboard.press('Space');
    await page.locator('button[data-part="11"]').click();
    await page.waitForFunction(() => window.korva.part() === 'ending', null, {timeout: 30000});
    await sleep(1000);
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => window.korva.part() === 'cage', null, {timeout: 30000});
    await sleep(1000);
    await sameAsNative(page, hashLines, 'after a click on the ending and Left');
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
