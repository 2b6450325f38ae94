// The page's speed in headless Chromium, measured from a button's click until its command has
// shown what it did: a 200-bit key pair (median over 50 clock seconds), encryption and decryption
// of 64 KB, a ciphertext of more than 100 KB until it is drawn; the lab's attacks from "Starten"
// until their result is shown and the trace of a 200-bit key pair until its last number is in
// view (each the median of 5 keys at fixed seconds), the longest task of the page's own thread
// while the attacks run; and the size of what the page loads before the dialog and the lab work,
// as gzip -9 would send it. Never part of the tests.
import { gzipSync } from 'node:zlib';
import { field, holdClock, newPage, setField, startBrowser } from './browser.mjs';

const SECOND = 1766369000;

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

// Milliseconds from the click until the command has shown its results (the module runs in a
// worker), and until the next frame is drawn.
function timeClick(page, id) {
    return page.evaluate(async (button) => {
        const root = document.documentElement;
        const start = performance.now();
        document.getElementById(button).click();
        await new Promise((resolve) => new MutationObserver((_, observer) => {
            if (!root.hasAttribute('data-busy')) {
                observer.disconnect();
                resolve();
            }
        }).observe(root, { attributes: true }));
        const done = performance.now();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        return { handler: done - start, drawn: performance.now() - start };
    }, id);
}

// Opens the page and measures what it fetched until the dialog and the lab work (the lab's
// first plan loads its attack worker): each file's bytes once, as the server hands them out
// again, and their size under gzip -9. (The browser does not always keep the body of a response
// that a worker streamed into WebAssembly.)
async function openCounting(session) {
    const page = await newPage(session);
    const urls = new Set();
    page.on('response', (response) => urls.add(response.url()));
    await page.goto(session.url + 'index.html');
    await page.waitForSelector('html[data-ready]');
    await holdClock(page, SECOND);
    await setField(page, 'bits', '20');
    await timeClick(page, 'keypair');
    await page.click('#dlog');
    await page.waitForSelector('#attack-start:not([hidden])');
    await page.click('#attack-cancel');
    const fetched = [];
    for (const url of urls) {
        const body = Buffer.from(await (await fetch(url)).arrayBuffer());
        fetched.push({ name: new URL(url).pathname.slice(1), bytes: body.length, gzip: gzipSync(body, { level: 9 }).length });
    }
    return { page, fetched };
}

// A text of `bytes` characters a user might type: German words and line breaks.
function germanText(bytes) {
    const words = ['Grüße', 'aus', 'Köln', 'und', 'München,', 'schöne', 'Äpfel', 'für', '12 €.', 'Straße\n'];
    let text = '';
    for (let i = 0; text.length < bytes; ++i)
        text += words[i % words.length] + ' ';
    return text.slice(0, bytes);
}

// The lab's figures: the attacks from "Starten" until the result is shown, the trace of a key
// pair until its last number is in its container, and the longest task of the page's thread
// during each attack (PerformanceObserver, 'longtask').
async function labFigures(session, results) {
    const page = await newPage(session);
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto(session.url + 'index.html');
    await page.waitForSelector('html[data-ready]');
    const { workers, heard } = await page.evaluate(async () => {
        self.longest = 0;
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries())
                self.longest = Math.max(self.longest, entry.duration);
        }).observe({ type: 'longtask' });
        // A task of 120 ms on purpose, so that a silent observer cannot pass for a quiet thread.
        await new Promise((resolve) => setTimeout(resolve, 0));
        for (const end = performance.now() + 120; performance.now() < end;)
            ;
        await new Promise((resolve) => setTimeout(resolve, 50));
        return { workers: navigator.hardwareConcurrency, heard: self.longest };
    });
    if (heard < 100)
        throw new Error(`the longtask observer did not hear a task of 120 ms (${heard} ms)`);
    const keyPair = async (bits, second) => {
        await holdClock(page, second);
        await setField(page, 'bits', String(bits));
        await timeClick(page, 'keypair');
    };
    // Milliseconds from "Starten" until the attack has shown its result, and the longest task.
    const attack = async (id, { from = '', to = '' } = {}) => {
        await setField(page, 'lab-from', from);
        await setField(page, 'lab-to', to);
        await page.click(`#${id}`);
        await page.waitForSelector('#attack-start:not([hidden])');
        return page.evaluate(async () => {
            self.longest = 0;
            const start = performance.now();
            document.getElementById('attack-start').click();
            await new Promise((resolve) => {
                const done = () => document.getElementById('attack-cancel').getAttribute('aria-disabled') === 'true' &&
                    document.getElementById('attack-check').textContent !== '';
                if (done())
                    resolve();
                new MutationObserver((_, observer) => done() && (observer.disconnect(), resolve()))
                    .observe(document.getElementById('lab'), { attributes: true, childList: true, subtree: true });
            });
            const ms = performance.now() - start;
            // Tasks end before the observer hears of them.
            await new Promise((resolve) => setTimeout(resolve, 50));
            return { ms, longest: self.longest, result: document.getElementById('attack-result').textContent };
        });
    };
    const seconds = [0, 1, 2, 3, 4].map((i) => SECOND + 86400 * 17 * i);
    let longest = 0;
    const row = (what, times, goal) => results.push([`${what} (median of 5 keys)`, median(times), 'ms', goal]);

    const year = [];
    for (const second of seconds) {
        await keyPair(200, second);
        const a = await field(page, 'a');
        const run = await attack('recover-key');
        if (run.result !== a)
            throw new Error(`recover-key found ${run.result}, not ${a}`);
        year.push(run.ms);
        longest = Math.max(longest, run.longest);
    }
    row(`recover-key over 366 days of seconds, 200-bit key, ${workers} workers`, year, '< 10000 ms');

    const day = [];
    for (const second of seconds) {
        await keyPair(200, second);
        await holdClock(page, second + 3600);
        await setField(page, 'plaintext', 'Treffen morgen um acht am Hafen.');
        await timeClick(page, 'encrypt');
        const run = await attack('recover-text', { from: `@${second + 3600 - 86399}`, to: `@${second + 3600}` });
        if (run.result !== 'Treffen morgen um acht am Hafen.')
            throw new Error(`recover-text read ${JSON.stringify(run.result)}`);
        day.push(run.ms);
        longest = Math.max(longest, run.longest);
    }
    row(`recover-text over a day of seconds, 200-bit key, ${workers} workers`, day, '< 1000 ms');

    for (const [bits, goal] of [[48, '< 2000 ms'], [64, '< 60000 ms'], [100, '< 60000 ms']]) {
        const times = [];
        for (const second of seconds) {
            await keyPair(bits, second);
            const a = await field(page, 'a');
            const run = await attack('dlog');
            if (run.result !== a)
                throw new Error(`dlog found ${run.result}, not ${a}`);
            times.push(run.ms);
            longest = Math.max(longest, run.longest);
        }
        row(`dlog of a ${bits}-bit key, the fastest method, one worker`, times, goal);
    }
    results.push(['Longest task of the page\'s own thread during the attacks above (0: none of 50 ms, the observer\'s threshold)',
        longest, 'ms', '< 100 ms (none over)']);

    // From the click until the key's a, the trace's last number, is in #trace-keygen.
    const traces = [];
    for (const second of seconds) {
        await holdClock(page, second);
        await setField(page, 'bits', '200');
        traces.push(await page.evaluate(async () => {
            const trace = document.getElementById('trace-keygen');
            trace.replaceChildren();
            const start = performance.now();
            document.getElementById('keypair').click();
            await new Promise((resolve) => {
                const done = () => {
                    const a = document.getElementById('a').value;
                    return a !== '' && trace.querySelector('pre.key')?.textContent.endsWith(a);
                };
                new MutationObserver((_, observer) => done() && (observer.disconnect(), resolve()))
                    .observe(trace, { childList: true, subtree: true });
            });
            return performance.now() - start;
        }));
    }
    row('Trace of a 200-bit key pair, from the click until its last number is in #trace-keygen', traces, '< 300 ms');
    await page.close();
    return workers;
}

const session = await startBrowser();
const results = [];
let fetched = [];
let workers;
try {
    const { page, fetched: files } = await openCounting(session);
    fetched = files;
    await setField(page, 'bits', '200');
    const keyPairs = [];
    for (let s = 0; s < 50; ++s) {
        await holdClock(page, SECOND + s);
        keyPairs.push((await timeClick(page, 'keypair')).handler);
    }
    results.push(['200-bit key pair in the page (median of 50 seconds)', median(keyPairs), 'ms', '< 30 ms']);

    await holdClock(page, SECOND);
    await timeClick(page, 'keypair');
    const text = germanText(64 * 1024);
    await setField(page, 'plaintext', text);
    const encrypt = [];
    for (let i = 0; i < 5; ++i)
        encrypt.push((await timeClick(page, 'encrypt')).drawn);
    results.push(['Encryption of 64 KB, until drawn (median of 5)', median(encrypt), 'ms', '< 1000 ms']);
    const ciphertext = await field(page, 'ciphertext');
    const decrypt = [];
    for (let i = 0; i < 5; ++i) {
        await setField(page, 'plaintext', '');
        decrypt.push((await timeClick(page, 'decrypt')).drawn);
    }
    if (await field(page, 'plaintext') !== text)
        throw new Error('decryption did not give the text back');
    results.push(['Decryption of 64 KB, until drawn (median of 5)', median(decrypt), 'ms', '< 1000 ms']);

    // A ciphertext of some 100 KB: the encryption of a 20 KB text.
    await setField(page, 'plaintext', germanText(20 * 1024));
    await setField(page, 'ciphertext', '');
    const shown = [];
    for (let i = 0; i < 5; ++i) {
        await setField(page, 'ciphertext', '');
        shown.push((await timeClick(page, 'encrypt')).drawn);
    }
    const length = (await field(page, 'ciphertext')).length;
    results.push([`Ciphertext of ${Math.round(length / 1024)} KB from click until drawn (median of 5)`, median(shown), 'ms', '< 200 ms']);
    await page.close();
    workers = await labFigures(session, results);
} finally {
    await session.close();
}

const sum = (key) => fetched.reduce((total, file) => total + file[key], 0);
results.push([`What the page fetches before the dialog and the lab work, under gzip -9 (${fetched.map((f) => `${f.name} ${f.gzip}`).join(' + ')} bytes)`,
    sum('gzip') / 1024, 'KB', '< 400 KB']);
results.push(['The same as sent here, without compression', sum('bytes') / 1024, 'KB', '']);

// Whether a figure meets its goal, "< N unit" (or "< N unit (none over)").
function verdict(value, goal) {
    const m = /^< (\d+)/.exec(goal);
    return m ? (value < Number(m[1]) ? 'met' : 'MISSED') : '';
}

console.log(`The page in headless Chromium (navigator.hardwareConcurrency ${workers}):`);
for (const [what, value, unit, goal] of results)
    console.log(`  ${what}: ${value.toFixed(unit === 'KB' ? 1 : 2)} ${unit}${goal ? `  (goal ${goal}: ${verdict(value, goal)})` : ''}`);
