// Headless Chromium on the page, for the tests, the demonstration round and the benchmark: the
// page served from build/web on 127.0.0.1, the clock held at a chosen second, downloads kept.
import puppeteer from 'puppeteer-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../serve.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const PAGE_DIR = process.env.VORPELK_PAGE_DIR ?? join(ROOT, 'build/web');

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

// Opens the page (query, e.g. '?radix=16') at the given viewport with Date.now held at
// window.heldSecond when that is set; resolves once the module has started.
export async function openPage(session, { query = '', width = 1280, height = 900, second } = {}) {
    const page = await session.browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('console', (message) => {
        if (message.type() === 'error')
            problems.push(message.text());
    });
    page.problems = problems;
    await page.evaluateOnNewDocument((held) => {
        const realNow = Date.now;
        window.heldSecond = held;
        Date.now = () => (window.heldSecond == null ? realNow() : window.heldSecond * 1000 + 500);
    }, second ?? null);
    await page.setViewport({ width, height });
    await page.goto(session.url + 'index.html' + query);
    await page.waitForSelector('html[data-ready]');
    return page;
}

export function holdClock(page, second) {
    return page.evaluate((s) => { window.heldSecond = s; }, second);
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
