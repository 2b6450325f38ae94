// The lab below the dialog in headless Chromium, with the page's clock held: its traces against
// vorpelk-cli's at the same second and their checks in BigInt, a trace that disagrees shown as
// such, the chosen second and its message, the attacks against vorpelk-cli's answers, Cancel,
// axe's checks with the lab open, and English with ?lang=en.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { KEY_FIELDS, SECOND, axeViolations, cli, field, fields, interceptFile, keyFile, messageBox, newPage,
    openPage, press, setField, startBrowser } from './browser.mjs';

const TEXT = 'Grüße\naus Köln – 20 €';
// The README's example: a 24-bit key at a chosen second.
const README_SECOND = '2026-12-22T10:00:14Z';
const README_KEY = { p: '15090443', alpha: '4791807', beta: '1602175', a: '15090234' };

// The numbers of a trace as vorpelk-cli --json writes them, by their names.
const TRACE_NUMBERS = new Set(['second', 'p', 'q', 'alpha', 'a', 'beta', 'start', 'first_tested', 'candidates',
    'prime', 'candidate', 'square', 'half_power', 'draw', 'below_p', 'm', 'k', 'c1', 'beta_k', 'c2', 'power',
    'inverse', 'ciphertext', 'first_bit', 'last_bit', 'numbers']);

let session;
let work;
before(async () => {
    session = await startBrowser();
    work = mkdtempSync(join(tmpdir(), 'vorpelk-lab-test-'));
});
after(async () => {
    await session?.close();
    rmSync(work, { recursive: true, force: true });
});

// Every number of a trace document: [name, text] for each.
function traceNumbers(value, name = '', out = []) {
    if (Array.isArray(value))
        value.forEach((x) => traceNumbers(x, name, out));
    else if (value !== null && typeof value === 'object')
        Object.entries(value).forEach(([key, x]) => traceNumbers(x, key, out));
    else if (value !== null && TRACE_NUMBERS.has(name))
        out.push([name, String(value)]);
    return out;
}

// Presses a dialog button and waits for the trace it makes in the container (which moves what
// lies below it, the attacks' buttons among them).
async function traced(page, button, container) {
    await press(page, button);
    await page.waitForSelector(`#${container}:not([aria-busy]) :is(.agree, .alarm)`);
}

// What a trace container shows: its text, whether every check agrees, and how many there are.
function shownTrace(page, id) {
    return page.$eval(`#${id}`, (e) => ({
        text: e.textContent,
        checks: e.querySelectorAll('.check li').length,
        bad: e.querySelectorAll('.check li.bad, .step.bad, .alarm').length,
        agree: e.querySelector('.agree')?.textContent ?? null,
    }));
}

function assertHoldsNumbers(shown, document, what) {
    for (const [name, number] of traceNumbers(document)) {
        const alone = new RegExp(`(^|[^0-9a-z])${number}([^0-9a-z]|$)`, 'i');
        assert.match(shown.text, alone, `${what}: ${name} = ${number}, its digits together`);
    }
}

// Clicks an attack's button and waits for its plan, which must let it start.
async function plan(page, id) {
    await page.click(`#${id}`);
    await page.waitForSelector('#attack-start:not([hidden]), #attack-plan .alarm, #attack-note .alarm');
    const shown = await page.evaluate(() => ({ start: !document.getElementById('attack-start').hidden,
        plan: document.getElementById('attack-plan').innerText, note: document.getElementById('attack-note').innerText }));
    assert.ok(shown.start, `${id}: ${shown.plan} ${shown.note}`);
    return shown.plan;
}

// Shows an attack's plan, starts it and waits for its end; returns what the lab shows.
async function runAttack(page, id, { method } = {}) {
    if (method !== undefined)
        await page.select('#dlog-method', method);
    if (id === 'leak') {
        await page.click('#leak');
    } else {
        await plan(page, id);
        await page.click('#attack-start');
    }
    await page.waitForFunction(() => document.getElementById('attack-cancel').getAttribute('aria-disabled') === 'true' &&
        document.getElementById('attack-check').textContent !== '');
    return page.evaluate(() => ({
        plan: document.getElementById('attack-plan').innerText,
        note: document.getElementById('attack-note').innerText,
        result: document.getElementById('attack-result').textContent,
        check: document.getElementById('attack-check').innerText,
        alarms: document.querySelectorAll('#attack-check .alarm, #attack-note .alarm').length,
    }));
}

describe('traces', () => {
    test('the key pair\'s, encryption\'s and decryption\'s traces hold vorpelk-cli\'s numbers, and every check agrees', async () => {
        for (const { radix, bits } of [{ radix: 10, bits: 64 }, { radix: 16, bits: 200 }]) {
            const page = await openPage(session, { query: radix === 10 ? '' : `?radix=${radix}`, second: SECOND });
            const r = ['--radix', String(radix)];
            await setField(page, 'bits', String(bits));
            await traced(page, '#keypair', 'trace-keygen');
            const key = await fields(page, KEY_FIELDS);
            const file = keyFile(work, key, `key-${radix}.txt`);
            const cases = [
                { id: 'trace-keygen', native: JSON.parse(cli([...r, '--at', `@${SECOND}`, '--json', 'trace', 'keygen', String(bits)])) },
            ];
            await setField(page, 'plaintext', TEXT);
            await traced(page, '#encrypt', 'trace-encrypt');
            cases.push({ id: 'trace-encrypt', native: JSON.parse(cli([...r, '--at', `@${SECOND}`, '--json', 'trace', 'encrypt', file], TEXT)) });
            const ciphertext = await field(page, 'ciphertext');
            await setField(page, 'plaintext', '');
            await traced(page, '#decrypt', 'trace-decrypt');
            cases.push({ id: 'trace-decrypt', native: JSON.parse(cli([...r, '--json', 'trace', 'decrypt', file], ciphertext)) });

            for (const { id, native } of cases) {
                const shown = await shownTrace(page, id);
                const what = `radix ${radix}, ${id}`;
                assertHoldsNumbers(shown, native, what);
                assert.ok(shown.checks > 0 && shown.bad === 0 && shown.agree !== null, `${what}: ${shown.checks} checks, ${shown.bad} shown as wrong`);
            }
            // Without a chosen second the page names the one each came from.
            const seconds = await page.$eval('#lab-seconds', (e) => e.textContent);
            assert.match(seconds, new RegExp(`Schlüsselpaar kam aus Sekunde ${SECOND} \\(2025-12-22T02:03:20Z\\).*Geheimtext aus Sekunde ${SECOND}`));
            assert.deepEqual(page.problems, []);
            await page.close();
        }
    });

    test('a long text\'s traces keep their first 20 blocks and count the rest', async () => {
        const page = await openPage(session, { second: SECOND });
        await setField(page, 'bits', '20');
        await press(page, '#keypair');
        // 19 bits a block: 100 bytes make 43 blocks.
        await setField(page, 'plaintext', 'x'.repeat(100));
        await traced(page, '#encrypt', 'trace-encrypt');
        await setField(page, 'plaintext', '');
        await traced(page, '#decrypt', 'trace-decrypt');
        for (const [id, more] of [['trace-encrypt', '… und 23 weitere Blöcke, ebenso gebildet (zusammen 43)'],
            ['trace-decrypt', '… und 23 weitere Paare, ebenso entschlüsselt (zusammen 43).']]) {
            const shown = await page.$eval(`#${id}`, (e) => ({ steps: [...e.querySelectorAll('details.step summary')]
                .filter((summary) => /^(Block|Paar) /.test(summary.textContent)).length,
                more: e.querySelector('.more')?.textContent.trim(), bad: e.querySelectorAll('.check li.bad').length }));
            assert.equal(shown.steps, 20, id);
            assert.ok(shown.more?.startsWith(more), `${id}: ${shown.more}`);
            assert.equal(shown.bad, 0, id);
        }
        assert.equal(await field(page, 'plaintext'), 'x'.repeat(100));
        await page.close();
    });

    test('a trace that differs from the fields, or whose numbers do not agree, says so loudly', async () => {
        const page = await openPage(session, { second: SECOND });
        // As a faulty module would answer: "matches" false, and beta's last digit changed.
        await page.workers()[0].evaluate(() => module.then((core) => {
            const trace = core._vorpelk_lab_trace;
            core._vorpelk_lab_trace = (...args) => {
                const pointer = trace(...args);
                const bytes = core.HEAPU8.subarray(pointer, pointer + core._vorpelk_length());
                const text = new TextDecoder().decode(bytes).replace('"matches": true', '"matches":false')
                    .replace(/("step": "beta", "beta": "\d*)(\d)"/, (_, head, digit) => `${head}${(Number(digit) + 1) % 10}"`);
                bytes.set(new TextEncoder().encode(text));
                return pointer;
            };
        }));
        await setField(page, 'bits', '24');
        await traced(page, '#keypair', 'trace-keygen');
        const shown = await page.$eval('#trace-keygen', (e) => ({
            alarms: [...e.querySelectorAll(':scope > .alarm[role="alert"]')].map((a) => a.textContent),
            open: [...e.querySelectorAll('details.step.bad[open]')].map((d) => d.querySelector('summary').textContent),
            wrong: [...e.querySelectorAll('.check li.bad')].map((li) => li.textContent),
        }));
        assert.equal(shown.alarms.length, 2, shown.alarms.join(' | '));
        assert.match(shown.alarms[0], /weicht von den Feldern des Dialogs ab/);
        assert.match(shown.alarms[1], /^Achtung: 1 von \d+ Nachrechnungen stimmen nicht/);
        assert.equal(shown.open.length, 1);
        assert.match(shown.open[0], /^beta = alpha\^a mod p/);
        assert.match(shown.wrong[0], /STIMMT NICHT/);
        await page.close();
    });
});

describe('checks that say what they compared', () => {
    // A 64-bit key whose text leaves five bits of its last block past the last whole byte.
    const KEY_SECOND = 1797000000;
    const COLOGNE = 'Grüße aus Köln, 5 €!';

    // The steps of a trace container: each one's summary and its check lines.
    const stepsOf = (page, id) => page.$eval(`#${id}`, (e) => [...e.querySelectorAll('details.step')].map((d) => ({
        summary: d.querySelector('summary').textContent,
        lines: [...d.querySelectorAll('.check li')].map((li) => ({ text: li.textContent.trim(), ok: li.className }))
    })));

    test('a decryption compares m with the bits the bytes hold and names the rest; with a wrong a it is not green', async () => {
        const page = await openPage(session, { second: KEY_SECOND });
        await setField(page, 'bits', '64');
        await traced(page, '#keypair', 'trace-keygen');
        const key = await fields(page, KEY_FIELDS);
        await setField(page, 'plaintext', COLOGNE);
        await traced(page, '#encrypt', 'trace-encrypt');
        const ciphertext = await field(page, 'ciphertext');
        // 3 blocks of 63 bits: bits 184-188 of the third lie past the 23rd and last whole byte. A
        // wrong a gives blocks of 2^63 or more too (all three with 12350), whose bit 63 the
        // program's unpacking adds into the byte before them.
        const wide = 1n << 63n;
        for (const { a, green } of [{ a: key.a, green: true }, { a: '12345', green: false }, { a: '12350', green: false }]) {
            await setField(page, 'a', a);
            await setField(page, 'plaintext', '');
            await traced(page, '#decrypt', 'trace-decrypt');
            const native = JSON.parse(cli(['--json', 'trace', 'decrypt', keyFile(work, { ...key, a }, `cologne-${a}.txt`)], ciphertext));
            const ms = native.pairs.map((pair) => BigInt(pair.m));
            const shown = await shownTrace(page, 'trace-decrypt');
            const pairs = (await stepsOf(page, 'trace-decrypt')).filter((s) => s.summary.startsWith('Paar '));
            assert.equal(shown.agree !== null, green, `a = ${a}: ${shown.agree}`);
            pairs.forEach(({ lines }, i) => {
                const all = `a = ${a}, pair ${i + 1}: ${lines.map((l) => l.text).join(' | ')}`;
                const last = i === 2 ? 183 : 63 * i + 62;
                const bytes = lines.find((l) => l.text.startsWith(`✓ die Bits ${63 * i}–${last} der Bytes = `));
                assert.ok(bytes?.ok === 'ok', all);
                assert.ok(bytes.text.includes(`= die Bits ${63 * i}–${last} von m`), all);
                assert.equal(bytes.text.includes('plus die Bits über w des nächsten Blocks'), i < 2 && ms[i + 1] >= wide, all);
                assert.equal(lines.find((l) => l.text.includes('m < 2^63')).ok, ms[i] < wide ? 'ok' : 'bad', all);
            });
            const m = ms[2];
            assert.ok(pairs[2].lines[3].text === `✓ die Bits 126–183 der Bytes = ${(m % wide) >> 5n} = die Bits 126–183 von m stimmt`, pairs[2].lines[3].text);
            const rest = pairs[2].lines.find((l) => l.text.includes('die Bits 184–188 von m'));
            assert.equal(rest?.ok, m % 32n === 0n ? 'ok' : 'bad', `a = ${a}: ${rest?.text}`);
            assert.ok(rest.text.includes(`= ${(m % 32n).toString(2).padStart(5, '0')}, hinter dem letzten ganzen Byte`), rest.text);
            assert.ok(!/= m stimmt/.test(shown.text), `a = ${a}: nothing says "= m stimmt" of bits it left out`);
        }
        // The wrong a is no logarithm of the fields' beta, which the decryption says as well.
        const fieldsStep = (await stepsOf(page, 'trace-decrypt'))[0];
        assert.match(fieldsStep.lines.find((l) => l.ok === 'bad').text, /^✗ alpha\^a mod p = \d+ = beta der Felder/);
        assert.ok((await shownTrace(page, 'trace-decrypt')).text.includes(
            'Achtung: alpha^a mod p ist nicht beta: Das a des Dialogs gehört nicht zum öffentlichen Schlüssel seiner Felder.'));
        assert.deepEqual(page.problems, []);
        await page.close();
    });

    test('a field the dialog read otherwise than it stands, or a p that is no prime, is named in red', async () => {
        const page = await openPage(session, { second: KEY_SECOND });
        await setField(page, 'bits', '64');
        await traced(page, '#keypair', 'trace-keygen');
        const key = await fields(page, KEY_FIELDS);
        await setField(page, 'plaintext', COLOGNE);
        await traced(page, '#encrypt', 'trace-encrypt');
        const ciphertext = await field(page, 'ciphertext');
        const cases = [
            // The command keeps its last p, which the field no longer holds.
            { button: '#encrypt', container: 'trace-encrypt', id: 'p', value: '12a',
                named: ['p (das Feld „12a“ ist keine Zahl zur Basis 10, also rechnete der Befehl mit dem p, das der Dialog schon hatte)'] },
            // The first 200 digits, 10^200 - 1: a 665-bit composite.
            { button: '#encrypt', container: 'trace-encrypt', id: 'p', value: '9'.repeat(300),
                named: ['p (das Feld hat 300 Zeichen, und der Dialog liest nur die ersten 200)', 'Achtung: p ist keine Primzahl (durch 3 teilbar)'] },
            { button: '#decrypt', container: 'trace-decrypt', id: 'a', value: '12a',
                named: ['a (das Feld „12a“ ist keine Zahl zur Basis 10, also rechnete der Befehl mit dem a, das der Dialog schon hatte)'] },
        ];
        for (const { button, container, id, value, named } of cases) {
            await setField(page, 'ciphertext', ciphertext);
            await setField(page, 'plaintext', button === '#encrypt' ? COLOGNE : '');
            for (const name of KEY_FIELDS)
                await setField(page, name, name === id ? value : key[name]);
            await traced(page, button, container);
            const shown = await shownTrace(page, container);
            const alarms = await page.$eval(`#${container}`, (e) => [...e.querySelectorAll(':scope > .alarm[role="alert"]')].map((a) => a.textContent).join(' | '));
            assert.equal(shown.agree, null, `${id} = ${value.slice(0, 12)}: ${shown.agree}`);
            for (const text of named)
                assert.ok(alarms.includes(text), `${id} = ${value.slice(0, 12)}: "${text}" in ${alarms}`);
            const [first] = await stepsOf(page, container);
            assert.match(first.lines.find((l) => l.ok === 'bad').text, new RegExp(`^✗ ${id} des Befehls = `));
        }
        assert.deepEqual(page.problems, []);
        await page.close();
        // The same in English.
        const english = await openPage(session, { query: '?lang=en', second: KEY_SECOND });
        await setField(english, 'bits', '64');
        await traced(english, '#keypair', 'trace-keygen');
        await setField(english, 'plaintext', COLOGNE);
        await setField(english, 'p', '12a');
        await traced(english, '#encrypt', 'trace-encrypt');
        const shown = await shownTrace(english, 'trace-encrypt');
        assert.ok(shown.text.includes('Attention: the command did not compute with what the fields hold now: p (the field “12a” is no number ' +
            'in radix 10, so the command computed with the p the dialog already held).'), shown.text);
        assert.deepEqual(english.problems, []);
        await english.close();
    });
});

describe('the chosen second', () => {
    test('the README\'s second, in either form, gives its 24-bit key; an unreadable one is named and the clock runs', async () => {
        const page = await openPage(session, { second: SECOND });
        // The dialog's worker reads the second and answers; the note shows its answer.
        const choose = async (text) => {
            await page.$eval('#lab-second', (e, value) => {
                document.getElementById('lab-second-note').textContent = '';
                e.value = value;
                e.dispatchEvent(new Event('change'));
            }, text);
            await page.waitForFunction(() => document.getElementById('lab-second-note').textContent !== '');
        };
        await setField(page, 'bits', '24');
        // Typed and ended with Enter, the second is chosen; Enter in the lab makes no key pair.
        await page.type('#lab-second', README_SECOND);
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.getElementById('lab-second-note').textContent.startsWith('Gewählt'));
        assert.equal(await field(page, 'p'), '');
        for (const text of [README_SECOND, '@1797933614']) {
            await choose(text);
            await press(page, '#keypair');
            assert.deepEqual(await fields(page, KEY_FIELDS), README_KEY, text);
            assert.equal(await page.$eval('#lab-second-note', (e) => e.textContent),
                'Gewählt: Sekunde 1797933614 (2026-12-22T10:00:14Z). Jedes Schlüsselpaar und jede Verschlüsselung des Dialogs liest diese Sekunde.');
            assert.equal(await page.$eval('#lab-clock-sign', (e) => e.hidden ? null : e.textContent), 'Uhr angehalten: 2026-12-22T10:00:14Z');
        }
        // What the program cannot read holds no second: the commands read the (test's) clock.
        await choose('22.12.2026 10:00');
        const note = await page.$eval('#lab-second-note', (e) => ({ text: e.textContent, alarm: e.classList.contains('alarm') }));
        assert.deepEqual(note, { alarm: true, text: '„22.12.2026 10:00“ ist keine Sekunde, die das Programm lesen kann: bitte ' +
            '@SEKUNDEN oder JJJJ-MM-TTTHH:MM:SSZ (UTC) eingeben, etwa 2026-12-22T10:00:14Z. Bis dahin lesen die Befehle die laufende Uhr.' });
        assert.equal(await page.$eval('#lab-clock-sign', (e) => e.hidden), true);
        await press(page, '#keypair');
        assert.equal(await field(page, 'p'), cli(['--at', `@${SECOND}`, 'keygen', '24']).match(/^p\s*= (\d+)$/m)[1]);
        assert.deepEqual(page.problems, []);
        await page.close();
    });
});

describe('attacks', () => {
    test('until the module runs the lab\'s buttons are refused, and an early click plans nothing', async () => {
        const page = await newPage(session);
        const wasm = await interceptFile(page, 'vorpelk.wasm');
        const buttons = () => page.$$eval('#lab .button:not([hidden])', (all) => all.map((b) => `${b.id} ${b.getAttribute('aria-disabled')}`));
        try {
            await page.goto(session.url + 'index.html');
            assert.deepEqual(await buttons(), ['recover-key true', 'recover-text true', 'dlog true', 'leak true',
                'attack-cancel true', 'attack-use-a true']);
            await page.click('#dlog');
        } finally {
            await wasm.release();
        }
        await page.waitForSelector('html[data-ready]');
        assert.deepEqual(await buttons(), ['recover-key false', 'recover-text false', 'dlog false', 'leak false',
            'attack-cancel true', 'attack-use-a true']);
        assert.equal(await page.$eval('#attack-plan', (e) => e.textContent), '', 'the early click planned nothing');
        await page.close();
    });

    test('recover-key, recover-text, leak and dlog by each method give what vorpelk-cli gives, a goes into the dialog, and a wrong window is named', async () => {
        const page = await openPage(session, { second: SECOND });
        await setField(page, 'bits', '32');
        await traced(page, '#keypair', 'trace-keygen');
        const key = await fields(page, KEY_FIELDS);
        const file = keyFile(work, key, 'attack-key.txt');
        await setField(page, 'plaintext', TEXT);
        await traced(page, '#encrypt', 'trace-encrypt');
        const ciphertext = await field(page, 'ciphertext');
        const window = ['--from', `@${SECOND - 30}`, '--to', `@${SECOND + 30}`];
        await setField(page, 'lab-from', `@${SECOND - 30}`);
        await setField(page, 'lab-to', `@${SECOND + 30}`);

        const found = await runAttack(page, 'recover-key');
        assert.equal(found.result, cli([...window, 'recover-key', file]).match(/^a\s*= (\d+)$/m)[1]);
        assert.match(found.plan, /^recover-key: p hat 32 Bit, ist eine sichere Primzahl, und alpha ist ein Erzeuger\./);
        assert.match(found.note, new RegExp(`Gefunden: Der Schlüssel entstand in Sekunde ${SECOND} `));
        assert.match(found.check, /alpha\^a mod p = \d+ = beta: stimmt\./);
        assert.equal(found.alarms, 0);

        const read = await runAttack(page, 'recover-text');
        assert.equal(read.result, cli([...window, 'recover-text', file], ciphertext));
        assert.equal(read.result, TEXT);
        assert.match(read.check, new RegExp(`^Die gefundene Sekunde: ${SECOND} .*\\n+Sie ist die eigene Sekunde des Schlüssels`));

        // leak's lines as the command line prints them, each whole where the command line wraps
        // at 80 columns (a block's second line, "  (beta/p ...", is its own line).
        const leakLines = (args, input, status = 0) => cli(args, input, status).trimEnd().replace(/\n {2}(?!\()/g, ' ');
        const leak = await runAttack(page, 'leak');
        assert.equal(leak.result, leakLines(['leak', file], ciphertext));
        assert.match(leak.result, /\nchecked: alpha\^\|a\| mod p = beta for the key file's a/);
        assert.match(leak.check, /Die Symbole aller \d+ Blöcke stimmen/);
        assert.equal(leak.alarms, 0);
        // A pair whose c1 is 0, which no encryption makes, has an unknown bit, as on the command line.
        await setField(page, 'ciphertext', `0_5_${ciphertext}`);
        const odd = await runAttack(page, 'leak');
        assert.equal(odd.result, leakLines(['leak', file], `0_5_${ciphertext}`));
        assert.match(odd.result, /^block 1: unknown: c1 = 0 mod p/);
        assert.match(odd.result, /\nleft out: block 1, whose c1 is 0/);
        assert.equal(odd.alarms, 0);
        await setField(page, 'ciphertext', ciphertext);
        // An a of a's parity agrees on every block, but is no logarithm of beta: leak says so.
        const wrongA = (BigInt(key.a) + 2n).toString();
        await setField(page, 'a', wrongA);
        const wrong = await runAttack(page, 'leak');
        assert.equal(wrong.result, leakLines(['leak', keyFile(work, { ...key, a: wrongA }, 'attack-wrong-a.txt')], ciphertext, 1));
        assert.match(wrong.result, /\nchecked: alpha\^\|a\| mod p is not beta for the key file's a/);
        await setField(page, 'a', key.a);

        for (const method of ['', 'rho', 'bsgs', 'index']) {
            await setField(page, 'a', '');
            const dlog = await runAttack(page, 'dlog', { method });
            assert.equal(dlog.result, key.a, `method "${method}"`);
            assert.match(dlog.check, /= beta: stimmt\./, `method "${method}"`);
            await page.click('#attack-use-a');
            assert.equal(await field(page, 'a'), key.a, `method "${method}": a in the dialog`);
        }

        // A window the program cannot read is named, and nothing shows progress.
        await setField(page, 'lab-from', 'morgen');
        await page.click('#recover-key');
        await page.waitForSelector('#attack-note .alarm');
        assert.deepEqual(await page.evaluate(() => ({
            note: document.getElementById('attack-note').textContent.trim(),
            status: document.getElementById('attack-status').textContent,
            progress: document.getElementById('attack-progress').value,
        })), { note: '„morgen“ (von) ist keine Sekunde, die das Programm lesen kann: bitte @SEKUNDEN, JJJJ-MM-TTTHH:MM:SSZ oder JJJJ-MM-TT.',
            status: '', progress: 0 });
        assert.deepEqual(page.problems, []);
        await page.close();
    });

    test('an a found goes into the dialog only beside the key it was found for, and a result for another key says so', async () => {
        const page = await openPage(session, { second: SECOND });
        const keyPair = async (bits) => {
            await setField(page, 'bits', String(bits));
            await traced(page, '#keypair', 'trace-keygen');
            return fields(page, KEY_FIELDS);
        };
        const refusal = () => page.evaluate(() => ({ disabled: document.getElementById('attack-use-a').getAttribute('aria-disabled'),
            note: document.getElementById('attack-use-a-note').textContent }));
        const first = await keyPair(32);
        await runAttack(page, 'dlog');
        assert.equal((await refusal()).disabled, 'false');
        // A new key pair after the run: its a stays, and the button says why.
        const second = await keyPair(40);
        assert.equal((await refusal()).disabled, 'true');
        await page.click('#attack-use-a');
        assert.equal(await field(page, 'a'), second.a);
        assert.match((await refusal()).note, new RegExp(`^a wird nicht übernommen: Es gehört zu dem Schlüssel, auf dem der Angriff lief \\(p = ${first.p.slice(0, 12)}`));
        // A run planned on one key whose result arrives after the key changed.
        await plan(page, 'dlog');
        await keyPair(32);
        await page.click('#attack-start');
        await page.waitForFunction(() => document.getElementById('attack-cancel').getAttribute('aria-disabled') === 'true' &&
            document.getElementById('attack-check').textContent !== '');
        const late = await page.evaluate(() => ({ note: document.getElementById('attack-note').textContent, result: document.getElementById('attack-result').textContent }));
        assert.equal(late.result, second.a);
        assert.ok(late.note.includes(`Dieses Ergebnis gehört zu dem Schlüssel, auf dem der Angriff lief (p = ${second.p.slice(0, 12)}`), late.note);
        assert.equal((await refusal()).disabled, 'true');
        await page.click('#attack-use-a');
        assert.equal(await field(page, 'a'), first.a);
        assert.deepEqual(page.problems, []);
        await page.close();
    });

    test('recover-text\'s check decrypts again in BigInt from the second\'s exponents, and a module that lies is shown red', async () => {
        const page = await openPage(session, { second: SECOND });
        await setField(page, 'bits', '32');
        await traced(page, '#keypair', 'trace-keygen');
        await setField(page, 'plaintext', TEXT);
        await traced(page, '#encrypt', 'trace-encrypt');
        await setField(page, 'lab-from', `@${SECOND - 30}`);
        await setField(page, 'lab-to', `@${SECOND + 30}`);
        const cases = [
            { lie: null, check: /✓ In JavaScript \(BigInt\) nachgerechnet: Mit den Exponenten k der Sekunde ist alpha\^k mod p = c1 aller \d+ Paare, m = c2 · \(beta\^k\)\^−1 mod p, und die Blöcke ergeben den gezeigten Text: stimmt\./ },
            { lie: 'k', check: /✗ In JavaScript \(BigInt\) nachgerechnet: Bei 1 von \d+ Paaren ist alpha\^k mod p nicht c1 \(zuerst Paar 1\): STIMMT NICHT\./ },
            { lie: 'text', check: /✗ In JavaScript \(BigInt\) nachgerechnet: .* und die Blöcke ergeben einen anderen Text als den gezeigten: STIMMT NICHT\./ },
        ];
        for (const { lie, check } of cases) {
            await plan(page, 'recover-text');
            // As a faulty module would answer: the first exponent's last digit, or the text's first letter, changed.
            for (const worker of page.workers().filter((w) => w.url().endsWith('attack-worker.js'))) {
                await worker.evaluate((lie) => module.then((core) => {
                    self.realRead ??= core._vorpelk_lab_text_read;
                    core._vorpelk_lab_text_read = (...args) => {
                        const pointer = self.realRead(...args);
                        const bytes = core.HEAPU8.subarray(pointer, pointer + core._vorpelk_length());
                        const text = new TextDecoder().decode(bytes);
                        const changed = lie === 'k' ? text.replace(/("k": \["\d*)(\d)"/, (_, head, digit) => `${head}${(Number(digit) + 1) % 10}"`)
                            : lie === 'text' ? text.replace('"text": "G', '"text": "H') : text;
                        bytes.set(new TextEncoder().encode(changed));
                        return pointer;
                    };
                }), lie).catch(() => {}); // the plot's worker may end meanwhile
            }
            await page.click('#attack-start');
            await page.waitForFunction(() => document.getElementById('attack-cancel').getAttribute('aria-disabled') === 'true' &&
                document.getElementById('attack-check').textContent !== '');
            const shown = await page.evaluate(() => ({ check: document.getElementById('attack-check').innerText,
                alarms: document.querySelectorAll('#attack-check .alarm').length }));
            assert.match(shown.check, check, `${lie}: ${shown.check}`);
            assert.equal(shown.alarms, lie ? 1 : 0, `${lie}`);
        }
        assert.deepEqual(page.problems, []);
        await page.close();
    });

    test('the plan of index calculus states the parameter table\'s factor bases and large primes, each on its side', async () => {
        // The table's rows (lab/ic_params.cpp) for keys of exactly these sizes; from 64 bits on the
        // two sides differ, so that a figure of one side shown for the other is caught.
        const ROWS = [
            { bits: 40, rational: 600, algebraic: 600, rationalLarge: 15, algebraicLarge: 15, half: 1024 },
            { bits: 64, rational: 3000, algebraic: 2000, rationalLarge: 19, algebraicLarge: 18, half: 4096 },
            { bits: 100, rational: 15000, algebraic: 10000, rationalLarge: 22, algebraicLarge: 21, half: 8192 },
        ];
        // The primes up to n, counted by a sieve of Eratosthenes.
        const primesUpTo = (n) => {
            const composite = new Uint8Array(n + 1);
            let count = 0;
            for (let i = 2; i <= n; ++i) {
                if (composite[i])
                    continue;
                ++count;
                for (let j = i * i; j <= n; j += i)
                    composite[j] = 1;
            }
            return count;
        };
        const SUPERSCRIPT = '⁰¹²³⁴⁵⁶⁷⁸⁹';
        const exponent = (text) => Number([...text].map((c) => SUPERSCRIPT.indexOf(c)).join(''));
        const figure = (text) => Number(text.replaceAll('.', ''));
        const page = await openPage(session, { second: SECOND });
        await page.select('#dlog-method', 'index');
        for (const row of ROWS) {
            await setField(page, 'bits', String(row.bits));
            await traced(page, '#keypair', 'trace-keygen');
            const shown = await plan(page, 'dlog');
            const base = /Faktorbasis: die ([\d.]+) Primzahlen bis ([\d.]+) \(und −1\) und [\d.]+ Primideale mit einer Norm bis ([\d.]+); große Primzahlen bis 2(\S+) auf der rationalen Seite, große Primideale mit einer Norm bis 2(\S+) auf der algebraischen\./.exec(shown);
            assert.ok(base, `${row.bits} bits: ${shown}`);
            const sieve = /Sieb: c von −(\d+) bis (\d+) /.exec(shown);
            assert.deepEqual({ bits: row.bits, rational: figure(base[2]), algebraic: figure(base[3]), rationalLarge: exponent(base[4]),
                algebraicLarge: exponent(base[5]), half: Number(sieve?.[1]) }, row, shown);
            assert.equal(figure(base[1]), primesUpTo(row.rational), `${row.bits} bits: the primes up to ${row.rational}`);
            assert.equal(Number(sieve[2]), row.half - 1);
        }
        assert.deepEqual(page.problems, []);
        await page.close();
    });

    test('Cancel ends a long search\'s workers, and the page goes on working', async () => {
        const page = await openPage(session, { second: SECOND });
        await setField(page, 'bits', '200');
        await traced(page, '#keypair', 'trace-keygen');
        // A year of seconds on a 200-bit key: far longer than the test waits.
        await plan(page, 'recover-key');
        await page.click('#attack-start');
        await page.waitForFunction(() => document.getElementById('attack-progress').value > 0);
        const running = page.workers().length;
        assert.ok(running >= 2, `the dialog's worker and the search's: ${running}`);
        await page.click('#attack-cancel');
        assert.deepEqual(await page.evaluate(() => ({
            status: document.getElementById('attack-status').textContent,
            result: document.getElementById('attack-result').textContent,
            cancel: document.getElementById('attack-cancel').getAttribute('aria-disabled'),
            buttons: ['recover-key', 'recover-text', 'dlog', 'leak'].map((id) => document.getElementById(id).getAttribute('aria-disabled')),
        })), { status: 'Abgebrochen.', result: '', cancel: 'true', buttons: ['false', 'false', 'false', 'false'] });
        for (let i = 0; i < 100 && page.workers().length > 1; ++i)
            await new Promise((resolve) => setTimeout(resolve, 50));
        assert.equal(page.workers().length, 1, 'only the dialog\'s worker is left');

        // The dialog makes key pairs, and the lab plans again.
        const before = await field(page, 'p');
        await setField(page, 'bits', '20');
        await traced(page, '#keypair', 'trace-keygen');
        assert.notEqual(await field(page, 'p'), before);
        assert.equal(await messageBox(page), null);
        assert.match(await plan(page, 'recover-key'), /^recover-key: p hat 20 Bit/);
        assert.deepEqual(page.problems, []);
        await page.close();
    });
});

describe('accessibility and language', () => {
    test('axe finds nothing with the lab open, on a wide screen and a phone held either way, in German and English', async () => {
        for (const query of ['', '?lang=en']) {
            const page = await openPage(session, { query, second: SECOND });
            await setField(page, 'bits', '48');
            await traced(page, '#keypair', 'trace-keygen');
            await setField(page, 'plaintext', TEXT);
            await traced(page, '#encrypt', 'trace-encrypt');
            await setField(page, 'plaintext', '');
            await traced(page, '#decrypt', 'trace-decrypt');
            await runAttack(page, 'dlog');
            await page.$eval('#lab-plot', (e) => e.scrollIntoView());
            await page.waitForSelector('#lab-plot svg', { timeout: 60000 });
            await page.$$eval('#lab details', (all) => all.forEach((d) => { d.open = true; }));
            for (const [width, height] of query ? [[1280, 900]] : [[1280, 900], [390, 844], [844, 390]]) {
                await page.setViewport({ width, height });
                assert.deepEqual(await axeViolations(page), [], `${query || 'German'}, ${width} x ${height}`);
                assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), true,
                    `${width} x ${height}: no sideways scrolling`);
            }
            assert.deepEqual(page.problems, []);
            await page.close();
        }
    });

    test('?lang=en puts the lab in English and the page\'s language with it; the dialog stays German, marked so', async () => {
        const page = await openPage(session, { query: '?lang=en', second: SECOND });
        await setField(page, 'bits', '20');
        await traced(page, '#keypair', 'trace-keygen');
        const shown = await page.evaluate(() => ({
            lang: document.documentElement.lang,
            lab: document.getElementById('lab-title').textContent,
            link: document.querySelector('a[href="#lab"]').textContent,
            cancel: document.getElementById('attack-cancel').textContent,
            trace: document.querySelector('#trace-keygen .head').textContent.trim(),
            dialog: [document.querySelector('.window').lang, document.getElementById('keypair').textContent],
            message: document.getElementById('message').lang,
            footer: document.querySelector('footer').lang,
        }));
        assert.deepEqual(shown, { lang: 'en', lab: 'Lab', link: 'To the lab: every step worked out, the keys attacked',
            cancel: 'Cancel', trace: 'Key pair of 20 bits, numbers in radix 10', dialog: ['de', 'erzeuge neues Schlüsselpaar'],
            message: 'de', footer: 'de' });
        assert.deepEqual(page.problems, []);
        await page.close();
    });
});
