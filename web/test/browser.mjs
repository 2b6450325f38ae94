// Headless Chromium on the page, for the tests, the demonstration round and the benchmark: the
// page served from build/web on 127.0.0.1, the clock of its workers (where the module runs) held
// at a chosen second, commands waited for, downloads kept.
import puppeteer from 'puppeteer-core';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../serve.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const PAGE_DIR = process.env.VORPELK_PAGE_DIR ?? join(ROOT, 'build/web');
// The command line the page is held against: the native build's, unless VORPELK_CLI names one.
export const CLI = process.env.VORPELK_CLI ?? join(ROOT, 'build/native/cli/vorpelk-cli');
export const SECOND = 1766369000; // 2025-12-22 02:03:20 UTC
export const KEY_FIELDS = ['p', 'alpha', 'beta', 'a'];
const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// vorpelk-cli with these arguments and standard input; its standard output, after it exited with
// the status expected (0 unless given).
export function cli(args, input, status = 0) {
    const run = spawnSync(CLI, args, { input, encoding: 'utf8', maxBuffer: 64 << 20 });
    assert.equal(run.status, status, `vorpelk-cli ${args.join(' ')}: ${run.stderr}`);
    return run.stdout;
}

// The key {p, alpha, beta, a} as a key file for vorpelk-cli in the folder; returns its path.
export function keyFile(folder, key, name) {
    const file = join(folder, name);
    writeFileSync(file, KEY_FIELDS.map((n) => `${n} = ${key[n]}\n`).join(''), { mode: 0o600 });
    return file;
}

// What axe-core finds on the page as it is now, target sizes included: "rule at targets" each.
export async function axeViolations(page) {
    if (!(await page.evaluate(() => typeof axe !== 'undefined')))
        await page.addScriptTag({ path: AXE });
    const found = await page.evaluate(() => axe.run(document, { rules: { 'target-size': { enabled: true } } }));
    return found.violations.map((v) => `${v.id} at ${v.nodes.map((n) => n.target).join(', ')}`);
}

// Starts the server and the browser; close() ends both and removes the browser's profile.
export async function startBrowser() {
    const { server, url } = await serve(PAGE_DIR);
    const profile = mkdtempSync(join(tmpdir(), 'vorpelk-chromium-'));
    const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run', '--disable-dev-shm-usage', `--user-data-dir=${profile}`];
    // Chromium's sandbox cannot run as root; for every other user it stays on.
    if (process.getuid?.() === 0)
        args.push('--no-sandbox');
    const browser = await puppeteer.launch({
        executablePath: process.env.VORPELK_CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        args,
    });
    return {
        browser,
        url,
        async close() {
            await browser.close();
            server.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

// Opens a page that reports its script errors and those of its workers in page.problems.
export async function newPage(session) {
    const page = await session.browser.newPage();
    const problems = [];
    const listen = (target) => target.on('console', (message) => {
        if (message.type() === 'error')
            problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    listen(page);
    page.on('workercreated', listen);
    page.problems = problems;
    return page;
}

// Opens the page (query, e.g. '?radix=16') at the given viewport, with the clock held at second
// when that is given; resolves once the module has started.
export async function openPage(session, { query = '', width = 1280, height = 900, second } = {}) {
    const page = await newPage(session);
    await page.setViewport({ width, height });
    await page.goto(session.url + 'index.html' + query);
    await page.waitForSelector('html[data-ready]');
    if (second !== undefined)
        await holdClock(page, second);
    return page;
}

// Holds Date.now, and so the module's clock, at second (null lets it run) in the page and in
// each of its workers.
export async function holdClock(page, second) {
    const hold = (held) => {
        if (!self.realNow) {
            self.realNow = Date.now;
            Date.now = () => (self.heldSecond == null ? self.realNow() : self.heldSecond * 1000 + 500);
        }
        self.heldSecond = held;
    };
    for (const target of [page, ...page.workers()])
        await target.evaluate(hold, second);
}

// Resolves once the command that the last click or key started has shown what it did.
export function commandDone(page) {
    return page.evaluate(() => new Promise((resolve) => {
        const root = document.documentElement;
        const done = () => !root.hasAttribute('data-busy') && (resolve(), true);
        if (!done())
            new MutationObserver((_, observer) => done() && observer.disconnect()).observe(root, { attributes: true });
    }));
}

// Clicks a button (a CSS selector) and waits for its command.
export async function press(page, selector) {
    await page.click(selector);
    await commandDone(page);
}

// Presses a key (Enter, Escape) and waits for the command it starts, if any.
export async function pressKey(page, key) {
    await page.keyboard.press(key);
    await commandDone(page);
}

// Intercepts the requests for one file (a name such as 'vorpelk.wasm'), its workers' included:
// with fail each ends in a network error, otherwise each waits. release() lets the waiting ones
// and every later one through. (Puppeteer's own request interception leaves some of a worker's
// requests hanging, continued or aborted; the protocol's Fetch domain on the page does not.)
export async function interceptFile(page, file, { fail = false } = {}) {
    const cdp = await page.createCDPSession();
    const waiting = [];
    let released = false;
    cdp.on('Fetch.requestPaused', ({ requestId }) => {
        if (released)
            cdp.send('Fetch.continueRequest', { requestId });
        else if (fail)
            cdp.send('Fetch.failRequest', { requestId, errorReason: 'Failed' });
        else
            waiting.push(requestId);
    });
    await cdp.send('Fetch.enable', { patterns: [{ urlPattern: `*/${file}` }] });
    return {
        async release() {
            if (released)
                return;
            released = true;
            for (const requestId of waiting.splice(0))
                await cdp.send('Fetch.continueRequest', { requestId });
            await cdp.send('Fetch.disable');
            await cdp.detach();
        },
    };
}

export function setField(page, id, text) {
    return page.$eval(`#${id}`, (element, value) => { element.value = value; }, text);
}

export function field(page, id) {
    return page.$eval(`#${id}`, (element) => element.value);
}

export async function fields(page, ids) {
    const values = {};
    for (const id of ids)
        values[id] = await field(page, id);
    return values;
}

// The message box as the page shows it: null when it is closed.
export function messageBox(page) {
    return page.evaluate(() => {
        const box = document.getElementById('message');
        if (!box.open)
            return null;
        return {
            caption: box.querySelector('.caption').textContent,
            text: document.getElementById('message-text').textContent,
            ok: document.getElementById('message-ok').textContent,
            focused: document.activeElement?.id,
        };
    });
}

// Sends every download of the browser into a fresh folder; next(name) resolves to the file's
// path once its download has completed.
export async function keepDownloads(session) {
    const folder = mkdtempSync(join(tmpdir(), 'vorpelk-downloads-'));
    const cdp = await session.browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
    const names = new Map();
    const waiting = [];
    cdp.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
    cdp.on('Browser.downloadProgress', (event) => {
        if (event.state !== 'completed')
            return;
        const name = names.get(event.guid);
        const i = waiting.findIndex((w) => w.name === name);
        if (i >= 0)
            waiting.splice(i, 1)[0].resolve(join(folder, name));
    });
    return {
        folder,
        next(name) {
            return new Promise((resolved) => waiting.push({ name, resolve: resolved }));
        },
        close() {
            rmSync(folder, { recursive: true, force: true });
        },
    };
}
