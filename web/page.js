// The page around the show's WebAssembly: the canvas, the sound, the keys, the bar of parts and
// window.korva for tests and for pages that embed the show.
'use strict';
(function() {
const params = new URLSearchParams(location.search);
const fast = params.has('fast');
const typed = params.get('type');
const dataFiles = ['KORVA.001', 'KORVA.002', 'KORVA.003'];
const audioRate = 48000;
const audioLead = 0.12;  // seconds of sound queued ahead of the speaker
const audioMostAhead = 0.6;
const barHeight = 22;

const canvas = document.getElementById('canvas');
const screen2d = canvas.getContext('2d');
const bar = document.getElementById('bar');
const message = document.getElementById('message');
let image = null;
let ready = false;
let part = 0;
let answered = false;  // a part has begun: the dialogue is over
let paused = false;
let audio = null;           // false: the browser has no Web Audio
const pressed = new Set();  // keys whose make code went to the PC

function say(text) { message.textContent = text; }

function fit() {
    const width = Math.min(innerWidth, (innerHeight - barHeight) * 4 / 3);
    canvas.style.width = Math.floor(width) + 'px';
    canvas.style.height = Math.floor(width * 3 / 4) + 'px';
}

// ---- Sound: a queue of buffers on the AudioContext's clock ----------------------------------

function startAudio() {
    if (audio !== null || fast) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
        audio = false;
        say('This browser has no Web Audio: the show plays without sound.');
        return;
    }
    let context;
    try {
        context = new Context({sampleRate: audioRate});
    } catch (e) {
        context = new Context();
    }
    const gain = context.createGain();
    const analyser = context.createAnalyser();
    gain.connect(analyser);
    analyser.connect(context.destination);
    audio = {context, gain, analyser, next: 0, sources: new Set()};
    context.resume();
}

function flushAudio() {
    if (!audio) return;
    for (const source of audio.sources) source.stop();
    audio.sources.clear();
    audio.next = 0;
}

function playSound(samples, frames) {
    if (!audio || audio.context.state !== 'running') return;
    const context = audio.context;
    const buffer = context.createBuffer(2, frames, audioRate);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    for (let i = 0; i < frames; ++i) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
    }
    const now = context.currentTime;
    if (audio.next < now + 0.02) audio.next = now + audioLead;
    if (audio.next > now + audioMostAhead) return;  // the speaker fell behind: skip a piece
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.gain);
    source.start(audio.next);
    audio.next += frames / audioRate;
    audio.sources.add(source);
    source.onended = () => audio.sources.delete(source);
}

// ---- The viewer's controls ------------------------------------------------------------------

function setPaused(on) {
    paused = on;
    if (ready) Module._korva_pause(on ? 1 : 0);
    if (audio) on ? audio.context.suspend() : audio.context.resume();
}

// A new run needs the dialogue's reply, which the machine types again.
function seek(to) {
    if (!ready || !answered || to < 1 || to >= Module._korva_part_count()) return;
    setPaused(false);
    flushAudio();
    Module._korva_seek(to);
}

function toggleFullscreen() {
    if (document.fullscreenElement) {
        document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen();
    }
}

// A click on the bar leaves the keyboard focus where it was: Space on a focused button would
// press it instead of pausing.
function keepFocus(event) {
    event.preventDefault();
    startAudio();
}

function buildBar() {
    const count = Module._korva_part_count();
    const fullscreen = document.getElementById('fullscreen');
    for (let n = 1; n < count; ++n) {
        const button = document.createElement('button');
        button.textContent = Module.UTF8ToString(Module._korva_part_name(n));
        button.dataset.part = n;
        button.addEventListener('mousedown', keepFocus);
        button.addEventListener('click', () => {
            startAudio();
            seek(n);
        });
        bar.insertBefore(button, fullscreen);
    }
    fullscreen.addEventListener('mousedown', keepFocus);
    fullscreen.addEventListener('click', toggleFullscreen);
}

// ---- Keys: the PC's scan codes (set 1), E0-prefixed ones above 0xFF --------------------------

const scanCodes = {
    Escape: 0x01,
    Digit1: 0x02,
    Digit2: 0x03,
    Digit3: 0x04,
    Digit4: 0x05,
    Digit5: 0x06,
    Digit6: 0x07,
    Digit7: 0x08,
    Digit8: 0x09,
    Digit9: 0x0A,
    Digit0: 0x0B,
    Minus: 0x0C,
    Equal: 0x0D,
    Backspace: 0x0E,
    Tab: 0x0F,
    KeyQ: 0x10,
    KeyW: 0x11,
    KeyE: 0x12,
    KeyR: 0x13,
    KeyT: 0x14,
    KeyY: 0x15,
    KeyU: 0x16,
    KeyI: 0x17,
    KeyO: 0x18,
    KeyP: 0x19,
    BracketLeft: 0x1A,
    BracketRight: 0x1B,
    Enter: 0x1C,
    ControlLeft: 0x1D,
    KeyA: 0x1E,
    KeyS: 0x1F,
    KeyD: 0x20,
    KeyF: 0x21,
    KeyG: 0x22,
    KeyH: 0x23,
    KeyJ: 0x24,
    KeyK: 0x25,
    KeyL: 0x26,
    Semicolon: 0x27,
    Quote: 0x28,
    Backquote: 0x29,
    ShiftLeft: 0x2A,
    Backslash: 0x2B,
    KeyZ: 0x2C,
    KeyX: 0x2D,
    KeyC: 0x2E,
    KeyV: 0x2F,
    KeyB: 0x30,
    KeyN: 0x31,
    KeyM: 0x32,
    Comma: 0x33,
    Period: 0x34,
    Slash: 0x35,
    ShiftRight: 0x36,
    AltLeft: 0x38,
    Space: 0x39,
    CapsLock: 0x3A,
    F1: 0x3B,
    F2: 0x3C,
    F3: 0x3D,
    F4: 0x3E,
    F5: 0x3F,
    F6: 0x40,
    F7: 0x41,
    F8: 0x42,
    F9: 0x43,
    F10: 0x44,
    F12: 0x58,
    NumpadEnter: 0x11C,
    ControlRight: 0x11D,
    AltRight: 0x138,
    ArrowUp: 0x148,
    ArrowLeft: 0x14B,
    ArrowRight: 0x14D,
    ArrowDown: 0x150,
};

function sendKey(code, make) {
    const scan = scanCodes[code];
    if (scan === undefined || !ready) return false;
    if (make)
        pressed.add(code);
    else if (!pressed.delete(code))
        return true;
    if (scan > 0xFF) Module._korva_key(0xE0);
    Module._korva_key((scan & 0x7F) | (make ? 0 : 0x80));
    return true;
}

// While the show asks for the sound card every key goes to the PC; the viewer's keys work once
// the parts run.
function viewerKey(code) {
    if (part === 0) return false;
    switch (code) {
        case 'Space':
            setPaused(!paused);
            return true;
        case 'ArrowRight':
            seek(part + 1);
            return true;
        case 'ArrowLeft':
            seek(part - 1);
            return true;
        case 'KeyM':
            if (audio) audio.gain.gain.value = audio.gain.gain.value > 0 ? 0 : 1;
            return true;
    }
    return false;
}

// The dialogue's reply as text, which the machine types again after a seek.
function keepReply(event) {
    if (answered || typed !== null || !ready || event.ctrlKey || event.altKey) return;
    const c = event.key === 'Enter' ? '\n' :
        event.key === 'Backspace'   ? '\b' :
        event.key.length === 1      ? event.key :
                                      '';
    if (c !== '' && c.charCodeAt(0) < 0x7F) Module._korva_type(c.charCodeAt(0));
}

addEventListener('keydown', (event) => {
    startAudio();
    if (event.code === 'F11') {
        event.preventDefault();
        if (!event.repeat) toggleFullscreen();
        return;
    }
    if (!event.repeat && viewerKey(event.code)) {
        event.preventDefault();
        return;
    }
    keepReply(event);
    if (sendKey(event.code, true)) event.preventDefault();
});
addEventListener('keyup', (event) => {
    if (sendKey(event.code, false)) event.preventDefault();
});
addEventListener('mousedown', startAudio);
// A hidden tab's timers run once a second: the show waits for the tab to come back.
let hiddenPause = false;
document.addEventListener('visibilitychange', () => {
    if (document.hidden && !paused && part !== 0) {
        hiddenPause = true;
        setPaused(true);
    } else if (!document.hidden && hiddenPause) {
        hiddenPause = false;
        setPaused(false);
    }
});
addEventListener('resize', fit);

// ---- What the show's WebAssembly calls (web/page.cpp) --------------------------------------

window.korvaPage = {
    // The monitor's picture at the mode's own size; the canvas keeps 4:3 at any size.
    present(pixels, width, height) {
        if (!image || image.width !== width || image.height !== height) {
            canvas.width = width;
            canvas.height = height;
            image = screen2d.createImageData(width, height);
        }
        image.data.set(pixels);
        screen2d.putImageData(image, 0, 0);
    },
    sound: playSound,
    part(n) {
        part = n;
        if (n !== 0) answered = true;
        for (const button of bar.querySelectorAll('button[data-part]')) {
            button.classList.toggle('current', Number(button.dataset.part) === n);
        }
    },
    seeking(on) { document.body.classList.toggle('seeking', on !== 0); },
    done() { window.korva.done = true; },
};

window.korva = {
    done: false,
    frameCount: () => (ready ? Module._korva_frame_count() : 0),
    part: () => (ready ? Module.UTF8ToString(Module._korva_part_name(Module._korva_part())) : ''),
    audioState: () =>
        (audio               ? audio.context.state :
             audio === false ? 'unavailable' :
                               'none'),
    // The retrace on the canvas, counted from power-on as --frame-hashes counts them.
    shownFrame: () => (ready ? Module._korva_shown_frame() : -1),
    analyser: () => (audio ? audio.analyser : null),
    // The lines --frame-hashes writes, from the latest power-on (a seek's) to the newest retrace.
    frameHashes: () => (ready ? Module.UTF8ToString(Module._korva_hashes()) : ''),
};
if (fast) {
    // "NAME FRAMES MS" a part: the wall time each took (bench/run).
    window.korva.partCosts = () => Module.UTF8ToString(Module._korva_part_costs());
}

function loadData() {
    Module.addRunDependency('data');
    Promise
        .all(dataFiles.map((name) => fetch('data/' + name).then((response) => {
            if (!response.ok) throw new Error('data/' + name + ': ' + response.status);
            return response.arrayBuffer();
        })))
        .then((contents) => {
            Module.FS.mkdir('/data');
            contents.forEach(
                (bytes, i) => Module.FS.writeFile('/data/' + dataFiles[i], new Uint8Array(bytes)));
            Module.removeRunDependency('data');
        })
        .catch((error) => say('The show\'s data could not be loaded (' + error.message + ').'));
}

fit();
if (typeof WebAssembly !== 'object') {
    say('This browser cannot run WebAssembly, which the show needs.');
    return;
}
const args = [];
if (fast) args.push('--fast');
if (typed !== null) args.push('--type', typed);
window.Module = {
    arguments: args,
    preRun: [loadData],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onRuntimeInitialized() {
        ready = true;
        buildBar();
    },
    onAbort: (what) => say('The show stopped: ' + what),
};
const script = document.createElement('script');
script.src = 'korva.js';
document.body.appendChild(script);
})();
