// The page end to end in headless Chromium, through its element ids: layout on a wide screen, a
// phone held either way and under zoom, tab order and Enter, key pairs and ciphertexts equal to
// vorpelk-cli's for the same second, every message, both downloads, the radix from the address,
// long ciphertexts and characters that Windows-1252 lacks; loading, its failures and leaving the
// page; axe's checks; the licence and notices beside it, and the page opened as a file or from
// another static server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { CLI, KEY_FIELDS, PAGE_DIR, SECOND, axeViolations, cli, commandDone, field, fields, holdClock, interceptFile, keepDownloads, messageBox, newPage, openPage,
    keyFile, press, pressKey, setField, startBrowser } from './browser.mjs';

const TAB_ORDER = ['plaintext', 'encrypt', 'decrypt', 'ciphertext', 'alpha', 'beta', 'p', 'bits',
    'keypair', 'a', 'save-public-key', 'save-ciphertext'];
// The footer's links: their texts and the files beside index.html they open.
const NOTICES = [['Lizenz', 'LICENSE.txt'], ['Software Dritter', 'THIRD-PARTY.txt']];
const FILE_MESSAGE = 'Vorpelk konnte seinen WebAssembly-Teil nicht laden: Die Seite muss von einem ' +
    'Webserver kommen, nicht aus einer Datei. Jeder Webserver für statische Dateien kann den ' +
    'entpackten Ordner ausliefern, etwa dieser, im Ordner gestartet:\n\n' +
    'python3 -m http.server -b 127.0.0.1\n\nDann ist die Seite unter http://127.0.0.1:8000/ zu finden.';
const GERMAN = 'Schöne Grüße aus München!\n„Zitat“ – 20 € für Äpfel & Öl.\n\nLetzte Zeile: ß';

function cliKey(bits, second, radix = 10) {
    const key = {};
    for (const line of cli(['--radix', String(radix), '--at', `@${second}`, 'keygen', String(bits)]).split('\n')) {
        const m = /^(\w+)\s*= (\S+)$/.exec(line);
        if (m)
            key[m[1]] = m[2];
    }
    return key;
}

let session;
let work;
before(async () => {
    session = await startBrowser();
    work = mkdtempSync(join(tmpdir(), 'vorpelk-page-test-'));
});
after(async () => {
    await session?.close();
    rmSync(work, { recursive: true, force: true });
});

async function newKeyPair(page, bits) {
    await setField(page, 'bits', String(bits));
    await press(page, '#keypair');
    assert.equal(await messageBox(page), null);
}

async function noProblems(page) {
    assert.deepEqual(page.problems, []);
    await page.close();
}

// The controls of the tab order as laid out: their boxes in the document and their text size.
function controlBoxes(page) {
    return page.evaluate((ids) => ids.map((id) => {
        const e = document.getElementById(id);
        const r = e.getBoundingClientRect();
        return { id, left: r.left, right: r.right, top: r.top + scrollY, bottom: r.bottom + scrollY,
            width: r.width, height: r.height, font: parseFloat(getComputedStyle(e).fontSize) };
    }), TAB_ORDER);
}

function sidewaysScroll(page) {
    return page.evaluate(() => document.documentElement.scrollWidth > innerWidth);
}

// What the page shows of its state: the caption's status line, whether every button is refused
// and looks it, and the notice of a failure that is in view (null when none is).
function pageState(page) {
    return page.evaluate(() => {
        const status = document.getElementById('status');
        const buttons = [...document.querySelectorAll('.client .button')];
        const notice = [...document.querySelectorAll('.notice')].find((e) => e.checkVisibility());
        return {
            status: status.checkVisibility() ? status.textContent : '',
            refused: buttons.every((b) => b.getAttribute('aria-disabled') === 'true' &&
                getComputedStyle(b).color === 'rgb(128, 128, 128)'),
            notice: notice ? { role: notice.getAttribute('role'), text: notice.querySelector('p').textContent,
                button: notice.querySelector('.button').textContent } : null,
        };
    });
}

describe('layout', () => {
    test('on a wide screen the page is the dialog template scaled, with its texts', async () => {
        const page = await openPage(session, { width: 1280, height: 900 });
        const layout = await page.evaluate(() => {
            const client = document.querySelector('.client').getBoundingClientRect();
            const placed = [...document.querySelectorAll('.client [style*="--x"]')].map((e) => {
                const r = e.getBoundingClientRect();
                const parent = e.parentElement.closest('.group');
                const origin = parent ? parent.getBoundingClientRect() : client;
                const v = (name) => Number(e.style.getPropertyValue(name));
                return { x: v('--x'), y: v('--y'), w: v('--w'), h: v('--h'),
                    left: r.left - origin.left, top: r.top - origin.top, width: r.width, height: r.height };
            });
            const texts = [...document.querySelectorAll('.group-title, .label, .client .button')].map((e) => e.textContent);
            return { width: client.width, height: client.height, placed, texts, title: document.title,
                caption: document.getElementById('caption').textContent,
                // The lab follows below the dialog; the dialog itself is in view.
                fits: document.documentElement.scrollWidth <= innerWidth &&
                    document.querySelector('.window').getBoundingClientRect().bottom <= innerHeight };
        });
        assert.equal(layout.placed.length, 21, 'the 21 controls of the template');
        const ux = layout.width / 384;
        const uy = layout.height / 277;
        assert.ok(Math.abs(ux / uy - 1.5 / 1.625) < 0.01, 'dialog units keep their proportions');
        assert.ok(layout.width > 1000, 'scaled to the page');
        for (const c of layout.placed) {
            for (const [got, want] of [[c.left, c.x * ux], [c.top, c.y * uy], [c.width, c.w * ux], [c.height, c.h * uy]])
                assert.ok(Math.abs(got - want) < 1.5, `${JSON.stringify(c)}`);
        }
        assert.deepEqual(layout.texts, ['Nachricht', 'Klartext', '-->', '<--', 'Geheimtext', 'Parameter', 'alpha',
            'beta', 'p', 'Bitlänge: ', 'erzeuge neues Schlüsselpaar', 'a', 'Public-Key speichern', 'Geheimtext speichern']);
        assert.equal(layout.title, 'Vorpelk');
        assert.equal(layout.caption, 'Vorpelk');
        assert.ok(layout.fits, 'the whole dialog is in view');
        await noProblems(page);
    });

    test('on a phone held upright the columns stack and every field and button is usable', async () => {
        const page = await openPage(session, { width: 390, height: 844 });
        const controls = await controlBoxes(page);
        assert.ok(!await sidewaysScroll(page), 'no sideways scrolling');
        for (const c of controls) {
            assert.ok(c.left >= 0 && c.right <= 390, `${c.id} lies within the screen`);
            assert.ok(c.height >= 44 && c.width >= 120, `${c.id} is large enough to touch: ${c.width} x ${c.height}`);
        }
        for (const a of controls)
            for (const b of controls)
                if (a !== b)
                    assert.ok(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top, `${a.id} and ${b.id} overlap`);
        // Stacked in the template's order: each control starts below or beside the one before.
        for (let i = 1; i < controls.length; ++i)
            assert.ok(controls[i].top >= controls[i - 1].top, `${controls[i].id} comes after ${controls[i - 1].id}`);
        // Typed and pressed on the narrow screen, a key pair comes out.
        await page.type('#bits', '20');
        await page.tap('#keypair');
        await commandDone(page);
        assert.match(await field(page, 'p'), /^\d+$/);
        await noProblems(page);
    });

    test('on a phone held sideways the dialog is readable and every control large enough to touch', async () => {
        const page = await newPage(session);
        await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
        await page.goto(session.url + 'index.html');
        await page.waitForSelector('html[data-ready]');
        const controls = await controlBoxes(page);
        assert.ok(!await sidewaysScroll(page), 'no sideways scrolling');
        for (const c of controls) {
            assert.ok(c.width >= 24 && c.height >= 24, `${c.id} is large enough to touch: ${c.width} x ${c.height}`);
            assert.ok(c.font >= 14, `${c.id} has readable text: ${c.font} px`);
        }
        const at = Object.fromEntries(controls.map((c) => [c.id, c]));
        assert.ok(at.encrypt.right <= at.ciphertext.left, 'the dialog\'s layout: the arrows beside the texts');
        await page.type('#bits', '20');
        await page.tap('#keypair');
        await commandDone(page);
        assert.match(await field(page, 'p'), /^\d+$/);
        await noProblems(page);
    });

    test('zooming in from 100 % to 200 % enlarges the text without sideways scrolling', async () => {
        // Zooming a 1280 x 900 window: fewer CSS pixels, each drawn with more of the screen's.
        const page = await openPage(session);
        const sizes = [];
        for (const zoom of [1, 1.25, 1.5, 1.75, 2]) {
            await page.setViewport({ width: Math.round(1280 / zoom), height: Math.round(900 / zoom), deviceScaleFactor: zoom });
            const [plaintext] = await controlBoxes(page);
            sizes.push(plaintext.font * zoom);
            assert.ok(!await sidewaysScroll(page), `no sideways scrolling at ${zoom * 100} %`);
        }
        for (let i = 1; i < sizes.length; ++i)
            assert.ok(sizes[i] >= sizes[i - 1] * 0.98, `the text does not shrink as the zoom grows: ${sizes}`);
        assert.ok(sizes.at(-1) >= 1.5 * sizes[0], `at 200 % the text is at least half as large again: ${sizes}`);
        await noProblems(page);
    });

    test('Tab visits the fields and buttons in the dialog\'s order, then the lab, then the footer\'s links', async () => {
        const page = await openPage(session);
        const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.getAttribute('href'));
        const visited = [];
        for (let i = 0; i < TAB_ORDER.length + 2; ++i) {
            await page.keyboard.press('Tab');
            visited.push(await focused());
        }
        assert.deepEqual(visited, [...TAB_ORDER, '#lab', 'lab-second']);
        // Through the lab's controls to the footer, whose links come last.
        const last = [];
        for (let i = 0; i < 60 && !NOTICES.some(([, file]) => file === last.at(-1)); ++i) {
            await page.keyboard.press('Tab');
            last.push(await focused());
        }
        await page.keyboard.press('Tab');
        last.push(await focused());
        assert.deepEqual(last.slice(-2), NOTICES.map(([, file]) => file));
        await noProblems(page);
    });

    test('the footer links to the licence and the third-party notices beside the page, on every screen', async () => {
        for (const [width, height] of [[1280, 900], [1024, 600], [390, 844]]) {
            const page = await openPage(session, { width, height });
            const footer = await page.evaluate(() => {
                const window = document.querySelector('.window').getBoundingClientRect();
                return [...document.querySelectorAll('footer a')].map((a) => {
                    const r = a.getBoundingClientRect();
                    return { text: a.textContent, file: a.getAttribute('href'), url: a.href,
                        below: r.top >= window.bottom, inside: r.left >= 0 && r.right <= innerWidth };
                });
            });
            assert.deepEqual(footer.map((l) => [l.text, l.file]), NOTICES, `${width} x ${height}`);
            for (const link of footer)
                assert.ok(link.below && link.inside, `${link.file} lies below the dialog, on the screen: ${width} x ${height}`);
            // Each file is there, as UTF-8 text; the notices name the licence by its name beside them.
            const texts = [];
            for (const link of footer) {
                texts.push(await page.evaluate(async (url) => {
                    const response = await fetch(url);
                    return { status: response.status, type: response.headers.get('content-type'), text: await response.text() };
                }, link.url));
            }
            for (const [i, got] of texts.entries()) {
                assert.equal(got.status, 200, footer[i].file);
                assert.match(got.type, /^text\/plain; charset=utf-8$/, footer[i].file);
            }
            assert.match(texts[0].text, /^MIT License\n/);
            assert.match(texts[1].text, /^# Third-party software in Vorpelk\n/);
            assert.match(texts[1].text, /under the MIT licence in LICENSE\.txt,/);
            await noProblems(page);
        }
    });
});

describe('commands', () => {
    test('a 200-bit key pair and a ciphertext equal vorpelk-cli --at the same second, in radix 10 and 16', async () => {
        for (const radix of [10, 16]) {
            const page = await openPage(session, { query: radix === 10 ? '' : `?radix=${radix}`, second: SECOND });
            await page.type('#bits', '200');
            await pressKey(page, 'Enter');
            const key = cliKey(200, SECOND, radix);
            assert.deepEqual(await fields(page, KEY_FIELDS), key);
            if (radix === 16)
                assert.match(key.p, /^[0-9a-f]+$/);

            // A multi-line German text, seven seconds later, as vorpelk-cli encrypts it.
            await holdClock(page, SECOND + 7);
            await setField(page, 'plaintext', GERMAN);
            await press(page, '#encrypt');
            const file = keyFile(work, key, `key-${radix}.txt`);
            const ciphertext = cli(['--radix', String(radix), '--at', `@${SECOND + 7}`, 'encrypt', file], GERMAN);
            assert.equal(await field(page, 'ciphertext'), ciphertext);
            assert.equal(await field(page, 'bits'), '200');

            // And back: the text with its line breaks.
            await setField(page, 'plaintext', '');
            await press(page, '#decrypt');
            assert.equal(await field(page, 'plaintext'), GERMAN);
            assert.equal(await messageBox(page), null);
            await noProblems(page);
        }
    });

    test('?radix=1 and an address without a radix show decimal numbers', async () => {
        for (const query of ['?radix=1', '?radix=37', '']) {
            const page = await openPage(session, { query, second: SECOND });
            await newKeyPair(page, 64);
            assert.deepEqual(await fields(page, KEY_FIELDS), cliKey(64, SECOND), query);
            await noProblems(page);
        }
    });

    test('Enter in every field but the plaintext makes a key pair', async () => {
        const page = await openPage(session, { second: SECOND });
        await setField(page, 'bits', '20');
        for (const id of ['alpha', 'beta', 'p', 'a', 'ciphertext', 'bits']) {
            await setField(page, 'p', '');
            await setField(page, 'ciphertext', '12_34_');
            await page.focus(`#${id}`);
            await pressKey(page, 'Enter');
            assert.equal(await field(page, 'p'), cliKey(20, SECOND).p, `Enter in ${id}`);
            assert.equal(await field(page, 'ciphertext'), '12_34_', `Enter in ${id} adds no line`);
        }
        await setField(page, 'p', '');
        await page.focus('#plaintext');
        await page.keyboard.type('Zeile');
        await pressKey(page, 'Enter');
        await page.keyboard.type('zwei');
        assert.equal(await field(page, 'plaintext'), 'Zeile\nzwei');
        assert.equal(await field(page, 'p'), '', 'Enter in the plaintext makes no key pair');
        await noProblems(page);
    });

    test('every message in its modal box captioned Vorpelk, closed by OK or Escape', async () => {
        const cases = [
            { set: {}, press: 'encrypt', text: 'Bitte alpha eingeben.' },
            { set: { alpha: '5' }, press: 'encrypt', text: 'Bitte beta eingeben.' },
            { set: { alpha: '5', beta: '8' }, press: 'encrypt', text: 'Bitte p eingeben.' },
            { set: { alpha: '5', beta: '8', p: '23' }, press: 'encrypt', text: 'Bitte Klartext eingeben.', bits: '5' },
            { set: {}, press: 'decrypt', text: 'Bitte p eingeben.' },
            { set: { p: '1099511627791' }, press: 'decrypt', text: 'Bitte a eingeben.' },
            { set: { p: '1099511627791', a: '7' }, press: 'decrypt', text: 'Bitte Geheimtext eingeben.', bits: '41' },
            { set: { p: '524287', a: '7', ciphertext: '1_2_' }, press: 'decrypt', text: '20 <= Bitlänge <= 200', bits: '19' },
            { set: { bits: '19' }, press: 'keypair', text: '20 <= Bitlänge <= 200' },
            { set: { bits: '201' }, press: 'keypair', text: '20 <= Bitlänge <= 200' },
            { set: { bits: '' }, press: 'keypair', text: '20 <= Bitlänge <= 200' },
            { set: { alpha: '5', beta: '8', p: '23', plaintext: 'Haken ✓' }, press: 'encrypt',
                text: 'Das Zeichen „✓“ (U+2713) gibt es in Windows-1252 nicht.' },
            { set: { p: '1099511627791', a: '7', ciphertext: '1_2_😀' }, press: 'decrypt',
                text: 'Das Zeichen „😀“ (U+1F600) gibt es in Windows-1252 nicht.' },
        ];
        const page = await openPage(session);
        const all = ['plaintext', 'ciphertext', 'alpha', 'beta', 'p', 'a', 'bits'];
        for (const [i, c] of cases.entries()) {
            for (const id of all)
                await setField(page, id, c.set[id] ?? '');
            await press(page, `#${c.press}`);
            const box = await messageBox(page);
            assert.deepEqual(box, { caption: 'Vorpelk', text: c.text, ok: 'OK', focused: 'message-ok' }, c.text);
            const before = await fields(page, all);
            if (c.bits)
                assert.equal(before.bits, c.bits, 'the bit length is shown before the message');
            // Nothing else on the page reacts while the box is open.
            const keypair = await page.$eval('#keypair', (e) => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
            await page.mouse.click(...keypair);
            assert.deepEqual(await fields(page, all), before);
            assert.equal((await messageBox(page))?.focused, 'message-ok', 'the box stays open, OK keeps the keyboard');
            if (i % 3 === 0)
                await page.keyboard.press('Escape');
            else if (i % 3 === 1)
                await page.keyboard.press('Enter');
            else
                await page.click('#message-ok');
            assert.equal(await messageBox(page), null);
            assert.deepEqual(await fields(page, all), before, 'closing the box changes no field');
        }
        await noProblems(page);
    });

    test('a character outside Windows-1252 in the plaintext is refused and nothing is encrypted', async () => {
        const page = await openPage(session, { second: SECOND });
        await newKeyPair(page, 40);
        await setField(page, 'plaintext', 'Alles erledigt ✓ – bis morgen');
        await press(page, '#encrypt');
        assert.equal((await messageBox(page)).text, 'Das Zeichen „✓“ (U+2713) gibt es in Windows-1252 nicht.');
        await page.keyboard.press('Escape');
        assert.equal(await field(page, 'ciphertext'), '');
        assert.equal(await field(page, 'bits'), '40', 'the command did not start');
        await noProblems(page);
    });

    test('Escape ends the dialog: the numbers start afresh and the fields stay', async () => {
        const page = await openPage(session, { second: SECOND });
        await newKeyPair(page, 40);
        const shown = await fields(page, KEY_FIELDS);
        await setField(page, 'alpha', 'zz'); // not a number: the alpha of the key pair stays in use
        await setField(page, 'plaintext', 'Hallo');
        await press(page, '#encrypt');
        assert.notEqual((await field(page, 'ciphertext')).split('_')[0], '0');
        await page.focus('#plaintext');
        await pressKey(page, 'Escape');
        assert.equal(await messageBox(page), null);
        await press(page, '#encrypt');
        assert.equal((await field(page, 'ciphertext')).split('_')[0], '0', 'alpha is 0 again, as after the start');
        assert.equal(await field(page, 'p'), shown.p);
        await noProblems(page);
    });
});

describe('files and long texts', () => {
    test('both downloads hold exactly the bytes the dialog writes, and no private exponent', async () => {
        const downloads = await keepDownloads(session);
        try {
            const page = await openPage(session, { second: SECOND });
            await newKeyPair(page, 200);
            await setField(page, 'plaintext', GERMAN);
            await press(page, '#encrypt');
            const key = await fields(page, [...KEY_FIELDS, 'ciphertext']);

            let file = downloads.next('public_key.pk');
            await press(page, '#save-public-key');
            const publicKey = readFileSync(await file);
            assert.deepEqual(publicKey, Buffer.from(`p     = ${key.p}\r\nalpha = ${key.alpha}\r\nbeta  = ${key.beta}`, 'latin1'));

            file = downloads.next('geheim.txt');
            await press(page, '#save-ciphertext');
            const ciphertext = readFileSync(await file);
            assert.deepEqual(ciphertext, Buffer.concat([Buffer.from(key.ciphertext, 'latin1'), Buffer.from([0])]));
            for (const bytes of [publicKey, ciphertext])
                assert.equal(bytes.indexOf(key.a), -1, 'the private exponent reaches no file');

            // The saved ciphertext decrypts with vorpelk-cli, zero byte and all.
            const back = spawnSync(CLI, ['decrypt', keyFile(work, key, 'download-key.txt')], { input: ciphertext, encoding: 'utf8' });
            assert.equal(back.stdout, GERMAN);
            await noProblems(page);
        } finally {
            downloads.close();
        }
    });

    test('a text larger than the module\'s memory reaches the command', async () => {
        const page = await openPage(session);
        await setField(page, 'a', '7');
        await page.$eval('#ciphertext', (e) => { e.value = '12_'.repeat(8 << 20); });
        await press(page, '#decrypt');
        assert.equal((await messageBox(page))?.text, 'Bitte p eingeben.');
        await page.keyboard.press('Escape');
        await noProblems(page);
    });

    test('a pasted ciphertext of more than 100 KB decrypts', async () => {
        const key = cliKey(200, SECOND);
        const file = keyFile(work, key, 'long-key.txt');
        let text = '';
        for (let i = 0; text.length < 21000; ++i)
            text += `Zeile ${i}: Grüße aus Köln, 12 € für Öl – „gut“.\n`;
        const ciphertext = cli(['--at', `@${SECOND}`, 'encrypt', file], text);
        assert.ok(ciphertext.length > 100 * 1024, `${ciphertext.length} characters`);

        const page = await openPage(session);
        for (const name of ['p', 'a'])
            await setField(page, name, key[name]);
        await page.focus('#ciphertext');
        await page.keyboard.sendCharacter(ciphertext);
        assert.equal((await field(page, 'ciphertext')).length, ciphertext.length);
        await press(page, '#decrypt');
        assert.equal(await field(page, 'plaintext'), text);
        assert.equal(await messageBox(page), null);
        await noProblems(page);
    });
});

describe('loading, failing and leaving', () => {
    test('until the module runs its buttons are refused with "wird geladen …", and no early click acts later', async () => {
        const page = await newPage(session);
        const wasm = await interceptFile(page, 'vorpelk.wasm');
        try {
            await page.goto(session.url + 'index.html');
            assert.deepEqual(await pageState(page), { status: 'wird geladen …', refused: true, notice: null });
            await page.type('#bits', '20');
            await page.click('#keypair');
            await pressKey(page, 'Enter');
            await page.keyboard.press('Escape');
        } finally {
            await wasm.release();
        }
        await page.waitForSelector('html[data-ready]');
        assert.deepEqual(await pageState(page), { status: '', refused: false, notice: null });
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
        assert.equal(await field(page, 'p'), '', 'nothing pressed while loading acts now');
        await press(page, '#keypair');
        assert.match(await field(page, 'p'), /^\d+$/);
        await noProblems(page);
    });

    test('a file that does not arrive, or no JavaScript, says why with "Seite neu laden", which then works', async () => {
        const missing = (file) => `Vorpelk konnte nicht geladen werden: Die Datei ${file} kam nicht an. ` +
            'Bitte die Verbindung prüfen und die Seite neu laden.';
        const cases = [
            { abort: 'page.js', text: 'Vorpelk konnte nicht geladen werden: Ein Teil der Seite kam nicht an.' },
            { abort: 'dialog-worker.js', text: missing('dialog-worker.js') },
            { abort: 'vorpelk.js', text: missing('vorpelk.js') },
            { abort: 'vorpelk.wasm', text: missing('vorpelk.wasm') },
            { noScript: true, text: 'Vorpelk braucht JavaScript: Bitte JavaScript für diese Seite erlauben und die Seite neu laden.' },
        ];
        for (const c of cases) {
            const name = c.abort ?? 'no JavaScript';
            const page = await newPage(session);
            const failing = c.abort && await interceptFile(page, c.abort, { fail: true });
            await page.setJavaScriptEnabled(!c.noScript);
            await page.goto(session.url + 'index.html');
            await page.waitForSelector('.notice', { visible: true });
            assert.deepEqual(await pageState(page), { status: '', refused: true,
                notice: { role: 'alert', text: c.text, button: 'Seite neu laden' } }, name);
            assert.ok(await page.$eval('.client', (e) => getComputedStyle(e).opacity < 1), `${name}: the dialog looks unusable`);
            if (!c.noScript) {
                await page.type('#bits', '20');
                await page.click('#keypair');
                assert.equal(await field(page, 'p'), '', `${name}: the dialog does nothing`);
            }
            await failing?.release();
            await page.setJavaScriptEnabled(true);
            await Promise.all([page.waitForNavigation(), page.click(c.noScript ? '.notice a.button' : '#failure .button')]);
            await page.waitForSelector('html[data-ready]');
            await page.close();
        }
    });

    test('a module that stops in a command says so, and the fields keep their texts to be copied', async () => {
        const page = await openPage(session);
        await newKeyPair(page, 20);
        const key = await fields(page, KEY_FIELDS);
        // As the module stops when its memory cannot grow.
        await page.workers()[0].evaluate(() => module.then((core) => {
            core._vorpelk_command = () => { throw new Error('Aborted(OOM)'); };
        }));
        await setField(page, 'plaintext', 'Hallo');
        await press(page, '#encrypt');
        assert.deepEqual(await pageState(page), { status: '', refused: true, notice: { role: 'alert',
            text: 'Vorpelk ist bei der Arbeit ausgefallen. Die Felder behalten ihre Texte; zum Weiterarbeiten die Seite neu laden.',
            button: 'Seite neu laden' } });
        assert.deepEqual(await fields(page, KEY_FIELDS), key);
        await press(page, '#keypair');
        assert.equal(await messageBox(page), null, 'nothing runs any more');
        await page.close();
    });

    test('a reload or a closed tab asks first while the page holds a key pair, and only then', async () => {
        const page = await openPage(session);
        const asked = [];
        let answer = 'dismiss';
        let seen;
        page.on('dialog', async (dialog) => {
            asked.push(dialog.type());
            await dialog[answer]();
            seen?.();
        });
        await newKeyPair(page, 20);
        const key = await fields(page, KEY_FIELDS);

        // Closing the tab asks; staying keeps the key pair.
        const asking = new Promise((resolve) => { seen = resolve; });
        const closed = new Promise((resolve) => page.once('close', resolve));
        await page.close({ runBeforeUnload: true });
        await Promise.race([asking, closed]);
        assert.deepEqual(asked, ['beforeunload']);
        assert.equal(page.isClosed(), false);
        assert.deepEqual(await fields(page, KEY_FIELDS), key);

        // Without its private exponent the page holds no key pair: a reload goes ahead.
        await setField(page, 'a', '');
        await page.reload();
        await page.waitForSelector('html[data-ready]');
        assert.deepEqual(asked, ['beforeunload']);

        // With one again, a reload asks; leaving loses it.
        await newKeyPair(page, 20);
        answer = 'accept';
        await page.reload();
        await page.waitForSelector('html[data-ready]');
        assert.deepEqual(asked, ['beforeunload', 'beforeunload']);
        assert.equal(await field(page, 'a'), '');
        await page.close();
    });
});

describe('long commands', () => {
    test('a decryption of 1 MB shows that it works while the page stays responsive, and the sign goes after', async () => {
        const key = cliKey(200, SECOND);
        const file = keyFile(work, key, 'busy-key.txt');
        let text = '';
        for (let i = 0; text.length < 210000; ++i)
            text += `Zeile ${i}: Grüße aus Köln, 12 € für Öl – „gut“.\n`;
        const ciphertext = cli(['--at', `@${SECOND}`, 'encrypt', file], text);
        assert.ok(ciphertext.length > 1 << 20, `${ciphertext.length} characters`);

        const page = await openPage(session);
        for (const name of ['p', 'a', 'ciphertext'])
            await setField(page, name, name === 'ciphertext' ? ciphertext : key[name]);
        await page.click('#decrypt');
        // The page's own thread draws frames while the command runs, and sees the sign.
        const during = await page.evaluate(async () => {
            let frames = 0;
            let sign = false;
            while (document.documentElement.hasAttribute('data-busy')) {
                await new Promise(requestAnimationFrame);
                ++frames;
                sign ||= document.getElementById('status').textContent === 'Bitte warten …' &&
                    document.getElementById('decrypt').getAttribute('aria-disabled') === 'true';
            }
            return { frames, sign };
        });
        assert.ok(during.sign, 'the caption says "Bitte warten …" and the buttons are refused');
        assert.ok(during.frames >= 3, `frames drawn while it works: ${during.frames}`);
        assert.deepEqual(await pageState(page), { status: '', refused: false, notice: null });
        assert.equal(await field(page, 'plaintext'), text);
        await noProblems(page);
    });
});

describe('accessibility', () => {
    test('axe finds nothing on a wide screen, with the message box, and on a phone held either way', async () => {
        for (const [width, height] of [[1280, 900], [390, 844], [844, 390]]) {
            const page = await openPage(session, { width, height });
            const check = async (state) => (await axeViolations(page)).map((v) => `${state}: ${v}`);
            assert.deepEqual(await check(`${width} x ${height}`), []);
            if (width === 1280) {
                await press(page, '#encrypt');
                assert.deepEqual(await check('the message box'), []);
            }
            await noProblems(page);
        }
    });

    test('the arrows are named for what they do, the caption is the heading, and fields stand out from the face', async () => {
        const page = await openPage(session);
        for (const [name, id] of [['verschlüsseln', 'encrypt'], ['entschlüsseln', 'decrypt']]) {
            const button = await page.$(`::-p-aria([name="${name}"][role="button"])`);
            assert.equal(await button?.evaluate((e) => e.id), id, name);
        }
        assert.deepEqual(await page.$$eval('h1', (all) => all.map((h) => [h.textContent, h.closest('.caption') !== null])),
            [['Vorpelk', true]]);
        const edges = await page.evaluate(() => {
            const face = getComputedStyle(document.querySelector('.window')).backgroundColor;
            return [...document.querySelectorAll('.edit')].map((e) => {
                const style = getComputedStyle(e);
                return { id: e.id, face, sides: ['Top', 'Right', 'Bottom', 'Left'].map((side) => style[`border${side}Color`]) };
            });
        });
        const luminance = (rgb) => {
            const [r, g, b] = rgb.match(/\d+/g).map(Number).map((c) => c / 255)
                .map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        for (const { id, face, sides } of edges) {
            for (const side of sides) {
                const [light, dark] = [luminance(face), luminance(side)].sort((a, b) => b - a);
                const contrast = (light + 0.05) / (dark + 0.05);
                assert.ok(contrast >= 3, `${id}: the edge ${side} against the face ${face} has ${contrast.toFixed(2)}:1`);
            }
        }
        await noProblems(page);
    });
});

describe('where the page comes from', () => {
    test('opened as a file, the page says that it needs a web server and that any static one will do', async () => {
        const page = await session.browser.newPage();
        await page.goto(pathToFileURL(join(PAGE_DIR, 'index.html')).href);
        await page.waitForSelector('#failure', { visible: true });
        assert.deepEqual(await pageState(page), { status: '', refused: true,
            notice: { role: 'alert', text: FILE_MESSAGE, button: 'Seite neu laden' } });
        await page.close();
    });

    test('the page\'s folder served as the message says, by python3 -m http.server, works', async () => {
        // On a free port instead of 8000; -u so that the address it prints arrives at once.
        const server = spawn('python3', ['-u', '-m', 'http.server', '-b', '127.0.0.1', '0'], { cwd: PAGE_DIR, stdio: ['ignore', 'pipe', 'pipe'] });
        try {
            const url = await new Promise((resolved, rejected) => {
                let said = '';
                server.stdout.on('data', (chunk) => {
                    said += chunk;
                    const m = /port (\d+)/.exec(said);
                    if (m)
                        resolved(`http://127.0.0.1:${m[1]}/`);
                });
                server.on('exit', (code) => rejected(new Error(`python3 -m http.server ended with ${code}`)));
            });
            const page = await openPage({ browser: session.browser, url }, { second: SECOND });
            await newKeyPair(page, 64);
            assert.deepEqual(await fields(page, KEY_FIELDS), cliKey(64, SECOND));
            // The notices, which hold names beyond ASCII, read as UTF-8 although this server
            // names no character set. (Without its private exponent the page lets go at once.)
            await setField(page, 'a', '');
            await page.goto(url + 'THIRD-PARTY.txt');
            assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8');
            await noProblems(page);
        } finally {
            server.kill();
        }
    });
});
