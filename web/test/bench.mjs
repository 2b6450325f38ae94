// The page's speed in headless Chromium, measured around its own button handlers: a 200-bit key
// pair (median over 50 clock seconds), encryption and decryption of 64 KB, a ciphertext of more
// than 100 KB until it is drawn, and the size of what the page loads. Never part of the tests.
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { PAGE_DIR, field, openPage, setField, startBrowser } from './browser.mjs';

const SECOND = 1766369000;

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

// Milliseconds from the click until the handler has returned, and until the next frame is drawn.
function timeClick(page, id) {
    return page.evaluate(async (button) => {
        const start = performance.now();
        document.getElementById(button).click();
        const done = performance.now();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        return { handler: done - start, drawn: performance.now() - start };
    }, id);
}

// A text of `bytes` characters a user might type: German words and line breaks.
function germanText(bytes) {
    const words = ['Grüße', 'aus', 'Köln', 'und', 'München,', 'schöne', 'Äpfel', 'für', '12 €.', 'Straße\n'];
    let text = '';
    for (let i = 0; text.length < bytes; ++i)
        text += words[i % words.length] + ' ';
    return text.slice(0, bytes);
}

const session = await startBrowser();
const results = [];
try {
    const page = await openPage(session, { second: SECOND });
    await setField(page, 'bits', '200');
    const keyPairs = [];
    for (let s = 0; s < 50; ++s) {
        await page.evaluate((second) => { window.heldSecond = second; }, SECOND + s);
        keyPairs.push((await timeClick(page, 'keypair')).handler);
    }
    results.push(['200-bit key pair in the page (median of 50 seconds)', median(keyPairs), 'ms', '< 30 ms']);

    await page.evaluate((second) => { window.heldSecond = second; }, SECOND);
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
} finally {
    await session.close();
}

const size = (name) => statSync(join(PAGE_DIR, name)).size;
const loaded = size('vorpelk.wasm') + size('vorpelk.js') + size('page.js');
results.push([`vorpelk.wasm ${size('vorpelk.wasm')} + vorpelk.js ${size('vorpelk.js')} + page.js ${size('page.js')} bytes`,
    loaded / 1024, 'KB', '< 400 KB']);
results.push(['index.html (template, style and icon)', size('index.html') / 1024, 'KB', '']);

console.log('The page in headless Chromium:');
for (const [what, value, unit, goal] of results)
    console.log(`  ${what}: ${value.toFixed(unit === 'KB' ? 1 : 2)} ${unit}${goal ? `  (goal ${goal})` : ''}`);
