// The web page's figures for bench/run, as Markdown table rows:
//   node web.mjs node SITE_DIR           the whole show in fast mode in node (wall seconds)
//   node web.mjs chromium SITE_DIR       the same in chromium, and each part's frame cost
//   node web.mjs realtime SITE_DIR S     the CPU of chromium's processes over S seconds of the
//                                        show in real time
// Run from bench/run, which gives node --no-experimental-fetch for the node case (node 20's
// fetch makes the generated script fetch its wasm instead of reading the file).
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import path from 'node:path';
import vm from 'node:vm';

const [mode, siteDir, seconds] = process.argv.slice(2);
const require = createRequire(new URL('../tests/web/package.json', import.meta.url));

function serve() {
    const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
    const server = http.createServer((request, response) => {
        const file = path.join(siteDir, new URL(request.url, 'http://x').pathname);
        const name = file.endsWith('/') ? file + 'index.html' : file;
        if (!fs.existsSync(name)) return response.writeHead(404).end();
        response.writeHead(
            200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream'});
        fs.createReadStream(name).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function inNode() {
    const start = performance.now();
    await new Promise((resolve) => {
        const quiet = () => {};
        globalThis.korvaPage = {
            present: quiet,
            sound: quiet,
            part: quiet,
            seeking: quiet,
            done: resolve,
        };
        globalThis.Module = {
            arguments: ['--fast', '--type', '2\n'],
            print: quiet,  // the PC's console text
            preRun: [() => {
                Module.FS.mkdir('/data');
                for (const name of ['KORVA.001', 'KORVA.002', 'KORVA.003']) {
                    Module.FS.writeFile(
                        '/data/' + name, fs.readFileSync(path.join(siteDir, 'data', name)));
                }
            }],
        };
        // Run as a plain script, as a page runs it, so that its top-level Module is the global one.
        globalThis.require = require;
        globalThis.__dirname = path.resolve(siteDir);
        vm.runInThisContext(fs.readFileSync(path.join(siteDir, 'korva.js'), 'utf8'));
    });
    console.log(`| fast mode in node | ${((performance.now() - start) / 1000).toFixed(2)} s |`);
}

async function launch() {
    const {chromium} = require('playwright-core');
    const chromiumPath = (process.env.PATH || '')
                             .split(':')
                             .map((dir) => path.join(dir, 'chromium'))
                             .find((candidate) => fs.existsSync(candidate));
    return chromium.launch({
        executablePath: chromiumPath,
        args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required']
    });
}

async function inChromium() {
    const server = await serve();
    const browser = await launch();
    const page = await browser.newPage();
    const start = performance.now();
    await page.goto(`http://127.0.0.1:${server.address().port}/?fast&type=2%0A`);
    await page.waitForFunction(
        () => window.korva.done === true, null, {timeout: 300000, polling: 50});
    const wall = (performance.now() - start) / 1000;
    const costs = await page.evaluate(() => window.korva.partCosts());
    console.log(`| fast mode in chromium (page load to the show's end) | ${wall.toFixed(2)} s |`);
    console.log('');
    console.log('| part | frames | time per frame in WebAssembly |\n|---|---|---|');
    for (const row of costs.trim().split('\n')) {
        const [name, frames, ms] = row.split(' ');
        console.log(
            `| ${name} | ${frames} | ${(1000 * Number(ms) / Number(frames)).toFixed(1)} us |`);
    }
    await browser.close();
    server.close();
}

// Clock ticks of every process this script started (chromium's browser, renderers, helpers).
function childTicks() {
    const stats = new Map();
    for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
        try {
            const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
            stats.set(
                Number(pid),
                {parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12])});
        } catch {
            // a process that ended meanwhile
        }
    }
    const ours = (pid) => {
        for (let at = stats.get(pid); at; at = stats.get(at.parent)) {
            if (at.parent === process.pid) return true;
        }
        return false;
    };
    let ticks = 0;
    for (const [pid, stat] of stats)
        if (ours(pid)) ticks += stat.ticks;
    return ticks;
}

async function realTime() {
    const server = await serve();
    const browser = await launch();
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/?type=2%0A`);
    await page.keyboard.press('Shift');  // the sound starts with a key press
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const before = childTicks();
    await new Promise((resolve) => setTimeout(resolve, Number(seconds) * 1000));
    const used = (childTicks() - before) / 100;  // USER_HZ
    console.log(`| ${seconds} s of the show in real time, chromium headless | ${
        (100 * used / Number(seconds)).toFixed(1)} % |`);
    await browser.close();
    server.close();
}

await{node: inNode, chromium: inChromium, realtime: realTime}[mode]();
