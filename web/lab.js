// The lab below the dialog: the chosen second, the traces of the dialog's last key pair,
// encryption and decryption with every step worked out again in BigInt, the command line's
// attacks in Web Workers of their own, and a picture of what breaking a key costs. German, or
// English with ?lang=en; the dialog's own texts stay German.
'use strict';
(function () {
    const dialog = window.vorpelkDialog;
    const lab = document.getElementById('lab');
    if (!dialog || !lab)
        return;
    const root = document.documentElement;
    const $ = (id) => document.getElementById(id);
    const english = new URLSearchParams(location.search).get('lang') === 'en';
    // The two languages side by side: tr(german, english).
    const tr = (de, en) => (english ? en : de);

    if (english) {
        root.lang = 'en';
        const texts = JSON.parse($('lab-english').textContent);
        for (const element of document.querySelectorAll('[data-t]'))
            element.textContent = texts[element.dataset.t];
        for (const element of document.querySelectorAll('[data-t-label]'))
            element.setAttribute('aria-label', texts[element.dataset.tLabel]);
    }

    // The seed's range and the default window, as the command line has them.
    const LAST_SECOND = 4294967295;
    const DAY = 86400;
    const WINDOW_DAYS = 366;
    const MIN_BITS = 20;
    const MAX_BITS = 200;
    const YEAR = 365.25 * DAY;

    // ---- Numbers as text ----------------------------------------------------------------------

    // 31622400 as "31.622.400" (German) or "31,622,400".
    function grouped(value) {
        const digits = Math.round(value).toString();
        let out = '';
        for (let i = 0; i < digits.length; ++i) {
            if (i > 0 && digits[i - 1] !== '-' && (digits.length - i) % 3 === 0)
                out += tr('.', ',');
            out += digits[i];
        }
        return out;
    }

    function fixed(value, digits) {
        const text = value.toFixed(digits);
        return english ? text : text.replace('.', ',');
    }

    // A power with its exponent raised: power(10, 9) is "10⁹".
    const SUPERSCRIPT = '⁰¹²³⁴⁵⁶⁷⁸⁹';
    const power = (base, exponent) => `${base}${[...String(exponent)].map((d) => (d === '-' ? '⁻' : SUPERSCRIPT[d])).join('')}`;

    // Grouped digits up to a billion, a power of ten beyond: "1,1 · 10⁹".
    function amount(value) {
        if (value < 1e9)
            return grouped(value);
        const [mantissa, exponent] = value.toExponential(1).split('e');
        return `${fixed(Number(mantissa), 1)} ${tr('·', '×')} ${power(10, Number(exponent))}`;
    }

    function bytesText(bytes) {
        if (bytes < 1e6)
            return `${fixed(bytes / 1e3, 0)} kB`;
        if (bytes < 1e9)
            return `${fixed(bytes / 1e6, 1)} MB`;
        if (bytes < 1e12)
            return `${fixed(bytes / 1e9, 1)} GB`;
        return `${amount(bytes / 1e9)} GB`;
    }

    // A time span to read, as the command line writes one ("0,25 s", "3 min 20 s", "12 Tage"),
    // and below 10 ms in ms or µs, since the picture's fast methods take that little.
    function duration(seconds) {
        if (!(seconds >= 1e-6))
            return tr('unter 1 µs', 'under 1 µs');
        if (seconds < 1e-3)
            return `${fixed(seconds * 1e6, 0)} µs`;
        if (seconds < 0.01)
            return `${fixed(seconds * 1e3, 1)} ms`;
        if (seconds < 10)
            return `${fixed(seconds, 2)} s`;
        if (seconds < 60)
            return `${fixed(seconds, 0)} s`;
        if (seconds < 3600) {
            const whole = Math.round(seconds);
            return `${Math.floor(whole / 60)} min ${whole % 60} s`;
        }
        if (seconds < 2 * DAY)
            return `${fixed(seconds / 3600, 1)} ${tr('Stunden', 'hours')}`;
        if (seconds < YEAR)
            return `${fixed(seconds / DAY, 0)} ${tr('Tage', 'days')}`;
        const years = seconds / YEAR;
        if (years < 1.5)
            return tr('1 Jahr', '1 year');
        return `${years < 1000 ? fixed(years, 0) : amount(years)} ${tr('Jahre', 'years')}`;
    }

    function isoSecond(second) {
        return new Date(second * 1000).toISOString().replace('.000Z', 'Z');
    }

    function secondText(second) {
        return `${second} (${isoSecond(second)})`;
    }

    const plural = (n, one, many) => `${grouped(n)} ${n === 1 ? one : many}`;

    // ---- BigInt arithmetic, independent of the module ------------------------------------------

    // A number in the radix (2 to 36), as the fields show it; null for a text that is none.
    function big(text, radix) {
        text = String(text).trim().toLowerCase();
        const negative = text.startsWith('-');
        if (negative)
            text = text.slice(1);
        if (text === '')
            return null;
        let x = 0n;
        const r = BigInt(radix);
        for (const c of text) {
            const digit = parseInt(c, 36);
            if (Number.isNaN(digit) || digit >= radix)
                return null;
            x = x * r + BigInt(digit);
        }
        return negative ? -x : x;
    }

    function powmod(base, exponent, modulus) {
        let result = 1n % modulus;
        base %= modulus;
        if (base < 0n)
            base += modulus;
        while (exponent > 0n) {
            if (exponent & 1n)
                result = (result * base) % modulus;
            base = (base * base) % modulus;
            exponent >>= 1n;
        }
        return result;
    }

    const mod = (x, m) => ((x % m) + m) % m;

    function bitLength(x) {
        return x === 0n ? 0 : x.toString(2).length;
    }

    // Miller-Rabin with the first thirteen primes as bases: no composite below 3.3 * 10^24 passes,
    // and a larger one only with a chance below 4^-13.
    function probablePrime(n) {
        if (n < 2n)
            return false;
        const bases = [2n, 3n, 5n, 7n, 11n, 13n, 17n, 19n, 23n, 29n, 31n, 37n, 41n];
        for (const b of bases) {
            if (n === b)
                return true;
            if (n % b === 0n)
                return false;
        }
        let d = n - 1n;
        let s = 0;
        while ((d & 1n) === 0n) {
            d >>= 1n;
            ++s;
        }
        for (const b of bases) {
            let x = powmod(b, d, n);
            if (x === 1n || x === n - 1n)
                continue;
            let witness = true;
            for (let i = 1; i < s && witness; ++i) {
                x = (x * x) % n;
                if (x === n - 1n)
                    witness = false;
            }
            if (witness)
                return false;
        }
        return true;
    }

    // What that test shows of n: below the bound a proof, above it only that a composite would
    // pass with a chance below 4^-13.
    const PROVEN_BELOW = 3317044064679887385961981n;
    function primeWords(n) {
        return n < PROVEN_BELOW ? tr('ist prim', 'is prime') : tr('ist wahrscheinlich prim', 'is probably prime');
    }

    // The Legendre symbol (x/p) of an odd prime p by Euler's criterion: 1, -1 or 0.
    function legendre(x, p) {
        const e = powmod(mod(x, p), (p - 1n) / 2n, p);
        return e === 0n ? 0 : e === 1n ? 1 : -1;
    }

    function bytesOfHex(hex) {
        const bytes = [];
        for (let i = 0; i + 1 < hex.length; i += 2)
            bytes.push(parseInt(hex.slice(i, i + 2), 16));
        return bytes;
    }

    // Block m of the bits first .. last of the text (highest bit of each byte first) against the
    // bytes those bits lie in, from the byte of bit first on: the bits first .. held that the
    // bytes hold (held < last only in the last block, whose bits past the text's last byte no byte
    // holds), those bits, and m's own: its bits first .. held (of its low last - first + 1) and
    // the rest past held, their count and value.
    function blockBits(m, bytes, first, last) {
        const from = Math.floor(first / 8);
        const end = 8 * (from + bytes.length) - 1;
        const held = Math.min(last, end);
        const heldCount = Math.max(0, held - first + 1);
        const restCount = last - first + 1 - heldCount;
        let value = 0n;
        for (const b of bytes)
            value = (value << 8n) | BigInt(b);
        const mask = (n) => (1n << BigInt(n)) - 1n;
        const bits = heldCount ? (value >> BigInt(end - held)) & mask(heldCount) : 0n;
        return { held, heldCount, bits, mHeld: (m >> BigInt(restCount)) & mask(heldCount), restCount,
            rest: m & mask(restCount) };
    }

    // The bits of a number as binary digits, for a few bits past a text's end.
    const binary = (x, count) => x.toString(2).padStart(count, '0');

    // The text of blocks of w bits as the program unpacks them: floor(n w / 8) bytes of their
    // bit stream, where a block of 2^w or more adds its bits above w into the byte that straddles
    // into it (modulo 256), up to the first zero byte.
    function bytesOfBlocks(blocks, w) {
        const mask = (1n << BigInt(w)) - 1n;
        const stream = blocks.map((m) => binary(m & mask, w)).join('');
        const bytes = new Uint8Array(Math.floor(stream.length / 8));
        for (let i = 0; i < bytes.length; ++i)
            bytes[i] = parseInt(stream.slice(8 * i, 8 * i + 8), 2);
        blocks.forEach((m, k) => {
            const boundary = k * w;
            const i = Math.floor(boundary / 8);
            const c = boundary % 8;
            if (k === 0 || m <= mask || c === 0 || i >= bytes.length)
                return;
            const high = Number((m >> BigInt(w)) & ((1n << BigInt(c)) - 1n));
            bytes[i] = (bytes[i] + (high << (8 - c))) & 0xff;
        });
        const zero = bytes.indexOf(0);
        return zero < 0 ? bytes : bytes.subarray(0, zero);
    }

    // The inverse of x modulo the prime p by Euclid's algorithm; null where there is none.
    function invert(x, p) {
        let [a, b, u, v] = [mod(x, p), p, 1n, 0n];
        while (b !== 0n) {
            const q = a / b;
            [a, b, u, v] = [b, a - q * b, v, u - q * v];
        }
        return a === 1n ? mod(u, p) : null;
    }

    // How the dialog reads a number field: its first 200 characters as GMP's mpz_set_str reads
    // them (white space before the sign and between the digits left out); null where they are no
    // number in the radix, which leaves the command's number as it was.
    const FIELD_CHARS = 200;
    const SPACE = /[ \t\n\v\f\r]/g;
    function dialogNumber(text, radix, chars = FIELD_CHARS) {
        const read = [...text].slice(0, chars).join('');
        const m = /^[ \t\n\v\f\r]*(-?)([0-9a-z][0-9a-z \t\n\v\f\r]*)$/i.exec(read);
        const x = m ? big(m[2].replace(SPACE, ''), radix) : null;
        return x === null ? null : m[1] ? -x : x;
    }

    // The numbers of a ciphertext as the program reads it: one per "_", white space left out, an
    // empty or unreadable one 0, what follows the last "_" ignored.
    function ciphertextNumbers(text, radix) {
        const tokens = text.split('_');
        tokens.pop();
        return tokens.map((token) => big(token.replace(SPACE, ''), radix) ?? 0n);
    }

    // Why n is no prime, for a line that says so: a small factor, or the base of Miller-Rabin that
    // shows it.
    function compositeWhy(n) {
        if (n < 2n)
            return tr('kleiner als 2', 'less than 2');
        for (const b of [2n, 3n, 5n, 7n, 11n, 13n, 17n, 19n, 23n, 29n, 31n, 37n, 41n]) {
            if (n !== b && n % b === 0n)
                return tr(`durch ${b} teilbar`, `divisible by ${b}`);
        }
        return tr('Miller-Rabin findet einen Zeugen', 'Miller-Rabin finds a witness');
    }

    // Texts of a field and of a trace compared as the page shows them: each line end one LF.
    const sameText = (x, y) => x.replace(/\r\n?/g, '\n') === y.replace(/\r\n?/g, '\n');

    // The Windows-1252 bytes as text, a dot for each that does not print (as vorpelk-cli shows
    // them).
    const cp1252 = new TextDecoder('windows-1252');
    function printable(bytes) {
        return [...bytes].map((c) => {
            const prints = (c >= 0x20 && c < 0x7f) || c >= 0xa0 ||
                (c >= 0x80 && ![0x81, 0x8d, 0x8f, 0x90, 0x9d].includes(c));
            return prints ? cp1252.decode(new Uint8Array([c])) : '.';
        }).join('');
    }

    const hexLine = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ');

    // ---- The document --------------------------------------------------------------------------

    // Block elements end in a line break, so that a container's text keeps each number apart
    // from the next line's words.
    const BLOCKS = new Set(['p', 'li', 'div', 'summary', 'details', 'ul', 'h4', 'tr', 'th', 'td', 'figcaption']);

    // An element with attributes (null or false leave one out) and children: texts, elements or
    // arrays of them.
    function h(tag, attributes, ...children) {
        const element = document.createElement(tag);
        for (const [name, value] of Object.entries(attributes ?? {})) {
            if (value !== null && value !== false && value !== undefined)
                element.setAttribute(name, value === true ? '' : value);
        }
        const add = (child) => {
            if (Array.isArray(child))
                child.forEach(add);
            else if (child !== null && child !== undefined && child !== false)
                element.append(child instanceof Node ? child : String(child));
        };
        children.forEach(add);
        if (BLOCKS.has(tag))
            element.append('\n');
        return element;
    }

    // A number: its digits together in one element, which the look lets wrap anywhere.
    const num = (text) => h('span', { class: 'num' }, text);

    // What a step's own arithmetic gave, one line a check: ok true or false, or null for what the
    // page cannot check, which the line says instead of "stimmt".
    function checks() {
        const lines = [];
        return {
            add(ok, ...parts) {
                lines.push({ ok, parts });
                return ok;
            },
            get failed() {
                return lines.filter((l) => l.ok === false).length;
            },
            get open() {
                return lines.filter((l) => l.ok === null).length;
            },
            get count() {
                return lines.filter((l) => l.ok !== null).length;
            },
            render() {
                if (!lines.length)
                    return null;
                return h('div', { class: 'check' },
                    h('p', { class: 'check-title' }, tr('Selbst nachgerechnet (JavaScript, BigInt):',
                        'Worked out here (JavaScript, BigInt):')),
                    h('ul', null, lines.map(({ ok, parts }) => h('li', { class: ok ? 'ok' : ok === null ? 'open' : 'bad' },
                        h('span', { class: 'mark', 'aria-hidden': 'true' }, ok ? '✓' : ok === null ? '–' : '✗'), ' ', parts,
                        ' ', h('strong', null, ok ? tr('stimmt', 'agrees') : ok === null ? tr('nicht nachprüfbar', 'cannot be checked')
                            : tr('STIMMT NICHT', 'DOES NOT AGREE'))))));
            },
        };
    }

    // One collapsible step: its summary line, what it shows, and its checks; a step whose check
    // fails opens itself and says so in its summary.
    function step(summary, body, check, tally) {
        const failed = check ? check.failed : 0;
        if (check) {
            tally.checks += check.count;
            tally.failed += failed;
            tally.open = (tally.open ?? 0) + check.open;
        }
        const mark = !check || !check.count ? null : failed
            ? h('span', { class: 'mark bad' }, '✗ ', tr('stimmt nicht', 'does not agree'))
            : h('span', { class: 'mark ok' }, h('span', { 'aria-hidden': 'true' }, '✓'),
                h('span', { class: 'sr' }, tr(' nachgerechnet', ' worked out')));
        return h('details', { class: failed ? 'step bad' : 'step', open: failed > 0 },
            h('summary', null, summary, ' ', mark), h('div', { class: 'step-body' }, body, check?.render()));
    }

    // A line "name = number  note".
    const line = (name, value, note) => h('p', { class: 'line' }, name, ' = ', num(value), note ? ['  ', note] : null);

    // ---- The traces ----------------------------------------------------------------------------

    // The top of a trace: whether it agrees with the dialog's fields, and how many of its steps'
    // checks agree, loudly where one does not. differ names what the fields' step found to differ
    // from the numbers the command used; compared names what that step compared; alarms are
    // further findings to say loudly.
    function verdict(envelope, tally, what, { differ = [], composite = null, compared = null, alarms = [] } = {}) {
        const out = [];
        if (envelope.matches === false) {
            out.push(h('p', { class: 'alarm', role: 'alert' }, tr(
                `Achtung: ${what} weicht von den Feldern des Dialogs ab. Das ist ein Fehler des Programms oder ein Feld, das seit dem Befehl geändert wurde.`,
                `Attention: ${what} differs from the dialog's fields. That is a fault of the program, or a field changed since the command.`)));
        }
        if (differ.length) {
            out.push(h('p', { class: 'alarm', role: 'alert' }, tr(
                `Achtung: Der Befehl rechnete nicht mit dem, was jetzt in den Feldern steht: ${differ.join('; ')}. Der Schritt „Die Zahlen des Befehls und die Felder“ ist aufgeklappt.`,
                `Attention: the command did not compute with what the fields hold now: ${differ.join('; ')}. The step "The command's numbers and the fields" is open.`)));
        }
        if (composite) {
            out.push(h('p', { class: 'alarm', role: 'alert' }, tr(
                `Achtung: p ist keine Primzahl (${composite}). Mit einem solchen p ist das Verfahren keines modulo einer Primzahl, und der Dialog macht nie ein solches p.`,
                `Attention: p is not a prime (${composite}). With such a p the scheme is not one modulo a prime, and the dialog never makes such a p.`)));
        }
        for (const text of alarms)
            out.push(h('p', { class: 'alarm', role: 'alert' }, text));
        if (tally.failed) {
            out.push(h('p', { class: 'alarm', role: 'alert' }, tr(
                `Achtung: ${tally.failed} von ${tally.checks} Nachrechnungen stimmen nicht. Die betroffenen Schritte sind aufgeklappt.`,
                `Attention: ${tally.failed} of ${tally.checks} checks do not agree. Their steps are open.`)));
        }
        if (envelope.matches !== false && !tally.failed && !differ.length && !composite && !alarms.length) {
            const open = tally.open ? tr(`; ${tally.open === 1 ? 'eine Angabe ließ' : `${tally.open} Angaben ließen`} sich nicht nachprüfen, ihre Schritte sagen es`,
                `; ${tally.open === 1 ? 'one statement' : `${tally.open} statements`} could not be checked, as their steps say`) : '';
            out.push(h('p', { class: 'agree' }, h('span', { 'aria-hidden': 'true' }, '✓ '), compared ? tr(
                `${what} und ${compared} stimmen mit den Feldern des Dialogs überein, wie der Dialog sie jetzt liest, p ist prim, und alle ${tally.checks} Nachrechnungen stimmen${open}.`,
                `${what} and ${compared} agree with the dialog's fields as the dialog reads them now, p is prime, and all ${tally.checks} checks agree${open}.`) : tr(
                `${what} stimmt mit den Feldern des Dialogs überein, und alle ${tally.checks} Nachrechnungen stimmen${open}.`,
                `${what} agrees with the dialog's fields, and all ${tally.checks} checks agree${open}.`)));
        }
        return out;
    }

    // The step that holds the numbers the command used against the dialog's fields as the dialog
    // reads them now, p's primality and, for each further text, whether it is the field's; returns
    // the step, what differs and why p is no prime (null where it is one), for the verdict.
    function fieldsStep(numbers, texts, p, radix, tally, extra) {
        const c = checks();
        const differ = [];
        for (const { name, id, used } of numbers) {
            const text = $(id).value;
            const read = dialogNumber(text, radix);
            const length = [...text].length;
            const whole = length > FIELD_CHARS ? dialogNumber(text, radix, Infinity) : read;
            const ok = read !== null && read === used && whole === read;
            const shown = length > 24 ? `${[...text].slice(0, 24).join('')}…` : text;
            let why = null;
            if (read === null) {
                why = tr(`das Feld „${shown}“ ist ${length > FIELD_CHARS ? `in seinen ersten ${FIELD_CHARS} Zeichen ` : ''}keine Zahl zur Basis ${radix}, also rechnete der Befehl mit dem ${name}, das der Dialog schon hatte`,
                    `the field “${shown}” is no number in radix ${radix}${length > FIELD_CHARS ? ` in its first ${FIELD_CHARS} characters` : ''}, so the command computed with the ${name} the dialog already held`);
            } else if (whole !== read) {
                why = tr(`das Feld hat ${grouped(length)} Zeichen, und der Dialog liest nur die ersten ${FIELD_CHARS}`,
                    `the field has ${grouped(length)} characters, and the dialog reads only the first ${FIELD_CHARS}`);
            } else if (read !== used) {
                why = tr('das Feld wurde seit dem Befehl geändert', 'the field changed since the command');
            }
            if (!ok)
                differ.push(`${name} (${why})`);
            c.add(ok, tr(`${name} des Befehls = `, `the command's ${name} = `), num(used.toString(radix)),
                tr(` = Feld ${name}`, ` = field ${name}`), ok ? '' : `: ${why}`);
        }
        const prime = p > 0n && probablePrime(p);
        c.add(prime, `p ${prime ? primeWords(p) : tr('ist prim', 'is prime')} ${tr('(Miller-Rabin, 13 Basen)', '(Miller-Rabin, 13 bases)')}`,
            prime ? '' : tr(`: p ist ${compositeWhy(p)}`, `: p is ${compositeWhy(p)}`));
        for (const { name, id, used } of texts) {
            const ok = sameText(used, $(id).value);
            if (!ok)
                differ.push(tr(`${name} (das Feld wurde seit dem Befehl geändert)`, `${name} (the field changed since the command)`));
            c.add(ok, tr(`${name} des Befehls = Feld ${name}`, `the command's ${name} = field ${name}`));
        }
        extra?.(c);
        const body = h('p', null, tr(
            `Der Dialog liest jedes Zahlenfeld in seinen ersten ${FIELD_CHARS} Zeichen; ein Feld, das dann keine Zahl ist, lässt die Zahl des vorigen Befehls stehen. Hier jede Zahl, mit der der Befehl rechnete, gegen das Feld, wie es jetzt steht.`,
            `The dialog reads each number field in its first ${FIELD_CHARS} characters; a field that is then no number leaves the previous command's number in place. Here each number the command computed with, against the field as it stands now.`));
        return { step: step(tr('Die Zahlen des Befehls und die Felder', 'The command\'s numbers and the fields'), body, c, tally), differ,
            composite: prime ? null : compositeWhy(p) };
    }

    const wordsText = (words) => tr(`${words} ${words === 1 ? 'Wort' : 'Wörtern'} (${32 * words} Bit)`,
        `${words} ${words === 1 ? 'word' : 'words'} (${32 * words} bits)`);

    function keygenTrace({ trace: t, ...envelope }) {
        const r = t.radix;
        const p = big(t.p, r);
        const q = big(t.q, r);
        const tally = { checks: 0, failed: 0 };
        const parts = [];
        const starts = [];
        let seeds = 0;
        let search = 0;
        let candidate = 0;
        let draw = 0;
        let accepted = null;
        const repeat = (s, name, c) => {
            if (!s.repeats_search)
                return null;
            const start = starts[s.repeats_search - 1];
            c.add(start !== undefined && big(s.candidate ?? s.draw, r) === start,
                tr(`der Start von Suche ${s.repeats_search} ist `, `search ${s.repeats_search}'s start is `),
                num(start === undefined ? '?' : start.toString(r)));
            if (s.below_p !== null)
                c.add(p - big(s.candidate ?? s.draw, r) === big(s.below_p, r), `p − ${name} = `, num((p - big(s.candidate ?? s.draw, r)).toString(r)));
            return h('p', { class: 'aside' }, tr(
                [`(der Start von Suche ${s.repeats_search} noch einmal: nach dem zweiten Setzen mit derselben Sekunde wiederholt der Strom seine ersten Wörter`,
                    s.below_p === null ? '' : [`; p − ${name} = `, num(s.below_p)], ')'],
                [`(the start of search ${s.repeats_search} again: after the second seeding with the same second the stream repeats its first words`,
                    s.below_p === null ? '' : [`; p - ${name} = `, num(s.below_p)], ')']));
        };
        parts.push(h('p', { class: 'head' }, tr(`Schlüsselpaar mit ${t.bits} Bit, Zahlen zur Basis ${r}`,
            `Key pair of ${t.bits} bits, numbers in radix ${r}`)));
        for (const s of t.steps) {
            if (s.step === 'seed') {
                // Nothing to work out: the step only reads the clock.
                parts.push(step(tr([`Die Zufallsquelle wird ${seeds ? 'erneut ' : ''}mit der Sekunde `, num(s.second), ` (${isoSecond(s.second)}) gesetzt.`],
                    [`The random source is seeded ${seeds ? 'again ' : ''}with the clock second `, num(s.second), ` (${isoSecond(s.second)}).`]),
                h('p', null, tr('Jede Zufallszahl bis zum nächsten Setzen kommt aus dieser Sekunde: wer sie kennt, zieht dieselben Zahlen.',
                    'Every random number until the next seeding comes from this second: whoever knows it draws the same numbers.')), null, tally));
                ++seeds;
            } else if (s.step === 'prime_search') {
                if (search++ === 0) {
                    parts.push(h('p', { class: 'intro' }, tr(
                        `Sichere Primzahl p: Jede Suche zieht eine Zufallszahl aus ${wordsText(s.words)} und behält ihre unteren ${t.bits} Bit als Start. Sie prüft die ungeraden Zahlen über dem Start: zuerst Start + 1, wenn der Start gerade ist, Start + 2, wenn er ungerade ist (ein ungerader Start wird selbst nicht geprüft), dann jede zweite Zahl, bis n und (n − 1)/2 beide prim sind. Eine sichere Primzahl anderer Länge wird verworfen, und der nächste Start wird gezogen.`,
                        `Safe prime p: each search draws a random number of ${wordsText(s.words)} and keeps its low ${t.bits} bits as its start. It tests the odd numbers above the start: start + 1 first when the start is even, start + 2 when it is odd (an odd start is not tested itself), then every second number, until a candidate n has n and (n - 1) / 2 both prime. A safe prime of another length is thrown away and the next start is drawn.`)));
                }
                const start = big(s.start, r);
                const tried = big(s.first_tested, r);
                const prime = big(s.prime, r);
                starts.push(start);
                const kept = s.result === 'kept';
                const outcome = kept ? tr(`${t.bits} Bit: behalten`, `${t.bits} bits: kept`)
                    : s.result === 'too_short' ? tr(`kürzer als ${t.bits} Bit: verworfen`, `shorter than ${t.bits} bits: thrown away`)
                        : tr(`länger als ${t.bits} Bit: verworfen`, `longer than ${t.bits} bits: thrown away`);
                const c = checks();
                c.add(tried === start + ((start & 1n) ? 2n : 1n), tr(`erster Kandidat = Start + ${(start & 1n) ? 2 : 1} = `, `first tried = start + ${(start & 1n) ? 2 : 1} = `),
                    num((start + ((start & 1n) ? 2n : 1n)).toString(r)));
                c.add((prime - tried) % 2n === 0n && (prime - tried) / 2n + 1n === BigInt(s.candidates),
                    tr('(sichere Primzahl − erster Kandidat)/2 + 1 = ', '(safe prime - first tried) / 2 + 1 = '), num(((prime - tried) / 2n + 1n).toString()),
                    tr(' Kandidaten', ' candidates'));
                c.add(probablePrime(prime), `${s.prime} ${primeWords(prime)} ${tr('(Miller-Rabin, 13 Basen)', '(Miller-Rabin, 13 bases)')}`);
                c.add(probablePrime((prime - 1n) / 2n), tr('(n − 1)/2 = ', '(n - 1) / 2 = '), num(((prime - 1n) / 2n).toString(r)),
                    ` ${primeWords((prime - 1n) / 2n)}`);
                const length = bitLength(prime);
                c.add((length === t.bits) === kept && (kept || (s.result === 'too_short') === (length < t.bits)),
                    tr(`sie hat ${length} Bit: ${kept ? 'behalten' : 'verworfen'}`, `it has ${length} bits: ${kept ? 'kept' : 'thrown away'}`));
                if (kept) {
                    c.add(prime === p && q === (p - 1n) / 2n, tr('p = die behaltene sichere Primzahl, q = (p − 1)/2', 'p = the safe prime kept, q = (p - 1) / 2'));
                }
                parts.push(step(tr([`Suche ${search}: Start `, num(s.start), `, ${plural(s.candidates, 'Kandidat', 'Kandidaten')}, sichere Primzahl `, num(s.prime), `: ${outcome}`],
                    [`Search ${search}: start `, num(s.start), `, ${plural(s.candidates, 'candidate', 'candidates')}, safe prime `, num(s.prime), `: ${outcome}`]), [
                    line(tr('Start', 'start'), s.start),
                    line(tr('erster Kandidat', 'first tried'), s.first_tested, tr(`dann jede zweite Zahl: ${plural(s.candidates, 'Kandidat', 'Kandidaten')}`,
                        `then every second: ${plural(s.candidates, 'candidate', 'candidates')}`)),
                    line(tr('sichere Primzahl', 'safe prime'), s.prime, outcome),
                ], c, tally));
                if (kept)
                    parts.push(h('div', { class: 'result' }, line('p', t.p), line('q = (p − 1)/2', t.q)));
            } else if (s.step === 'generator') {
                if (candidate++ === 0) {
                    parts.push(h('p', { class: 'intro' }, tr(
                        `Erzeuger alpha: Jeder Kandidat ist eine Zufallszahl aus ${wordsText(s.words)}, auf ihre unteren ${t.bits} Bit gekürzt. Seine Potenzen durchlaufen jede Zahl von 1 bis p − 1 genau dann, wenn alpha^2 und alpha^q beide nicht 1 sind (mod p); jeder andere Kandidat wird abgelehnt, ebenso 0, p und Kandidaten über p.`,
                        `Generator alpha: each candidate is a random number of ${wordsText(s.words)} cut to its low ${t.bits} bits. Its powers run through every number from 1 to p - 1 exactly when alpha^2 and alpha^q are both other than 1 (mod p); any other candidate is refused, and so are 0, p and candidates above p.`)));
                }
                const x = big(s.candidate, r);
                const c = checks();
                let outcome;
                if (s.result === 'above_p') {
                    outcome = tr('über p: abgelehnt', 'above p: refused');
                    c.add(x > p, tr('der Kandidat ist größer als p', 'the candidate is larger than p'));
                } else if (s.result === 'zero_or_p') {
                    outcome = tr('0 oder p: abgelehnt', '0 or p: refused');
                    c.add(x === 0n || x === p, tr('der Kandidat ist 0 oder p', 'the candidate is 0 or p'));
                } else {
                    const square = powmod(x, 2n, p);
                    c.add(square === big(s.square, r), 'alpha^2 mod p = ', num(square.toString(r)));
                    let half = null;
                    if (s.half_power !== null) {
                        half = powmod(x, q, p);
                        c.add(half === big(s.half_power, r), 'alpha^q mod p = ', num(half.toString(r)),
                            half === p - 1n ? ' = p − 1 = −1' : '');
                    }
                    outcome = s.result === 'accepted' ? tr('angenommen', 'accepted')
                        : s.result === 'square_is_one' ? tr('abgelehnt (alpha^2 = 1)', 'refused (alpha^2 = 1)')
                            : tr('abgelehnt (alpha^q = 1)', 'refused (alpha^q = 1)');
                    const expected = square === 1n ? 'square_is_one' : half === 1n ? 'half_power_is_one' : 'accepted';
                    c.add(expected === s.result, tr(`also ${outcome}`, `so ${outcome}`));
                    if (s.result === 'accepted')
                        accepted = x;
                }
                // alpha^q is 1 or p - 1, that is -1: said so beside the number.
                const powers = () => (s.square === null ? null : ['alpha^2 = ', num(s.square),
                    s.half_power === null ? '' : [', alpha^q = ', num(s.half_power), s.half_power !== '1' ? ' = p − 1 = −1' : '']]);
                const note = repeat(s, 'alpha', c);
                parts.push(step([tr(`Kandidat ${candidate}: `, `Candidate ${candidate}: `), num(s.candidate), s.square === null ? '' : [', ', powers()], `: ${outcome}`],
                    [line(s.result === 'accepted' ? 'alpha' : tr('Kandidat', 'candidate'), s.candidate), s.square === null ? null : h('p', { class: 'line' }, powers()), h('p', null, outcome), note], c, tally));
            } else if (s.step === 'exponent') {
                if (draw++ === 0) {
                    parts.push(h('p', { class: 'intro' }, tr(
                        `Privater Exponent a: Jede Ziehung ist eine Zufallszahl aus ${wordsText(s.words)}, auf ihre unteren ${t.bits} Bit gekürzt, neu gezogen, solange sie über p − 2 liegt; jede Ziehung von 0 bis p − 2 wird behalten (a = 0 ergäbe beta = 1, a = 1 beta = alpha: das Programm erlaubt beides).`,
                        `Private exponent a: each draw is a random number of ${wordsText(s.words)} cut to its low ${t.bits} bits, drawn again while it is above p - 2; every draw from 0 to p - 2 is kept (a = 0 would make beta = 1, a = 1 beta = alpha: the program allows both).`)));
                }
                const x = big(s.draw, r);
                const ok = s.result === 'accepted';
                const outcome = ok ? tr('angenommen', 'accepted') : tr('über p − 2: verworfen', 'above p - 2: refused');
                const c = checks();
                c.add((x <= p - 2n) === ok, ok ? tr('höchstens p − 2 = ', 'at most p - 2 = ') : tr('größer als p − 2 = ', 'larger than p - 2 = '), num((p - 2n).toString(r)));
                if (ok)
                    c.add(x === big(t.a, r), tr('das ist a', 'that is a'));
                const note = repeat(s, 'a', c);
                parts.push(step([tr(`Ziehung ${draw}: `, `Draw ${draw}: `), num(s.draw), `: ${outcome}`], [line(ok ? 'a' : tr('Ziehung', 'draw'), s.draw), h('p', null, outcome), note], c, tally));
            } else if (s.step === 'beta') {
                const c = checks();
                const beta = powmod(accepted ?? big(t.alpha, r), big(t.a, r), p);
                c.add(beta === big(s.beta, r), 'alpha^a mod p = ', num(beta.toString(r)));
                parts.push(step(['beta = alpha^a mod p = ', num(s.beta)], h('p', null, tr(
                    'beta ist der öffentliche Teil des Schlüssels: aus alpha und a leicht zu rechnen, aus alpha und beta zurück nur mit einem diskreten Logarithmus.',
                    'beta is the public part of the key: easy to compute from alpha and a, and back from alpha and beta only by a discrete logarithm.')), c, tally));
            }
        }
        parts.push(h('p', null, tr('Der Schlüssel, wie keygen ihn ausgibt:', 'The key, as keygen prints it:')),
            h('pre', { class: 'key' }, `p     = `, num(t.p), `\nalpha = `, num(t.alpha), `\nbeta  = `, num(t.beta), `\na     = `, num(t.a)));
        return [verdict(envelope, tally, tr('Das Schlüsselpaar', 'The key pair')), parts];
    }

    function bytesBlock(bytes) {
        if (!bytes.length)
            return h('p', null, tr('nur die Nullbits, die den letzten Block füllen', 'only the zero bits that fill the last block'));
        return h('p', { class: 'line' }, tr('Bytes ', 'bytes '), h('span', { class: 'bytes' }, hexLine(bytes)), ' „',
            h('span', { class: 'text' }, printable(bytes)), '“');
    }

    function encryptTrace({ trace: t, ...envelope }) {
        const r = t.radix;
        const p = big(t.p, r);
        const alpha = big(t.alpha, r);
        const beta = big(t.beta, r);
        const tally = { checks: 0, failed: 0 };
        const parts = [h('p', { class: 'head' }, tr(`Verschlüsselung mit p von ${t.bits} Bit, Zahlen zur Basis ${r}`,
            `Encryption with p of ${t.bits} bits, numbers in radix ${r}`)),
        h('p', null, tr('Der öffentliche Schlüssel:', 'The public key:')),
        h('div', { class: 'result' }, line('p', t.p), line('alpha', t.alpha), line('beta', t.beta))];
        const fields = fieldsStep([{ name: 'p', id: 'p', used: p }, { name: 'alpha', id: 'alpha', used: alpha }, { name: 'beta', id: 'beta', used: beta }],
            [{ name: tr('Klartext', 'plaintext'), id: 'plaintext', used: envelope.text }, { name: tr('Geheimtext', 'ciphertext'), id: 'ciphertext', used: t.ciphertext }],
            p < 0n ? -p : p, r, tally);
        parts.push(fields.step);
        const judged = () => verdict(envelope, tally, tr('Der Geheimtext', 'The ciphertext'),
            { ...fields, compared: tr('p, alpha, beta und der Klartext', 'p, alpha, beta and the plaintext') });
        if (t.width === 0) {
            parts.push(h('p', null, tr('p hat 1 Bit: Ein Block hielte kein Bit des Textes, also entsteht kein Block, und der Geheimtext ist leer.',
                'p has 1 bit: a block would hold no bit of the text, so no block is formed and the ciphertext is empty.')));
            return [judged(), parts];
        }
        // The field's bytes: one a character in Windows-1252, two for each line end (CR LF).
        const textBytes = [...envelope.text].length + (envelope.text.match(/\n/g) ?? []).length;
        const count = envelope.count ?? t.blocks.length;
        parts.push(h('p', { class: 'intro' }, tr(
            `Der Text hat ${plural(textBytes, 'Byte', 'Bytes')}, ${grouped(8 * textBytes)} Bit (Windows-1252, Zeilenenden CR LF), gelesen als ein Strom von Bits, jedes Byte mit seinem höchsten Bit zuerst. Jeder Block m hält w = ${t.width} davon, ein Bit weniger als p hat, damit m < p ist; der letzte Block wird mit Nullbits aufgefüllt: ${plural(count, 'Block', 'Blöcke')}.`,
            `The text has ${plural(textBytes, 'byte', 'bytes')}, ${grouped(8 * textBytes)} bits (Windows-1252, line ends CR LF), read as one stream of bits, each byte's highest bit first. Every block m holds w = ${t.width} of them, one bit fewer than p has, so that m < p; the last block is filled up with zero bits: ${plural(count, 'block', 'blocks')}.`)),
        h('p', { class: 'intro' }, tr(
            [`Die Zufallsquelle wird mit der Sekunde `, num(t.second), ` (${isoSecond(t.second)}) gesetzt. Jeder Block bekommt einen frischen Zufallsexponenten k von 0 bis p − 2 (eine Ziehung über p − 2 wird wiederholt; k = 0 ergäbe c1 = 1 und c2 = m, den Block im Klartext, was das Programm erlaubt) und wird zum Paar c1 = alpha^k mod p, c2 = m · beta^k mod p.`],
            [`The random source is seeded with the clock second `, num(t.second), ` (${isoSecond(t.second)}). Each block gets a fresh random exponent k from 0 to p - 2 (a draw above p - 2 is drawn again; k = 0 would give c1 = 1 and c2 = m, the block in the clear, which the program allows) and becomes the pair c1 = alpha^k mod p, c2 = m * beta^k mod p.`])));
        for (const b of t.blocks) {
            const bytes = bytesOfHex(b.bytes_hex);
            const [m, k, c1, betaK, c2] = [b.m, b.k, b.c1, b.beta_k, b.c2].map((x) => big(x, r));
            const c = checks();
            // Past the text's last byte the block holds the zero bits that fill it.
            const fromBytes = blockBits(m, bytes, b.first_bit, b.last_bit);
            const filling = fromBytes.restCount ? tr(`, gefolgt von ${plural(fromBytes.restCount, 'Nullbit', 'Nullbits')} der Auffüllung`,
                `, followed by ${plural(fromBytes.restCount, 'zero bit', 'zero bits')} of filling`) : '';
            const fromText = fromBytes.bits << BigInt(fromBytes.restCount);
            c.add(fromText === m, fromBytes.heldCount
                ? tr(`m = die Bits ${b.first_bit}–${fromBytes.held} der Bytes${filling} = `, `m = bits ${b.first_bit}-${fromBytes.held} of the bytes${filling} = `)
                : tr(`m = ${fromBytes.restCount} Nullbits der Auffüllung = `, `m = ${fromBytes.restCount} zero bits of filling = `),
            num(fromText.toString(r)));
            c.add(k >= 0n && k <= p - 2n, tr('0 ≤ k ≤ p − 2', '0 <= k <= p - 2'));
            const c1Again = powmod(alpha, k, p);
            c.add(c1Again === c1, 'alpha^k mod p = ', num(c1Again.toString(r)));
            const betaKAgain = powmod(beta, k, p);
            c.add(betaKAgain === betaK, 'beta^k mod p = ', num(betaKAgain.toString(r)));
            const c2Again = (m * betaKAgain) % p;
            c.add(c2Again === c2, tr('m · beta^k mod p = ', 'm * beta^k mod p = '), num(c2Again.toString(r)));
            const notes = [];
            if (b.k === t.alpha) {
                notes.push(h('p', { class: 'aside' }, tr(
                    'k ist gleich alpha des Schlüssels: Der Text wurde in der Sekunde verschlüsselt, die den Schlüssel machte, also kann jeder k vom öffentlichen Schlüssel ablesen und diesen Block entschlüsseln.',
                    'k equals the key\'s alpha: the text was encrypted in the second that made the key, so anyone can read k off the public key and decrypt this block.')));
            }
            if (b.c1 === t.beta) {
                notes.push(h('p', { class: 'aside' }, tr(
                    'c1 ist gleich beta, also ist k der private Exponent a selbst: Die eigenen Ziehungen des Schlüssels wurden noch einmal verwendet.',
                    'c1 equals beta, so k is the private exponent a itself: the key\'s own draws were used again.')));
            }
            const bits = `${b.first_bit}–${b.last_bit}`;
            parts.push(step([tr(`Block ${b.index + 1} (Bits ${bits})`, `Block ${b.index + 1} (bits ${bits})`),
                bytes.length ? [' „', printable(bytes), '“'] : '', ': c1 = ', num(b.c1), ', c2 = ', num(b.c2)], [
                bytesBlock(bytes),
                line('m', b.m),
                line('k', b.k, b.draws > 1 ? tr(`(Ziehung ${b.draws}; die davor lagen über p − 2)`, `(draw ${b.draws}; the ones before were above p - 2)`) : ''),
                line('c1', b.c1, 'alpha^k mod p'),
                line('beta^k', b.beta_k, 'beta^k mod p'),
                line('c2', b.c2, tr('m · beta^k mod p', 'm * beta^k mod p')),
                notes,
            ], c, tally));
        }
        if (count > t.blocks.length) {
            parts.push(h('p', { class: 'more' }, tr(
                `… und ${plural(count - t.blocks.length, 'weiterer Block', 'weitere Blöcke')}, ebenso gebildet (zusammen ${grouped(count)}); der ganze Geheimtext steht im Feld Geheimtext.`,
                `… and ${plural(count - t.blocks.length, 'more block', 'more blocks')}, formed alike (${grouped(count)} in all); the whole ciphertext is in the ciphertext field.`)));
        } else {
            parts.push(h('p', null, tr('Der Geheimtext: c1 und c2 jedes Blocks der Reihe nach, jeweils gefolgt von „_“:',
                'The ciphertext: c1 and c2 of every block in turn, each followed by "_":')), h('p', { class: 'line' }, num(t.ciphertext)));
        }
        return [judged(), parts];
    }

    function decryptTrace({ trace: t, ...envelope }) {
        const r = t.radix;
        const p = big(t.p, r);
        const a = big(envelope.a, r);
        const tally = { checks: 0, failed: 0 };
        const pairs = Math.floor(t.numbers / 2);
        const count = envelope.count ?? t.pairs.length;
        const parts = [h('p', { class: 'head' }, tr(`Entschlüsselung mit p von ${t.bits} Bit und dem privaten Exponenten a, Zahlen zur Basis ${r}`,
            `Decryption with p of ${t.bits} bits and the private exponent a, numbers in radix ${r}`)),
        h('p', { class: 'intro' }, tr(
            `Der Geheimtext enthält ${plural(t.numbers, 'Zahl', 'Zahlen')}: ${plural(pairs, 'Paar', 'Paare')} (c1, c2)${t.numbers % 2 ? '; die letzte Zahl gehört zu keinem Paar' : ''}. Jedes Paar gibt seinen Block m = c2 · (c1^a)^−1 mod p zurück, w = ${t.width} Bit des Textes.`,
            `The ciphertext holds ${plural(t.numbers, 'number', 'numbers')}: ${plural(pairs, 'pair', 'pairs')} (c1, c2)${t.numbers % 2 ? '; the last number belongs to no pair' : ''}. Each pair gives back its block m = c2 * (c1^a)^-1 mod p, w = ${t.width} bits of the text.`)),
        h('p', null, tr('Der Schlüssel: p und der private Exponent a (alpha und beta braucht die Entschlüsselung nicht).',
            'The key: p and the private exponent a (decryption needs neither alpha nor beta).')),
        h('div', { class: 'result' }, line('p', t.p), line('a', envelope.a),
            h('p', { class: 'line aside' }, 'alpha = ', num(t.alpha), ', beta = ', num(t.beta)))];
        // decrypt computes with |a|.
        const exponent = a < 0n ? -a : a;
        const modulus = p < 0n ? -p : p;
        const alarms = [];
        const fields = fieldsStep([{ name: 'p', id: 'p', used: p }, { name: 'a', id: 'a', used: a }],
            [{ name: tr('Geheimtext', 'ciphertext'), id: 'ciphertext', used: envelope.ciphertext },
                { name: tr('Klartext', 'plaintext'), id: 'plaintext', used: t.text }], modulus, r, tally, (c) => {
                // Decryption needs no alpha nor beta, but an a that is not beta's logarithm belongs to
                // another key than the dialog's.
                const alpha = dialogNumber($('alpha').value, r);
                const beta = dialogNumber($('beta').value, r);
                if (alpha === null || beta === null) {
                    c.add(null, tr('alpha^a mod p = beta, also a der Exponent des öffentlichen Schlüssels der Felder: alpha oder beta ist keine Zahl',
                        'alpha^a mod p = beta, so that a is the exponent of the fields\' public key: alpha or beta is no number'));
                } else {
                    const power = powmod(alpha, exponent, modulus);
                    if (power !== mod(beta, modulus)) {
                        alarms.push(tr('Achtung: alpha^a mod p ist nicht beta: Das a des Dialogs gehört nicht zum öffentlichen Schlüssel seiner Felder.',
                            'Attention: alpha^a mod p is not beta: the dialog\'s a does not belong to the public key of its fields.'));
                    }
                    c.add(power === mod(beta, modulus), tr('alpha^a mod p = ', 'alpha^a mod p = '), num(power.toString(r)),
                        tr(' = beta der Felder: a ist der private Exponent ihres öffentlichen Schlüssels', ' = the fields\' beta: a is the private exponent of their public key'));
                }
            });
        parts.push(fields.step);
        if (a < 0n) {
            parts.push(h('p', { class: 'aside' }, tr('a ist negativ: Die Entschlüsselung rechnet mit |a|.',
                'a is negative: decryption computes with |a|.')));
        }
        // The plaintext field ends at the first zero byte: blocks past it do not show there.
        const plainBytes = t.bytes_hex.length / 2;
        const allBytes = Math.floor((pairs * t.width) / 8);
        const wide = 1n << BigInt(t.width);
        t.pairs.forEach((pair, i) => {
            const bytes = bytesOfHex(pair.bytes_hex);
            const [c1, c2, power, inverse, m] = [pair.c1, pair.c2, pair.power, pair.inverse, pair.m].map((x) => big(x, r));
            const c = checks();
            const powerAgain = powmod(c1, exponent, modulus);
            c.add(powerAgain === power, 'c1^a mod p = ', num(powerAgain.toString(r)));
            if (pair.invertible) {
                c.add((power * inverse) % modulus === 1n, tr('c1^a · Inverses mod p = 1', 'c1^a * inverse mod p = 1'));
                const mAgain = mod(c2 * inverse, modulus);
                c.add(mAgain === m, tr('c2 · Inverses mod p = ', 'c2 * inverse mod p = '), num(mAgain.toString(r)));
            } else {
                c.add(power % modulus === 0n && m === 0n, tr('c1^a teilt sich einen Faktor mit p, also m = 0', 'c1^a shares a factor with p, so m = 0'));
            }
            // The bytes hold m's low w bits, but for the last byte, into which a next block of 2^w or
            // more adds its bits above w (as the program's unpacking does).
            const inBytes = blockBits(m, bytes, pair.first_bit, pair.last_bit);
            const nextText = i + 1 < t.pairs.length ? t.pairs[i + 1].m : envelope.next_m;
            const next = nextText === null || nextText === undefined ? null : big(nextText, r);
            let expected = inBytes.mHeld;
            const straddle = (pair.last_bit + 1) % 8;
            const added = next !== null && next >= wide && straddle !== 0 && inBytes.restCount === 0;
            if (added) {
                const low = (1n << BigInt(straddle)) - 1n;
                expected = (expected & ~low) | ((expected + (next >> BigInt(t.width))) & low);
            }
            if (inBytes.heldCount) {
                c.add(inBytes.bits === expected, tr(`die Bits ${pair.first_bit}–${inBytes.held} der Bytes = `,
                    `bits ${pair.first_bit}-${inBytes.held} of the bytes = `), num(inBytes.bits.toString(r)),
                tr(` = die Bits ${pair.first_bit}–${inBytes.held} von m`, ` = bits ${pair.first_bit}-${inBytes.held} of m`),
                added ? tr(` (in ihren letzten ${straddle} Bits plus die Bits über w des nächsten Blocks, der 2^w übersteigt)`,
                    ` (in their last ${straddle} bits plus the bits above w of the next block, which exceeds 2^w)`) : '');
            }
            const notes = [];
            if (inBytes.restCount) {
                // Past the text's last whole byte: what the text never holds, and an encryption fills with zeros.
                const range = `${inBytes.held + 1}–${pair.last_bit}`;
                c.add(inBytes.rest === 0n, tr(`die Bits ${range} von m = ${binary(inBytes.rest, inBytes.restCount)}, hinter dem letzten ganzen Byte, sind die Nullbits, mit denen eine Verschlüsselung den letzten Block füllt`,
                    `bits ${range.replace('–', '-')} of m = ${binary(inBytes.rest, inBytes.restCount)}, past the last whole byte, are the zero bits an encryption fills the last block with`));
                notes.push(h('p', { class: 'aside' }, tr(
                    `Die Bits ${range} von m liegen hinter dem letzten ganzen Byte: Der Text nimmt sie nicht auf, also lassen sie sich an ihm nicht prüfen. Eine Verschlüsselung eines Texts füllt sie mit Nullbits; ${inBytes.rest === 0n ? 'das sind sie hier.' : 'hier sind sie es nicht, also ist der Geheimtext keine Verschlüsselung eines Texts mit p und diesem a: a oder der Geheimtext gehört zu einem anderen Schlüssel.'}`,
                    `Bits ${range.replace('–', '-')} of m lie past the last whole byte: the text does not take them, so they cannot be checked against it. An encryption of a text fills them with zero bits; ${inBytes.rest === 0n ? 'so they are here.' : 'here they are not, so the ciphertext is no encryption of a text with p and this a: a or the ciphertext belongs to another key.'}`)));
            }
            c.add(m < wide, tr(`m < 2^${t.width}, wie jeder Block eines Texts`, `m < 2^${t.width}, as every block of a text`));
            if (m >= wide) {
                // The program's unpacking adds them into the byte this block shares with the one before.
                const shared = pair.index > 0 && pair.first_bit % 8 !== 0 ? Math.floor(pair.first_bit / 8) + 1 : null;
                notes.push(h('p', { class: 'aside' }, tr(
                    `m hat mehr als w = ${t.width} Bit, was kein Block eines Texts hat: Seine Bits über w gelangen nicht in seine Bits ${pair.first_bit}–${pair.last_bit}; ${shared ? `das Entpacken des Programms addiert sie zu Byte ${shared}, das der Block mit dem davor teilt` : 'sie gelangen in kein Byte'}. Ein falsches a oder ein beschädigter Geheimtext ergibt das.`,
                    `m has more than w = ${t.width} bits, which no block of a text has: its bits above w do not reach its bits ${pair.first_bit}-${pair.last_bit}; ${shared ? `the program's unpacking adds them into byte ${shared}, which the block shares with the one before` : 'they reach no byte'}. A wrong a or a damaged ciphertext gives that.`)));
            }
            if (plainBytes < allBytes && Math.floor(pair.last_bit / 8) >= plainBytes) {
                notes.push(h('p', { class: 'aside' }, tr(
                    `Der Klartext endet beim ersten Nullbyte, Byte ${plainBytes + 1}: Das Feld zeigt die Bytes dieses Blocks ab dort nicht.`,
                    `The plaintext ends at the first zero byte, byte ${plainBytes + 1}: the field does not show this block's bytes from there on.`)));
            }
            parts.push(step([tr(`Paar ${pair.index + 1}: `, `Pair ${pair.index + 1}: `), 'c1 = ', num(pair.c1), ', c2 = ', num(pair.c2), ' → m = ', num(pair.m)], [
                line('c1', pair.c1),
                line('c2', pair.c2),
                line('c1^a', pair.power, 'c1^a mod p'),
                pair.invertible ? line(tr('Inverses', 'inverse'), pair.inverse, '(c1^a)^−1 mod p')
                    : h('p', null, tr('kein Inverses: c1^a teilt sich einen Faktor mit p, also ist der Block 0', 'no inverse: c1^a shares a factor with p, so the block is 0')),
                line('m', pair.m, tr('c2 · Inverses mod p', 'c2 * inverse mod p')),
                h('p', null, tr(`Bits ${pair.first_bit}–${pair.last_bit}`, `bits ${pair.first_bit}-${pair.last_bit}`)),
                bytesBlock(bytes),
                notes,
            ], c, tally));
        });
        if (count > t.pairs.length) {
            parts.push(h('p', { class: 'more' }, tr(
                `… und ${plural(count - t.pairs.length, 'weiteres Paar', 'weitere Paare')}, ebenso entschlüsselt (zusammen ${grouped(count)}).`,
                `… and ${plural(count - t.pairs.length, 'more pair', 'more pairs')}, decrypted alike (${grouped(count)} in all).`)));
        }
        // A long plaintext is in its field already; the trace shows its beginning.
        const shown = t.text.length > 2000 ? `${t.text.slice(0, 2000)} …` : t.text;
        parts.push(h('p', null, tr(`Der Klartext: die Bytes der Blöcke bis zum ersten Nullbyte (${plural(plainBytes, 'Byte', 'Bytes')}):`,
            `The plaintext: the bytes of the blocks up to the first zero byte (${plural(plainBytes, 'byte', 'bytes')}):`)),
        h('pre', { class: 'plain' }, shown));
        return [verdict(envelope, tally, tr('Der Klartext', 'The plaintext'),
            { ...fields, alarms, compared: tr('p, a und der Geheimtext', 'p, a and the ciphertext') }), parts];
    }

    const TRACES = [
        { id: 'trace-keygen', render: keygenTrace },
        { id: 'trace-encrypt', render: encryptTrace },
        { id: 'trace-decrypt', render: decryptTrace },
    ];

    function showTrace(which, json) {
        const container = $(TRACES[which].id);
        container.removeAttribute('aria-busy');
        if (json === null)
            return; // the command made nothing: the last trace stays
        const envelope = JSON.parse(json);
        if (envelope.error) {
            container.replaceChildren(h('p', { class: 'alarm', role: 'alert' },
                tr(`Die Spur ließ sich nicht rechnen (${envelope.error}).`, `The trace could not be computed (${envelope.error}).`)));
            return;
        }
        container.replaceChildren(...TRACES[which].render(envelope).flat());
    }

    // ---- The chosen second ---------------------------------------------------------------------

    const secondField = $('lab-second');
    const secondNote = $('lab-second-note');
    const secondsShown = $('lab-seconds');
    const clockSign = $('lab-clock-sign');
    // The second the page's commands read while one is chosen; null: the running clock.
    let heldSecond = null;
    const lastSeconds = { key: null, text: null };

    function showClock({ ok, live, second, text }) {
        heldSecond = ok && !live ? second : null;
        if (!ok) {
            secondNote.className = 'note alarm';
            secondNote.textContent = tr(
                `„${text.trim()}“ ist keine Sekunde, die das Programm lesen kann: bitte @SEKUNDEN oder JJJJ-MM-TTTHH:MM:SSZ (UTC) eingeben, etwa 2026-12-22T10:00:14Z. Bis dahin lesen die Befehle die laufende Uhr.`,
                `“${text.trim()}” is no second the program can read: please enter @SECONDS or YYYY-MM-DDTHH:MM:SSZ (UTC), for instance 2026-12-22T10:00:14Z. Until then the commands read the running clock.`);
        } else if (live) {
            secondNote.className = 'note';
            secondNote.textContent = tr('Die Befehle lesen die laufende Uhr.', 'The commands read the running clock.');
        } else {
            secondNote.className = 'note';
            secondNote.textContent = tr(
                `Gewählt: Sekunde ${secondText(second)}. Jedes Schlüsselpaar und jede Verschlüsselung des Dialogs liest diese Sekunde.`,
                `Chosen: second ${secondText(second)}. Every key pair and encryption of the dialog reads this second.`);
        }
        clockSign.hidden = heldSecond === null;
        clockSign.textContent = heldSecond === null ? '' : tr(`Uhr angehalten: ${isoSecond(heldSecond)}`, `Clock held: ${isoSecond(heldSecond)}`);
    }

    function showSeconds() {
        const part = (second, de, en) => (second === null ? null : tr(`${de} Sekunde ${secondText(second)}`, `${en} second ${secondText(second)}`));
        const parts = [part(lastSeconds.key, 'Das letzte Schlüsselpaar kam aus', 'The last key pair came from'),
            part(lastSeconds.text, 'der letzte Geheimtext aus', 'the last ciphertext from')].filter(Boolean);
        secondsShown.textContent = parts.length ? `${parts.join(tr('; ', '; '))}.` : '';
    }

    secondField.addEventListener('change', () => dialog.holdClock(secondField.value));

    // ---- The attacks' workers ------------------------------------------------------------------

    // Each attack worker is a module instance of its own; a run is stopped by ending its worker.
    class Stopped extends Error {}
    class NotLoaded extends Error {}
    let pool = [];
    let callId = 0;

    function startWorker() {
        const entry = { pending: new Map(), onProgress: null };
        let failWith = null;
        const refuse = (error) => {
            failWith = error;
            for (const { reject } of entry.pending.values())
                reject(error);
            entry.pending.clear();
        };
        entry.ready = new Promise((resolve, reject) => {
            entry.worker = new Worker('attack-worker.js');
            entry.worker.addEventListener('message', ({ data }) => {
                if (data.kind === 'ready') {
                    resolve();
                } else if (data.kind === 'failed') {
                    const error = new NotLoaded(data.file);
                    reject(error);
                    refuse(error);
                } else if (data.kind === 'progress') {
                    entry.onProgress?.(data);
                } else if (data.kind === 'answer' || data.kind === 'broken') {
                    const call = entry.pending.get(data.id);
                    entry.pending.delete(data.id);
                    if (data.kind === 'answer')
                        call?.resolve(JSON.parse(data.json));
                    else
                        call?.reject(new Error(data.error));
                }
            });
            entry.worker.addEventListener('error', (event) => {
                event.preventDefault();
                const error = new NotLoaded('attack-worker.js');
                reject(error);
                refuse(error);
            });
        });
        entry.ready.catch(() => {});
        entry.call = (call, fields) => new Promise((resolve, reject) => {
            if (failWith) {
                reject(failWith);
                return;
            }
            const id = ++callId;
            entry.pending.set(id, { resolve, reject });
            entry.worker.postMessage({ id, call, ...fields });
        });
        entry.stop = () => {
            entry.worker.terminate();
            refuse(new Stopped());
        };
        return entry;
    }

    function worker(i) {
        while (pool.length <= i)
            pool.push(startWorker());
        return pool[i];
    }

    function stopWorkers() {
        for (const entry of pool)
            entry.stop();
        pool = [];
    }

    const workerCount = () => Math.max(1, Math.min(64, navigator.hardwareConcurrency || 4));

    // ---- The attacks ---------------------------------------------------------------------------

    const plan = $('attack-plan');
    const startButton = $('attack-start');
    const cancelButton = $('attack-cancel');
    const progress = $('attack-progress');
    const progressText = $('attack-status');
    const note = $('attack-note');
    const result = $('attack-result');
    const check = $('attack-check');
    const useA = $('attack-use-a');
    const attackButtons = ['recover-key', 'recover-text', 'dlog', 'leak'].map($);
    const methodChoice = $('dlog-method');

    let dialogState = { ready: false, busy: false, refused: true, failed: false, radix: 10 };
    // null, or what is under way: {name, stage: 'planning' | 'planned' | 'running', ...}.
    let attack = null;
    let generation = 0;
    // null, or the a an attack found with the attack: {a, job}.
    let foundA = null;
    const useANote = $('attack-use-a-note');

    const paragraph = (...parts) => h('p', null, ...parts);

    function refreshButtons() {
        const refused = dialogState.refused || !dialogState.ready || dialogState.failed;
        const busy = attack !== null && attack.stage !== 'planned';
        for (const button of attackButtons)
            button.setAttribute('aria-disabled', String(refused || busy));
        startButton.setAttribute('aria-disabled', String(refused || attack?.stage !== 'planned'));
        cancelButton.setAttribute('aria-disabled', String(attack === null));
        useA.setAttribute('aria-disabled', String(foundA === null || refused || !sameKey(foundA.job).key));
        methodChoice.disabled = dialogState.failed;
        for (const field of [secondField, $('lab-from'), $('lab-to')])
            field.readOnly = dialogState.failed;
    }

    // Clicks count only while the dialog's module works and nothing else runs.
    const usable = () => dialogState.ready && !dialogState.failed && !dialogState.busy;

    function clearOutput() {
        plan.replaceChildren();
        note.replaceChildren();
        result.textContent = '';
        check.replaceChildren();
        progressText.textContent = '';
        progress.value = 0;
        progress.max = 1;
        foundA = null;
        useANote.replaceChildren();
        startButton.hidden = true;
    }

    function finish() {
        attack = null;
        startButton.hidden = true;
        refreshButtons();
    }

    // The dialog's current public key and ciphertext, in its radix.
    function currentKey() {
        const value = (id) => $(id).value.trim();
        return { p: value('p'), alpha: value('alpha'), beta: value('beta'), a: value('a'), ciphertext: $('ciphertext').value,
            method: methodChoice.value };
    }

    // Whether the dialog's public key (p, alpha, beta), and for the attacks on a ciphertext its
    // ciphertext, is still the one the attack ran on: numbers compared as numbers.
    function sameKey(job) {
        const now = currentKey();
        const same = (x, y) => {
            const [u, v] = [big(x, dialogState.radix), big(y, dialogState.radix)];
            return u !== null && v !== null ? u === v : x.trim() === y.trim();
        };
        const onText = job.name === 'recover-text' || job.name === 'leak';
        return { key: ['p', 'alpha', 'beta'].every((n) => same(job.key[n], now[n])), text: !onText || job.key.ciphertext === now.ciphertext };
    }

    // The first digits of a number, to name a key by.
    const digitsOf = (text) => (text.length > 12 ? `${text.slice(0, 12)}…` : text);

    // The note on a result whose key or ciphertext left the dialog while the attack ran.
    function belongs(job) {
        const { key, text } = sameKey(job);
        if (key && text)
            return [];
        const p = digitsOf(job.key.p);
        return [h('p', { class: 'alarm', role: 'alert' }, !key ? tr(
            `Dieses Ergebnis gehört zu dem Schlüssel, auf dem der Angriff lief (p = ${p}), nicht zu dem, der jetzt im Dialog steht.`,
            `This result belongs to the key the attack ran on (p = ${p}), not to the one in the dialog now.`) : tr(
            'Dieses Ergebnis gehört zu dem Geheimtext, auf dem der Angriff lief, nicht zu dem, der jetzt im Dialog steht.',
            'This result belongs to the ciphertext the attack ran on, not to the one in the dialog now.'))];
    }

    // What the key's numbers are in BigInt, for the checks; null where one is none.
    function keyNumbers(key) {
        const r = dialogState.radix;
        return { p: big(key.p, r), alpha: big(key.alpha, r), beta: big(key.beta, r), a: key.a === '' ? null : big(key.a, r) };
    }

    // A reason the module gave, in the page's words.
    function reasonText(reason, key) {
        const numbers = keyNumbers(key);
        const bits = numbers.p === null ? 0 : bitLength(numbers.p < 0n ? -numbers.p : numbers.p);
        const m = /^(p|alpha|beta) is (empty|no number)$/.exec(reason ?? '');
        if (m) {
            return m[2] === 'empty' ? tr(`Bitte ${m[1]} eingeben.`, `Please enter ${m[1]}.`)
                : tr(`${m[1]} ist keine Zahl zur Basis ${dialogState.radix}.`, `${m[1]} is no number in radix ${dialogState.radix}.`);
        }
        const texts = {
            bits: tr(`p hat ${bits} Bit, und das Programm macht Schlüssel von ${MIN_BITS} bis ${MAX_BITS} Bit.`,
                `p has ${bits} bits, and the program makes keys of ${MIN_BITS} to ${MAX_BITS} bits.`),
            p_not_prime: tr('p ist keine Primzahl, und das p des Programms ist immer eine sichere Primzahl.',
                'p is not a prime, and the program\'s p is always a safe prime.'),
            p_not_safe_prime: tr('p ist eine Primzahl, (p − 1)/2 aber nicht: p ist keine sichere Primzahl, und das p des Programms ist immer eine.',
                'p is a prime, but (p - 1) / 2 is not: p is no safe prime, which the program\'s p always is.'),
            alpha_out_of_range: tr('alpha liegt nicht zwischen 1 und p − 1.', 'alpha lies outside 1 to p - 1.'),
            alpha_not_generator: tr('alpha ist kein Erzeuger (alpha^2 oder alpha^((p − 1)/2) ist 1), und das Programm nimmt nur Erzeuger.',
                'alpha is no generator (alpha^2 or alpha^((p - 1) / 2) is 1), and the program takes only generators.'),
            beta_out_of_range: tr('beta liegt nicht zwischen 1 und p − 1.', 'beta lies outside 1 to p - 1.'),
            no_pair: tr('Der Geheimtext enthält kein Zahlenpaar.', 'The ciphertext holds no pair of numbers.'),
            no_memory: tr('Der Speicher reichte nicht.', 'The memory did not suffice.'),
        };
        return texts[reason] ?? reason;
    }

    function showFailure(error, token) {
        if (token !== generation || error instanceof Stopped)
            return;
        // A worker that failed or stopped is no use for the next attack; a wrong window is the
        // user's to mend, and the workers stay.
        if (!error.window)
            stopWorkers();
        // Nothing of this attack shows progress any more, a frame already asked for included.
        ++generation;
        progress.value = 0;
        progress.max = 1;
        progressText.textContent = '';
        note.replaceChildren(h('p', { class: 'alarm', role: 'alert' }, error instanceof NotLoaded
            ? tr(`Der Angriff konnte nicht beginnen: Die Datei ${error.message} kam nicht an. Bitte die Verbindung prüfen und es noch einmal versuchen.`,
                `The attack could not begin: the file ${error.message} did not arrive. Please check the connection and try again.`)
            : error.window ? error.message
                : tr(`Der Angriff ist ausgefallen (${error.message}). Die Seite bleibt nutzbar.`,
                    `The attack stopped working (${error.message}). The page stays usable.`)));
        finish();
    }

    // The window of a search: lab-from and lab-to read as --from and --to, by default the 366 days
    // up to now (the chosen second, where one is chosen).
    async function readWindow(entry) {
        const read = async (id, name) => {
            const text = $(id).value.trim();
            if (text === '')
                return null;
            const answer = await entry.call('second', { args: { text } });
            if (!answer.ok) {
                const error = new Error(tr(`„${text}“ (${name}) ist keine Sekunde, die das Programm lesen kann: bitte @SEKUNDEN, JJJJ-MM-TTTHH:MM:SSZ oder JJJJ-MM-TT.`,
                    `“${text}” (${name}) is no second the program can read: please enter @SECONDS, YYYY-MM-DDTHH:MM:SSZ or YYYY-MM-DD.`));
                error.window = true;
                throw error;
            }
            return answer.second;
        };
        const from = await read('lab-from', tr('von', 'from'));
        const to = await read('lab-to', tr('bis', 'to'));
        const now = heldSecond ?? Math.min(LAST_SECOND, Math.max(0, Math.floor(Date.now() / 1000)));
        const last = to ?? now;
        const first = from ?? Math.max(0, last - WINDOW_DAYS * DAY);
        if (first > last) {
            const end = to !== null ? tr(`bis ${isoSecond(last)}`, `to ${isoSecond(last)}`) : tr(`jetzt, ${isoSecond(last)}`, `now, ${isoSecond(last)}`);
            const error = new Error(tr(`Das Fenster ist leer: von ${isoSecond(first)} liegt nach seinem Ende, ${end}.`,
                `The window is empty: from ${isoSecond(first)} lies after its end, ${end}.`));
            error.window = true;
            throw error;
        }
        return { first, last };
    }

    const windowText = (first, last) => tr(`${isoSecond(first)} bis ${isoSecond(last)} (${grouped(last - first + 1)} Sekunden)`,
        `${isoSecond(first)} to ${isoSecond(last)} (${grouped(last - first + 1)} seconds)`);
    const workersText = (n) => tr(n === 1 ? 'einem Worker' : `${n} Workern`, n === 1 ? 'one worker' : `${n} workers`);

    // The window in parts, one a worker: first .. last of each.
    function split({ first, last }, workers) {
        const seconds = last - first + 1;
        const count = Math.max(1, Math.min(workers, seconds));
        const parts = [];
        for (let i = 0; i < count; ++i) {
            parts.push({ first: first + Math.floor((i * seconds) / count),
                last: first + Math.floor(((i + 1) * seconds) / count) - 1 });
        }
        return parts;
    }

    function keyPlanText(json, window, workers) {
        const expected = json.seconds / (json.rate * workers);
        return [
            paragraph(tr(`recover-key: p hat ${json.bits} Bit, ist eine sichere Primzahl, und alpha ist ein Erzeuger.`,
                `recover-key: p has ${json.bits} bits, a safe prime, and alpha is a generator.`)),
            paragraph(tr(
                `Jede Sekunde: Ihre Erzeuger-Kandidaten 0 bis ${json.positions - 1} (je ${json.words} ${json.words === 1 ? 'Wort' : 'Wörter'}) werden mit alpha verglichen; ein Kandidat wird mit der Wahrscheinlichkeit ${fixed(json.acceptance, 3)} angenommen, also liegt der Erzeuger eines Schlüssels zu diesem p nur bei einem von ${amount(1 / json.miss_chance)} Schlüsseln dahinter; jeder Treffer wird mit den eigenen Ziehungen des Programms geprüft.`,
                `Each second: its generator candidates 0 to ${json.positions - 1} (${json.words} ${json.words === 1 ? 'word' : 'words'} each) are compared with alpha; a candidate is accepted with chance ${fixed(json.acceptance, 3)}, so a key of this p has its generator beyond them once in ${amount(1 / json.miss_chance)} keys; each match is checked with the program's own draws.`)),
            paragraph(tr(
                `Erzeuger-Sekunden ${windowText(...json.scanned)}: das Fenster und die Sekunde danach; die Sekunde der Primzahl wird bei der des Erzeugers und bis zu ${json.back} Sekunden davor gesucht.`,
                `Generator seconds ${windowText(...json.scanned)}, the window and the second after it; the prime's second is looked for at the generator's and up to ${json.back} seconds before it.`)),
            paragraph(tr(
                `Erwartet: ${duration(expected)} in ${workersText(workers)} (${amount(json.rate)} Sekunden je Sekunde in einem Worker, eben gemessen).`,
                `Expected: ${duration(expected)} in ${workersText(workers)} (${amount(json.rate)} seconds a second in one worker, measured just now).`)),
        ];
    }

    function textPlanText(json, workers) {
        const expected = json.seconds / (json.rate * workers);
        return [
            paragraph(tr(`recover-text: ${plural(json.pairs, 'Paar', 'Paare')}, p hat ${json.bits} Bit.`,
                `recover-text: ${plural(json.pairs, 'pair', 'pairs')}, p has ${json.bits} bits.`)),
            paragraph(tr(
                `Jede Sekunde: ihr erster Exponent k (${json.words} ${json.words === 1 ? 'Wort' : 'Wörter'}, mit der Wahrscheinlichkeit ${fixed(json.redraw_chance, 3)} neu gezogen) und alpha^k mod p aus einer Tabelle von Potenzen, verglichen mit dem ersten c1.`,
                `Each second: its first exponent k (${json.words} ${json.words === 1 ? 'word' : 'words'}, drawn again with chance ${fixed(json.redraw_chance, 3)}) and alpha^k mod p from a table of powers, compared with the first c1.`)),
            paragraph(tr(`Sekunden ${windowText(...json.scanned)}.`, `Seconds ${windowText(...json.scanned)}.`)),
            paragraph(tr(
                `Erwartet: ${duration(expected)} in ${workersText(workers)} (${amount(json.rate)} Sekunden je Sekunde in einem Worker, eben gemessen).`,
                `Expected: ${duration(expected)} in ${workersText(workers)} (${amount(json.rate)} seconds a second in one worker, measured just now).`)),
        ];
    }

    // ---- dlog's plan, as the command line states it --------------------------------------------

    function methodText(part) {
        if (part.method === 'bsgs')
            return tr('Baby-Step-Giant-Step', 'baby-step giant-step');
        if (part.method === 'index')
            return tr('Index-Kalkül', 'index calculus');
        return part.rho_64
            ? tr('Pollards Rho auf 64-Bit-Wörtern, mit Wegen, die an ausgezeichneten Punkten enden (ein Worker)',
                'Pollard\'s rho on 64-bit words, walks ending at distinguished points (one worker)')
            : tr('Pollards Rho auf der Montgomery-Arithmetik, mit Wegen, die an ausgezeichneten Punkten enden (ein Worker)',
                'Pollard\'s rho on the Montgomery arithmetic, walks ending at distinguished points (one worker)');
    }

    function tableTooLarge(part, json) {
        return tr(
            `Baby-Step-Giant-Step bräuchte eine Tabelle von ${amount(part.bsgs_baby)} Baby-Steps (${bytesText(part.bsgs_bytes)}), mehr als seine Grenze von ${amount(json.bsgs_max_baby)} (${bytesText(json.bsgs_max_bytes)}): Es kann nicht laufen`,
            `baby-step giant-step would need a table of ${amount(part.bsgs_baby)} baby steps (${bytesText(part.bsgs_bytes)}), more than its limit of ${amount(json.bsgs_max_baby)} (${bytesText(json.bsgs_max_bytes)}): it cannot run`);
    }

    function partMethodText(part, json) {
        if (part.rho_seconds < 0 && part.bsgs_seconds < 0)
            return tr(`Baby-Step-Giant-Step, höchstens ${grouped(part.steps)} Schritte: sofort`, `baby-step giant-step, ${grouped(part.steps)} steps at most: at once`);
        const bsgs = part.method === 'bsgs';
        const text = tr(`${methodText(part)}: etwa ${amount(part.steps)} Schritte, ${duration(bsgs ? part.bsgs_seconds : part.rho_seconds)}`,
            `${methodText(part)}: about ${amount(part.steps)} steps, ${duration(bsgs ? part.bsgs_seconds : part.rho_seconds)}`);
        if (bsgs) {
            return text + tr(` mit einer Tabelle von ${bytesText(part.bsgs_bytes)}; Pollards Rho bräuchte ${duration(part.rho_seconds)}`,
                ` with a table of ${bytesText(part.bsgs_bytes)}; Pollard's rho would take ${duration(part.rho_seconds)}`);
        }
        if (part.bsgs_seconds >= 0) {
            return text + tr(`; Baby-Step-Giant-Step bräuchte ${duration(part.bsgs_seconds)} und eine Tabelle von ${bytesText(part.bsgs_bytes)}`,
                `; baby-step giant-step would take ${duration(part.bsgs_seconds)} and a table of ${bytesText(part.bsgs_bytes)}`);
        }
        return `${text}; ${tableTooLarge(part, json)}`;
    }

    function indexPlanText(json) {
        const e = json.index;
        const out = [
            paragraph(tr(
                'Index-Kalkül: Relationen c − d·theta im imaginär-quadratischen Zahlkörper eines Polynoms mit einer Nullstelle s modulo p, gegen c·v − d·t mit t = s·v mod p, beide über kleinen Primzahlen zerlegt; ihre Logarithmen werden modulo q gelöst, dann der von beta durch einen Abstieg.',
                'Index calculus: relations c - d theta in the imaginary quadratic field of a polynomial with a root s modulo p, against c v - d t with t = s v mod p, both factored over small primes; their logarithms solved modulo q, then beta\'s by a descent.')),
            paragraph(tr(
                `Faktorbasis: die ${grouped(e.rational_primes)} Primzahlen bis ${grouped(e.rational_bound)} (und −1) und ${grouped(e.ideals)} Primideale mit einer Norm bis ${grouped(e.algebraic_bound)}; große Primzahlen bis ${power(2, e.rational_large_bits)} auf der rationalen Seite, große Primideale mit einer Norm bis ${power(2, e.algebraic_large_bits)} auf der algebraischen.`,
                `Factor base: the ${grouped(e.rational_primes)} primes up to ${grouped(e.rational_bound)} (and -1), and ${grouped(e.ideals)} prime ideals of norm up to ${grouped(e.algebraic_bound)}; large primes up to ${power(2, e.rational_large_bits)} on the rational side, large prime ideals of norm up to ${power(2, e.algebraic_large_bits)} on the algebraic side.`)),
            paragraph(tr(
                `Sieb: c von −${e.half_width} bis ${e.half_width - 1} in den Zeilen d = 1, 2, …, etwa ${grouped(e.rows)} Zeilen für ${grouped(e.relations)} Relationen (${fixed(e.relations_per_row, e.relations_per_row < 1 ? 3 : 1)} je Zeile, eben gemessen).`,
                `Sieve: c from -${e.half_width} to ${e.half_width - 1} in rows d = 1, 2, ..., about ${grouped(e.rows)} rows for ${grouped(e.relations)} relations (${fixed(e.relations_per_row, e.relations_per_row < 1 ? 3 : 1)} a row, measured just now).`)),
            paragraph(tr(
                `Erwartet: Sieb ${duration(e.sieve_seconds)}, Filter ${duration(e.filter_seconds)}, lineare Algebra mit etwa ${grouped(e.merged_columns)} Unbekannten ${duration(e.solve_seconds)}, Abstieg ${duration(e.descent_seconds)}; ${duration(e.seconds)} in einem Worker, etwa ${bytesText(e.bytes)} Speicher.`,
                `Expected: sieve ${duration(e.sieve_seconds)}, filter ${duration(e.filter_seconds)}, linear algebra on about ${grouped(e.merged_columns)} unknowns ${duration(e.solve_seconds)}, descent ${duration(e.descent_seconds)}; ${duration(e.seconds)} in one worker, about ${bytesText(e.bytes)} of memory.`)),
        ];
        if (json.generic_seconds > 0) {
            out.push(paragraph(tr(
                `Warum: Die allgemeinen Verfahren (Rho, Baby-Step-Giant-Step) brauchen etwa √q Schritte, hier ${duration(json.generic_seconds)}, exponentiell in der Größe von p; die Arbeit des Index-Kalküls mit einem quadratischen Zahlkörper, wie hier, wächst subexponentiell, heuristisch wie L_p[1/2, 1 + o(1)] = exp((1 + o(1)) · √(ln p · ln ln p)).`,
                `Why: the generic methods (rho, baby-step giant-step) take about sqrt(q) steps, ${duration(json.generic_seconds)} here, exponential in the size of p; the work of index calculus with a quadratic field, as here, grows subexponentially, heuristically as L_p[1/2, 1 + o(1)] = exp((1 + o(1)) sqrt(ln p ln ln p)).`)));
        }
        return out;
    }

    function dlogPlanText(json, key) {
        const r = dialogState.radix;
        const p = big(key.p, r);
        const out = [];
        if (json.safe_prime) {
            out.push(paragraph(tr(`dlog: p hat ${json.bits} Bit und ist eine sichere Primzahl: p − 1 = 2q mit q prim (${json.bits - 1} Bit).`,
                `dlog: p has ${json.bits} bits and is a safe prime: p - 1 = 2q with q prime (${json.bits - 1} bits).`)));
        } else {
            const factors = json.factors.map((f) => [num(f.prime), f.exponent > 1 ? `^${f.exponent}` : '']);
            const product = factors.flatMap((f, i) => (i ? [tr(' · ', ' * '), f] : [f]));
            out.push(paragraph(...tr([`dlog: p hat ${json.bits} Bit; p ist prim, aber keine sichere Primzahl: p − 1 = `, product,
                ', also zerfällt der Logarithmus in einen Teil je Primfaktor (Pohlig-Hellman), jeder so schwer, wie seine Primzahl groß ist.'],
            [`dlog: p has ${json.bits} bits; p is prime but no safe prime: p - 1 = `, product,
                ', so the logarithm splits into one part per prime factor (Pohlig-Hellman), each as hard as its prime is large.'])));
        }
        const generator = p !== null && big(json.order, r) === p - 1n;
        if (p !== null && !generator) {
            out.push(paragraph(...tr(['alpha ist kein Erzeuger: Seine Ordnung ist ', num(json.order), ', nicht p − 1, also wird a modulo ', num(json.order),
                ' gefunden (jedes a + k · ', num(json.order), ' ergibt dasselbe beta), und das Programm macht nie einen solchen Schlüssel.'],
            ['alpha is no generator: its order is ', num(json.order), ', not p - 1, so a is found modulo ', num(json.order),
                ' (every a + k * ', num(json.order), ' gives the same beta), and the program never makes such a key.'])));
        }
        let index = false;
        for (const part of json.parts) {
            index ||= part.method === 'index';
            if (json.safe_prime && part.prime === '2') {
                out.push(paragraph(generator ? tr(
                    'a mod 2: beta^q = (−1)^a ergibt es sofort, denn alpha erzeugt die ganze Gruppe der Ordnung p − 1: beta ist genau dann ein Quadrat, wenn a gerade ist, und c1 = alpha^k genau dann eines, wenn k gerade ist, was mit c2 verrät, ob das m jedes Blocks ein Quadrat ist (leak).',
                    'a mod 2: beta^q = (-1)^a gives it at once, since alpha generates the whole group of order p - 1: beta is a square exactly when a is even, and c1 = alpha^k is one exactly when k is even, which with c2 gives away whether each block\'s m is a square (leak).')
                    : tr('a mod 2: beta^q = (−1)^a ergibt es sofort.', 'a mod 2: beta^q = (-1)^a gives it at once.')));
            } else if (json.safe_prime) {
                out.push(paragraph(generator ? tr(
                    'a mod q: in der Untergruppe der Ordnung q, mit dem Erzeuger alpha^2 und dem Ziel beta^2; q ist prim, also zerfällt dieser Teil nicht weiter und muss als Ganzes gelöst werden: Die Zerlegung nach Pohlig-Hellman läuft trotzdem (sie ergab a mod 2), und die sichere Primzahl macht den größten Primfaktor der Ordnung, q = (p − 1)/2, so groß, wie er sein kann.',
                    'a mod q: in the subgroup of order q, generator alpha^2 and target beta^2; q is prime, so this part splits no further and must be solved whole: the Pohlig-Hellman split still runs (it gave a mod 2), and what the safe prime does is make the largest prime factor of the order, q = (p - 1)/2, as large as it can be.')
                    : tr(
                        'a mod q: alpha selbst erzeugt die Untergruppe der Ordnung q, die Quadrate; q ist prim, also zerfällt der Logarithmus nicht weiter und muss als Ganzes gelöst werden: Die sichere Primzahl macht den größten Primfaktor von p − 1, q = (p − 1)/2, so groß, wie er sein kann.',
                        'a mod q: alpha itself generates the subgroup of order q, the squares; q is prime, so the logarithm splits no further and must be solved whole: what the safe prime does is make the largest prime factor of p - 1, q = (p - 1)/2, as large as it can be.')));
                if (part.method === 'index') {
                    const bsgs = part.bsgs_seconds >= 0
                        ? tr(`Baby-Step-Giant-Step ${duration(part.bsgs_seconds)} mit einer Tabelle von ${bytesText(part.bsgs_bytes)}`,
                            `baby-step giant-step ${duration(part.bsgs_seconds)} with a table of ${bytesText(part.bsgs_bytes)}`)
                        : tableTooLarge(part, json);
                    out.push(paragraph(tr(`Verfahren für a mod q: Index-Kalkül; Pollards Rho bräuchte ${duration(part.rho_seconds)}; ${bsgs}.`,
                        `Method for a mod q: index calculus; Pollard's rho would take ${duration(part.rho_seconds)}; ${bsgs}.`)));
                    out.push(...indexPlanText(json));
                } else {
                    out.push(paragraph(tr(`Verfahren für a mod q: ${partMethodText(part, json)}.`, `Method for a mod q: ${partMethodText(part, json)}.`)));
                    if (json.index_seconds !== null) {
                        out.push(paragraph(tr(`Index-Kalkül bräuchte ${duration(json.index_seconds)}.`,
                            `Index calculus would take ${duration(json.index_seconds)}.`)));
                    }
                }
            } else if (part.method === 'index') {
                out.push(paragraph('a mod ', num(part.prime), tr(` (${part.prime_bits} Bit): Index-Kalkül.`, ` (${part.prime_bits} bits): index calculus.`)));
            } else {
                out.push(paragraph('a mod ', num(part.prime), part.exponent > 1 ? `^${part.exponent}` : '',
                    tr(` (${part.prime_bits} Bit): `, ` (${part.prime_bits} bits): `), `${partMethodText(part, json)}.`));
            }
        }
        if (index && !json.safe_prime)
            out.push(...indexPlanText(json));
        out.push(paragraph(tr(`Erwartet: ${duration(json.seconds)} insgesamt`, `Expected: ${duration(json.seconds)} in all`),
            json.rho_rate > 0 ? tr(` (${amount(json.rho_rate)} Rho-Schritte je Sekunde in einem Worker, eben gemessen)`,
                ` (${amount(json.rho_rate)} rho steps a second in one worker, measured just now)`) : '', '.'));
        if (json.seconds > 3600) {
            out.push(h('p', { class: 'warn' }, tr(
                `Das sind etwa ${index ? '' : `${amount(json.steps)} Schritte und `}${duration(json.seconds)}, mehr als eine Stunde. vorpelk-cli beginnt so etwas nur mit --force; hier beginnt es mit „Starten“, und „Abbrechen“ hält es an.`,
                `That is about ${index ? '' : `${amount(json.steps)} steps and `}${duration(json.seconds)}, more than an hour. vorpelk-cli starts it only with --force; here “Start” begins it and “Cancel” stops it.`)));
        }
        return out;
    }

    function dlogRefusal(json, key) {
        const bits = json.bits ?? bitLength(big(key.p, dialogState.radix) ?? 0n);
        switch (json.check) {
        case 'unreadable':
            return reasonText(json.reason, key);
        case 'p_not_prime':
            return tr('p ist keine Primzahl: dlog rechnet Logarithmen modulo einer Primzahl p (das p des Programms ist immer eine sichere Primzahl).',
                'p is not a prime: dlog takes logarithms modulo a prime p (the program\'s p is always a safe prime).');
        case 'p_too_large':
            return tr(`p hat ${bits} Bit; dlog nimmt p bis 256 Bit.`, `p has ${bits} bits; dlog takes p of up to 256 bits.`);
        case 'alpha_out_of_range':
        case 'beta_out_of_range':
            return reasonText(json.check, key);
        case 'order_not_split':
            return tr('p ist prim, aber keine sichere Primzahl, und p − 1 hat einen Faktor, den dlog nicht in Primzahlen zerlegen kann: Die Teile des Logarithmus sind unbekannt.',
                'p is prime but no safe prime, and p - 1 has a factor that dlog cannot split into primes: the parts of the logarithm are unknown.');
        case 'no_logarithm':
            return tr('beta ist keine Potenz von alpha: Kein a ergibt alpha^a = beta.', 'beta is no power of alpha: no a gives alpha^a = beta.');
        case 'bsgs_too_large': {
            const part = json.parts.find((x) => x.bsgs_seconds < 0 && x.prime_bits > 16) ?? json.parts.at(-1);
            return tr(`Baby-Step-Giant-Step: Für den Teil von ${part.prime_bits} Bit ${tableTooLarge(part, json).replace(/^Baby-Step-Giant-Step b/, 'b')}.`,
                `baby-step giant-step: for the part of ${part.prime_bits} bits, ${tableTooLarge(part, json)}.`);
        }
        case 'index_unavailable':
            return tr('Index-Kalkül nimmt ein p von 20 bis 256 Bit und einen Primfaktor der Ordnung von alpha über 2^16, der p − 1 nur einmal teilt; dieser Schlüssel hat keinen.',
                'index calculus takes a p of 20 to 256 bits and a prime factor of alpha\'s order above 2^16 that divides p - 1 only once; this key has none.');
        default:
            return reasonText(json.check, key);
        }
    }

    // ---- Progress ------------------------------------------------------------------------------

    const PHASES = [null,
        tr('Körper und Faktorbasis', 'field and factor base'),
        tr('Sieb', 'sieve'),
        tr('Filter und Verschmelzung', 'filter and merge'),
        tr('lineare Algebra', 'linear algebra'),
        tr('Abstieg', 'descent')];
    const PHASE_UNITS = { 2: tr('Relationen/s', 'relations/s'), 4: tr('Runden/s', 'rounds/s'), 5: tr('Versuche/s', 'tries/s') };

    // Sums what every worker of a run reports and shows it at most once a frame.
    function tracker(unit, totals, expected) {
        // A frame asked for before a Cancel must not draw over what the Cancel shows.
        const token = generation;
        const parts = totals.map((total) => ({ done: 0, total, phase: 0 }));
        const start = performance.now();
        let phase = 0;
        let phaseStart = start;
        let phaseDone = 0;
        let frame = 0;
        const draw = () => {
            frame = 0;
            if (token !== generation)
                return;
            const done = parts.reduce((s, x) => s + x.done, 0);
            const total = parts.reduce((s, x) => s + x.total, 0);
            const now = performance.now();
            if (phase !== 0) {
                const seconds = (now - phaseStart) / 1000;
                const rate = seconds > 0.05 ? (done - phaseDone) / seconds : 0;
                const name = PHASES[phase] ?? '';
                if (!PHASE_UNITS[phase]) {
                    progress.removeAttribute('value');
                    progressText.textContent = tr(`${name}: läuft, ${duration(seconds)} bisher`, `${name}: working, ${duration(seconds)} so far`);
                    return;
                }
                if (total > 0) {
                    progress.max = total;
                    progress.value = Math.min(done, total);
                } else {
                    progress.removeAttribute('value');
                }
                progressText.textContent = `${name}: ${total > 0 ? tr(`${grouped(done)} von ${grouped(total)}`, `${grouped(done)} of ${grouped(total)}`) : grouped(done)}` +
                    (rate > 0 ? `, ${amount(rate)} ${PHASE_UNITS[phase]}` : '');
                return;
            }
            const fraction = total > 0 ? Math.min(1, done / total) : 0;
            progress.max = 1;
            progress.value = fraction;
            const seconds = (now - start) / 1000;
            const rate = seconds > 0 ? done / seconds : 0;
            let text = `${fixed(100 * fraction, 0)} %, ${amount(rate)} ${unit}`;
            if (rate > 0 && done < total) {
                text += tr(`, noch ${duration((total - done) / rate)}${expected ? ' (erwartet)' : ''}`,
                    `, ${duration((total - done) / rate)} left${expected ? ' (expected)' : ''}`);
            } else if (expected && done >= total) {
                text += tr(', über die erwarteten Schritte hinaus', ', past the expected steps');
            }
            progressText.textContent = text;
        };
        return {
            report(i, { phase: newPhase, done, total }) {
                const part = parts[i];
                if (newPhase !== phase) {
                    phase = newPhase;
                    phaseStart = performance.now();
                    phaseDone = done;
                }
                part.done = done;
                if (total > 0 && (newPhase !== 0 || !expected))
                    part.total = total;
                if (!frame)
                    frame = requestAnimationFrame(draw);
            },
            end() {
                cancelAnimationFrame(frame);
                progress.max = 1;
                progress.value = 1;
                progressText.textContent = tr(`fertig nach ${duration((performance.now() - start) / 1000)}`,
                    `done after ${duration((performance.now() - start) / 1000)}`);
            },
        };
    }

    // ---- Planning and running ------------------------------------------------------------------

    function keyCheckText(numbers, a) {
        const beta = powmod(numbers.alpha, a, numbers.p);
        const ok = beta === numbers.beta;
        const r = dialogState.radix;
        return h('p', { class: ok ? 'ok' : 'alarm', role: ok ? null : 'alert' },
            h('span', { 'aria-hidden': 'true' }, ok ? '✓ ' : '✗ '),
            tr('In JavaScript (BigInt) nachgerechnet: alpha^a mod p = ', 'Worked out in JavaScript (BigInt): alpha^a mod p = '),
            num(beta.toString(r)), ok ? tr(' = beta: stimmt.', ' = beta: agrees.') : tr(', nicht beta: STIMMT NICHT.', ', not beta: DOES NOT AGREE.'));
    }

    function wholeRangeText(rate, workers) {
        return tr(
            `Der ganze Bereich des Seeds, jede Sekunde von @0 bis @${LAST_SECOND}, dauerte etwa ${duration(4294967296 / (rate * workers))} in ${workersText(workers)}: „von“ @0, „bis“ @${LAST_SECOND}.`,
            `The seed's whole range, every second from @0 to @${LAST_SECOND}, would take about ${duration(4294967296 / (rate * workers))} in ${workersText(workers)}: "from" @0, "to" @${LAST_SECOND}.`);
    }

    async function planAttack(name) {
        if (!usable() || (attack && attack.stage !== 'planned'))
            return;
        const token = ++generation;
        clearOutput();
        const key = currentKey();
        attack = { name, stage: 'planning', key };
        refreshButtons();
        progressText.textContent = name === 'leak' ? tr('wird gerechnet …', 'working …') : tr('Der Plan wird gemessen …', 'Measuring the plan …');
        progress.removeAttribute('value');
        const radix = dialogState.radix;
        const workers = name === 'dlog' || name === 'leak' ? 1 : workerCount();
        try {
            const first = worker(0);
            if ((name === 'recover-text' || name === 'leak') && key.ciphertext.trim() === '')
                throw Object.assign(new Error(tr('Bitte Geheimtext eingeben.', 'Please enter the ciphertext.')), { window: true });
            if (name === 'leak') {
                const json = await first.call('leak', { args: key, radix });
                if (token !== generation)
                    return;
                progressText.textContent = '';
                progress.value = 0;
                showLeak(json, { name, key });
                finish();
                return;
            }
            let window = null;
            let json;
            if (name === 'dlog') {
                json = await first.call('dlog_plan', { args: key, radix });
            } else {
                window = await readWindow(first);
                json = await first.call(name === 'recover-key' ? 'key_plan' : 'text_plan', { args: key, radix, ...window });
            }
            if (token !== generation)
                return;
            progressText.textContent = '';
            progress.value = 0;
            let ready;
            if (name === 'dlog') {
                ready = json.check === 'ready';
                plan.replaceChildren(...(ready ? dlogPlanText(json, key) : [h('p', { class: 'alarm' }, dlogRefusal(json, key))]));
            } else if (!json.ok) {
                ready = false;
                // A key that the program cannot have made is named as such; a field to fill is asked for.
                const reason = reasonText(json.reason, key);
                const unmade = name === 'recover-key' && !/ is (empty|no number)$/.test(json.reason);
                plan.replaceChildren(h('p', { class: 'alarm' }, unmade
                    ? tr(`Keine Sekunde ergibt diesen Schlüssel: ${reason}`, `No second makes this key: ${reason}`) : reason));
            } else {
                ready = true;
                plan.replaceChildren(...(name === 'recover-key' ? keyPlanText(json, window, workers) : textPlanText(json, workers)));
            }
            if (!ready) {
                finish();
                return;
            }
            attack = { name, stage: 'planned', key, radix, window, plan: json, workers };
            startButton.hidden = false;
            refreshButtons();
            startButton.focus();
            // The other workers load their modules while the plan is read.
            for (let i = 1; i < workers; ++i)
                worker(i);
        } catch (error) {
            showFailure(error, token);
        }
    }

    async function startAttack() {
        if (!usable() || attack?.stage !== 'planned')
            return;
        const job = attack;
        const token = generation;
        job.stage = 'running';
        startButton.hidden = true;
        refreshButtons();
        cancelButton.focus();
        try {
            if (job.name === 'dlog')
                await runDlog(job, token);
            else
                await runSearch(job, token);
        } catch (error) {
            showFailure(error, token);
            return;
        }
        if (token === generation)
            finish();
    }

    // recover-key and recover-text: one part of the window a worker, then the earliest second.
    async function runSearch(job, token) {
        const parts = split(job.window, job.workers);
        const isKey = job.name === 'recover-key';
        // The key search scans the second after each part's end too.
        const progressOf = tracker(tr('Sekunden/s', 'seconds/s'), parts.map((p) => p.last - p.first + (isKey ? 2 : 1)), false);
        const answers = await Promise.all(parts.map((part, i) => {
            const entry = worker(i);
            entry.onProgress = (report) => progressOf.report(i, report);
            return entry.call(isKey ? 'key_run' : 'text_run', { args: job.key, radix: job.radix, ...part });
        }));
        if (token !== generation)
            return;
        progressOf.end();
        if (answers.some((a) => a.status === 'no_memory' || a.status === 'unusable')) {
            note.replaceChildren(h('p', { class: 'alarm' }, reasonText('no_memory', job.key)));
            return;
        }
        const numbers = keyNumbers(job.key);
        const r = dialogState.radix;
        if (isKey) {
            const hits = new Map();
            let count = 0;
            for (const answer of answers) {
                count += answer.count;
                for (const hit of answer.hits) {
                    if (hits.has(hit.generator_second))
                        --count; // adjacent parts both scan the second between them
                    else
                        hits.set(hit.generator_second, { ...hit, a: answer.a });
                }
            }
            const sorted = [...hits.values()].sort((x, y) => x.generator_second - y.generator_second);
            if (!sorted.length) {
                note.replaceChildren(paragraph(tr(`Keine Sekunde von ${isoSecond(job.window.first)} bis ${isoSecond(job.window.last)} ergibt diesen Schlüssel.`,
                    `No second from ${isoSecond(job.window.first)} to ${isoSecond(job.window.last)} makes this key.`)),
                paragraph(wholeRangeText(job.plan.rate, job.workers)));
                return;
            }
            const lines = sorted.slice(0, 8).map((hit) => paragraph(hit.prime_found && hit.prime_second === hit.generator_second
                ? tr(`Gefunden: Der Schlüssel entstand in Sekunde ${secondText(hit.generator_second)}.`, `Found: the key is made at second ${secondText(hit.generator_second)}.`)
                : hit.prime_found
                    ? tr(`Gefunden: die Primzahl aus Sekunde ${secondText(hit.prime_second)}, Erzeuger und Exponent aus Sekunde ${secondText(hit.generator_second)}: Die Uhr tickte, während die Primzahl gesucht wurde.`,
                        `Found: the prime from second ${secondText(hit.prime_second)}, generator and exponent from second ${secondText(hit.generator_second)}: the clock ticked while the prime was searched.`)
                    : tr(`Gefunden: Erzeuger und Exponent aus Sekunde ${secondText(hit.generator_second)}; keine der Sekunden bis ${job.plan.back} davor ergibt p.`,
                        `Found: generator and exponent from second ${secondText(hit.generator_second)}; none of the seconds up to ${job.plan.back} before it gives p.`)));
            if (count > 8)
                lines.push(paragraph(tr(`und ${grouped(count - 8)} weitere Sekunden`, `and ${grouped(count - 8)} more seconds`)));
            note.replaceChildren(...lines, ...belongs(job));
            const aText = sorted[0].a;
            const a = big(aText, r);
            result.textContent = aText;
            const checked = [keyCheckText(numbers, a)];
            if (numbers.a !== null || job.key.a !== '') {
                checked.push(paragraph(numbers.a === a
                    ? tr('Das Feld a enthält ebenfalls a: Das gefundene a stimmt damit überein.', 'The field a holds a as well: the a found equals it.')
                    : tr('Das Feld a enthält ebenfalls ein a: Das gefundene weicht davon ab, also ist das a des Feldes nicht das dieses Schlüssels.',
                        'The field a holds an a as well: the a found differs from it, so the field\'s a is not this key\'s.')));
            }
            check.replaceChildren(...checked);
            foundA = { a: aText, job };
            return;
        }
        const seconds = [...new Set(answers.flatMap((a) => a.seconds))].sort((x, y) => x - y);
        const count = answers.reduce((s, a) => s + a.count, 0) - (answers.reduce((s, a) => s + a.seconds.length, 0) - seconds.length);
        if (!seconds.length) {
            note.replaceChildren(paragraph(tr(`Keine Sekunde von ${isoSecond(job.window.first)} bis ${isoSecond(job.window.last)} ergibt diesen Geheimtext.`,
                `No second from ${isoSecond(job.window.first)} to ${isoSecond(job.window.last)} makes this ciphertext.`)),
            paragraph(wholeRangeText(job.plan.rate, job.workers)));
            return;
        }
        const second = seconds[0];
        const read = await worker(0).call('text_read', { args: job.key, radix: job.radix, second });
        if (token !== generation)
            return;
        let found = tr(`Gefunden: Der Geheimtext entstand in Sekunde ${secondText(second)}`, `Found: the ciphertext was made at second ${secondText(second)}`);
        if (count === 2 && second === 0 && seconds[1] === 1)
            found += tr(', oder in Sekunde 1, die wie Sekunde 0 zieht', ', or at second 1, which draws as second 0 does');
        else if (count > 1)
            found += tr(`; ${grouped(count)} Sekunden des Fensters ergeben sein erstes Paar, gelesen wird die früheste`, `; ${grouped(count)} seconds of the window give its first pair, and the earliest is read`);
        const lines = [paragraph(`${found}.`)];
        const checked = [paragraph(tr(`Die gefundene Sekunde: ${secondText(second)}.`, `The second found: ${secondText(second)}.`))];
        if (!read.ok) {
            note.replaceChildren(...lines, h('p', { class: 'alarm' }, reasonText('no_memory', job.key)));
            return;
        }
        if (read.matched < read.pairs) {
            lines.push(h('p', { class: 'alarm' }, tr(
                `Aber nur seine ersten ${read.matched} von ${read.pairs} Paaren stammen aus den Ziehungen dieser Sekunde: Der Geheimtext ist keine einzelne Verschlüsselung.`,
                `But only its first ${read.matched} of ${read.pairs} pairs come from that second's draws: the ciphertext is not one encryption.`)));
            note.replaceChildren(...lines, ...belongs(job));
            const again = await decryptAgain(read, job, token);
            if (again === null)
                return;
            checked.push(textCheckText(again, read, false));
            check.replaceChildren(...checked);
            return;
        }
        const role = {
            generator: tr('Sie ist die eigene Sekunde des Schlüssels, die seines Erzeugers und Exponenten: Die Exponenten des Geheimtexts sind die eigenen Ziehungen des Schlüssels (das erste k ist der erste Erzeuger-Kandidat), und recover-key findet a aus dieser Sekunde.',
                'It is the key\'s own second, the one of its generator and exponent: the ciphertext\'s exponents are the key\'s own draws (the first k is the first generator candidate), and recover-key finds a from this second.'),
            prime: tr('Sie ist die eigene Sekunde des Schlüssels, die seiner Primzahlsuche: Der erste Exponent ist der Start dieser Suche.',
                'It is the key\'s own second, the one of its prime search: its first exponent is the start of that search.'),
            none: tr('Sie ist nicht die eigene Sekunde des Schlüssels: Weder seine Primzahlsuche noch die Ziehung seines Erzeugers begann in dieser Sekunde.',
                'It is not the key\'s own second: neither the key\'s prime search nor its generator draw started at that second.'),
        }[read.key_second];
        checked.push(paragraph(role), paragraph(tr(`Alle ${plural(read.pairs, 'Paar', 'Paare')} stammen aus den Ziehungen dieser Sekunde.`,
            `All ${plural(read.pairs, 'pair', 'pairs')} come from that second's draws.`)));
        note.replaceChildren(...lines, ...belongs(job));
        result.textContent = read.text;
        check.replaceChildren(...checked, paragraph(tr('Die Entschlüsselung wird in JavaScript nachgerechnet …', 'The decryption is worked out again in JavaScript …')));
        const again = await decryptAgain(read, job, token);
        if (again === null)
            return;
        checked.push(textCheckText(again, read, true));
        check.replaceChildren(...checked);
    }

    // recover-text's reading worked out again in BigInt from the found second's exponents k:
    // c1 = alpha^k mod p for each pair, m = c2 * (beta^k)^-1 mod p, and the text of those blocks,
    // a few pairs at a time so that the page stays responsive; null when a newer attack began.
    async function decryptAgain(read, job, token) {
        const r = job.radix;
        const numbers = keyNumbers(job.key);
        const p = numbers.p < 0n ? -numbers.p : numbers.p;
        const values = ciphertextNumbers(job.key.ciphertext, r);
        if (!Array.isArray(read.k) || read.k.length !== read.pairs)
            return { missing: true };
        const blocks = [];
        let wrong = 0;
        let firstWrong = 0;
        for (let i = 0; i < read.pairs; ++i) {
            const k = big(read.k[i], r);
            if (powmod(numbers.alpha, k, p) !== values[2 * i]) {
                ++wrong;
                firstWrong ||= i + 1;
            }
            const inverse = invert(powmod(numbers.beta, k, p), p);
            blocks.push(inverse === null ? 0n : mod(values[2 * i + 1] * inverse, p));
            if (i % 50 === 49) {
                await new Promise((resolve) => setTimeout(resolve, 0));
                if (token !== generation)
                    return null;
            }
        }
        const bytes = bytesOfBlocks(blocks, bitLength(p) - 1);
        const text = cp1252.decode(bytes).replace(/\r\n/g, '\n');
        return { wrong, firstWrong, text, pairs: read.pairs };
    }

    // What decryptAgain found, as one line: all compared (whole: the text is shown) or the pairs
    // of the second alone.
    function textCheckText(again, read, whole) {
        const said = (ok, de, en) => h('p', { class: ok ? 'ok' : ok === null ? null : 'alarm', role: ok === false ? 'alert' : null },
            h('span', { 'aria-hidden': 'true' }, ok ? '✓ ' : ok === null ? '– ' : '✗ '), tr(de, en));
        if (again.missing) {
            return said(null, 'Die Exponenten der Sekunde kamen nicht an: Die Entschlüsselung ließ sich nicht nachrechnen.',
                'The second\'s exponents did not arrive: the decryption could not be worked out again.');
        }
        const n = again.pairs;
        if (!whole) {
            const ok = again.firstWrong === read.matched + 1;
            return said(ok, `In JavaScript (BigInt) nachgerechnet: Mit den Exponenten k der Sekunde ist alpha^k mod p = c1 bei den ersten ${read.matched} Paaren, und bei Paar ${read.matched + 1} nicht: ${ok ? 'stimmt.' : 'STIMMT NICHT.'}`,
                `Worked out in JavaScript (BigInt): with the second's exponents k, alpha^k mod p = c1 for the first ${read.matched} pairs, and not for pair ${read.matched + 1}: ${ok ? 'agrees.' : 'DOES NOT AGREE.'}`);
        }
        if (again.wrong) {
            return said(false, `In JavaScript (BigInt) nachgerechnet: Bei ${again.wrong} von ${n} Paaren ist alpha^k mod p nicht c1 (zuerst Paar ${again.firstWrong}): STIMMT NICHT.`,
                `Worked out in JavaScript (BigInt): for ${again.wrong} of ${n} pairs alpha^k mod p is not c1 (pair ${again.firstWrong} first): DOES NOT AGREE.`);
        }
        const ok = again.text === read.text;
        const all = n === 1 ? tr('des Paars', 'of the pair') : tr(`aller ${grouped(n)} Paare`, `of all ${grouped(n)} pairs`);
        return said(ok, `In JavaScript (BigInt) nachgerechnet: Mit den Exponenten k der Sekunde ist alpha^k mod p = c1 ${all}, m = c2 · (beta^k)^−1 mod p, und die Blöcke ergeben ${ok ? 'den gezeigten Text: stimmt.' : 'einen anderen Text als den gezeigten: STIMMT NICHT.'}`,
            `Worked out in JavaScript (BigInt): with the second's exponents k, alpha^k mod p = c1 ${all}, m = c2 * (beta^k)^-1 mod p, and the blocks give ${ok ? 'the text shown: agrees.' : 'another text than the one shown: DOES NOT AGREE.'}`);
    }

    async function runDlog(job, token) {
        const progressOf = tracker(tr('Schritte/s', 'steps/s'), [job.plan.steps], true);
        const entry = worker(0);
        entry.onProgress = (report) => progressOf.report(0, report);
        const answer = await entry.call('dlog_run', { args: job.key, radix: job.radix });
        if (token !== generation)
            return;
        progressOf.end();
        if (answer.status !== 'found') {
            note.replaceChildren(h('p', { class: 'alarm' }, answer.status === 'no_memory' ? reasonText('no_memory', job.key)
                : tr('Es wurde kein a gefunden, das alpha^a = beta erfüllt (Index-Kalkül gibt auf, wenn auch seine letzte Runde mit mehr Relationen nichts löst); es wird nichts gezeigt.',
                    'No a with alpha^a = beta was found (index calculus gives up when even its last round of more relations solves nothing); nothing is shown.')));
            return;
        }
        const index = job.plan.parts.some((part) => part.method === 'index');
        note.replaceChildren(paragraph(tr('Gefunden: a = ', 'Found: a = '), num(answer.a), index ? tr(' durch Index-Kalkül', ' by index calculus')
            : tr(` nach ${grouped(answer.steps)} Schritten`, ` after ${grouped(answer.steps)} steps`),
        tr('; geprüft: alpha^a = beta mod p.', '; checked: alpha^a = beta mod p.')), ...belongs(job));
        result.textContent = answer.a;
        check.replaceChildren(keyCheckText(keyNumbers(job.key), big(answer.a, dialogState.radix)));
        foundA = { a: answer.a, job };
    }

    // leak's lines exactly as vorpelk-cli leak prints them, and the symbols worked out again in
    // BigInt, a few blocks at a time so that the page stays responsive.
    async function showLeak(json, job) {
        const key = job.key;
        if (!json.ok) {
            const texts = {
                p_not_prime: tr('p ist keine ungerade Primzahl: Die Legendre-Symbole brauchen eine.', 'p is not an odd prime: the Legendre symbols need one.'),
                alpha_not_generator: tr('alpha erzeugt die Gruppe modulo p nicht (es ist ein Quadrat, oder es liegt nicht zwischen 1 und p − 1): Die Parität jedes k zeigt sich nicht in c1.',
                    'alpha is no generator of the group modulo p (it is a square, or outside 1 to p - 1): the parity of each k does not show in c1.'),
            };
            note.replaceChildren(h('p', { class: 'alarm' }, texts[json.reason] ?? reasonText(json.reason, key)));
            return;
        }
        const lines = [];
        const bitText = (bit) => bit === 'unknown' ? 'unknown: c1 = 0 mod p, and alpha^k never is' : bit;
        json.blocks.forEach((b, i) => lines.push(`block ${i + 1}: ${bitText(b.bit)}`, `  (beta/p = ${b.beta}, c1/p = ${b.c1}, c2/p = ${b.c2})`));
        const numbers = keyNumbers(key);
        const n = json.blocks.length;
        if (json.checked !== null) {
            // The command line's lines, each whole: its wrapping at 80 columns is the terminal's.
            lines.push(json.a_is_logarithm ? 'checked: alpha^|a| mod p = beta for the key file\'s a: |a| is beta\'s logarithm'
                : 'checked: alpha^|a| mod p is not beta for the key file\'s a: |a| is not beta\'s logarithm');
            const compared = json.compared;
            const word = compared === 1 ? ' block' : ' blocks';
            if (compared === 0)
                lines.push('checked: no decrypted m to compare: no block has a known bit');
            else if (json.disagree === 0)
                lines.push(`checked: every decrypted m has the bit its pair gave away (${compared}${compared === n ? word : ` of ${n} blocks`})`);
            else
                lines.push(`checked: ${json.disagree} of ${compared} decrypted${word}${json.disagree === 1 ? ' has another bit than its' : ' have another bit than their'} pair gave away, the first block ${json.first_disagree}`);
            const left = json.left_out;
            if (left.length > 0) {
                // Runs of three or more blocks as "5 to 9", as the command line writes them.
                const runs = [];
                for (let i = 0, j; i < left.length; i = j) {
                    for (j = i + 1; j < left.length && left[j] === left[j - 1] + 1;)
                        ++j;
                    if (j - i >= 3)
                        runs.push(`${left[i]} to ${left[j - 1]}`);
                    else
                        runs.push(...left.slice(i, j).map(String));
                }
                const names = runs.map((r, i) => (i === 0 ? '' : i + 1 === runs.length ? ' and ' : ', ') + r).join('');
                lines.push(`left out: ${left.length === 1 ? 'block' : 'blocks'} ${names}, whose c1 is 0: no encryption, ${left.length === 1 ? 'its bit is' : 'their bits are'} unknown`);
            }
        }
        result.textContent = lines.join('\n');
        note.replaceChildren(...belongs(job), paragraph(tr(
            `Jeder Block verrät, ob m ein Quadrat modulo p ist: alpha ist kein Quadrat, also ist c1 = alpha^k genau dann eines, wenn k gerade ist, und (c2/p) = (m/p) · (beta/p)^k. ${json.checked === null ? 'Mit a im Feld a prüft leak jeden Block auch an seiner Entschlüsselung.' : ''}`,
            `Every block tells whether m is a square modulo p: alpha is no square, so c1 = alpha^k is one exactly when k is even, and (c2/p) = (m/p) * (beta/p)^k. ${json.checked === null ? 'With a in the field a, leak checks every block against its decryption too.' : ''}`)));
        // The Legendre symbols again, from the ciphertext's numbers.
        const r = dialogState.radix;
        const values = key.ciphertext.split(/[^0-9a-z]+/i).filter(Boolean).map((x) => big(x, r));
        const token = generation;
        const betaSymbol = legendre(numbers.beta, numbers.p);
        let wrong = 0;
        for (let i = 0; i < n; ++i) {
            const c1 = legendre(values[2 * i], numbers.p);
            const c2 = legendre(values[2 * i + 1], numbers.p);
            const m = c2 * (c1 === -1 ? betaSymbol : 1);
            const bit = c1 === 0 ? 'unknown' : m === 0 ? 'zero' : m === 1 ? 'square' : 'non-square';
            const b = json.blocks[i];
            if (b.beta !== betaSymbol || b.c1 !== c1 || b.c2 !== c2 || b.bit !== bit)
                ++wrong;
            if (i % 50 === 49) {
                await new Promise((resolve) => setTimeout(resolve, 0));
                if (token !== generation)
                    return;
            }
        }
        const checked = [h('p', { class: wrong ? 'alarm' : 'ok', role: wrong ? 'alert' : null }, h('span', { 'aria-hidden': 'true' }, wrong ? '✗ ' : '✓ '), wrong
            ? tr(`In JavaScript (BigInt) nachgerechnet: Bei ${wrong} von ${n} Blöcken STIMMEN die Symbole NICHT.`, `Worked out in JavaScript (BigInt): in ${wrong} of ${n} blocks the symbols DO NOT AGREE.`)
            : tr(`In JavaScript (BigInt) nachgerechnet: Die Symbole ${n === 1 ? 'des Blocks' : `aller ${grouped(n)} Blöcke`} stimmen (Eulers Kriterium: x^((p − 1)/2) mod p).`,
                `Worked out in JavaScript (BigInt): the symbols of ${n === 1 ? 'the block' : `all ${grouped(n)} blocks`} agree (Euler's criterion: x^((p - 1) / 2) mod p).`))];
        if (json.checked !== null)
            checked.push(keyCheckText(numbers, numbers.a < 0n ? -numbers.a : numbers.a));
        check.replaceChildren(...checked);
    }

    function cancelAttack() {
        if (attack === null)
            return;
        ++generation;
        stopWorkers();
        progress.value = 0;
        progress.max = 1;
        progressText.textContent = tr('Abgebrochen.', 'Cancelled.');
        startButton.hidden = true;
        finish();
    }

    for (const button of attackButtons)
        button.addEventListener('click', () => planAttack(button.id));
    startButton.addEventListener('click', startAttack);
    cancelButton.addEventListener('click', cancelAttack);
    // a goes into the dialog only beside the key it belongs to.
    useA.addEventListener('click', () => {
        if (foundA === null || !usable())
            return;
        if (!sameKey(foundA.job).key) {
            useANote.replaceChildren(h('span', { class: 'alarm' }, tr(
                `a wird nicht übernommen: Es gehört zu dem Schlüssel, auf dem der Angriff lief (p = ${digitsOf(foundA.job.key.p)}), und im Dialog steht jetzt ein anderer (p, alpha oder beta weicht ab).`,
                `a is not put into the dialog: it belongs to the key the attack ran on (p = ${digitsOf(foundA.job.key.p)}), and the dialog now holds another (p, alpha or beta differs).`)));
            return;
        }
        useANote.replaceChildren();
        $('a').value = foundA.a;
    });
    for (const id of ['p', 'alpha', 'beta'])
        $(id).addEventListener('input', refreshButtons);

    // ---- The picture ---------------------------------------------------------------------------

    const figure = $('lab-plot');
    const SVG = 'http://www.w3.org/2000/svg';
    let rates = null;

    function s(tag, attributes, ...children) {
        const element = document.createElementNS(SVG, tag);
        for (const [name, value] of Object.entries(attributes ?? {}))
            element.setAttribute(name, value);
        element.append(...children);
        return element;
    }

    // The bit length of the dialog's p, when it is a key of the program's sizes.
    function currentBits() {
        const p = big($('p').value, dialogState.radix);
        const bits = p === null || p < 0n ? 0 : bitLength(p);
        return bits >= MIN_BITS && bits <= MAX_BITS ? bits : null;
    }


    // The time marks of the vertical axis, from a microsecond up.
    function timeMarks() {
        const marks = [[1e-6, '1 µs'], [1e-3, '1 ms'], [1, '1 s'], [60, '1 min'], [3600, tr('1 Stunde', '1 hour')], [DAY, tr('1 Tag', '1 day')],
            [YEAR, tr('1 Jahr', '1 year')], [1e3 * YEAR, tr('1.000 Jahre', '1,000 years')], [1e6 * YEAR, tr('1 Million Jahre', 'a million years')],
            [1e9 * YEAR, tr('1 Milliarde Jahre', 'a billion years')]];
        for (let e = 12; e <= 60; e += 3)
            marks.push([10 ** e * YEAR, tr(`${power(10, e)} Jahre`, `${power(10, e)} years`)]);
        return marks;
    }

    function drawPlot() {
        if (!rates)
            return;
        const series = [
            { key: 'clock', name: tr(`die Uhr absuchen (recover-key, ein Jahr, in ${workersText(rates.workers)})`, `searching the clock (recover-key, a year, in ${workersText(rates.workers)})`), color: '#1f4e9e', dash: '' },
            { key: 'rho', name: tr('Pollards Rho (ein Worker)', 'Pollard\'s rho (one worker)'), color: '#a00020', dash: '8 4' },
            { key: 'index', name: tr('Index-Kalkül (ein Worker)', 'index calculus (one worker)'), color: '#17661f', dash: '2 3' },
        ];
        const sizes = rates.sizes;
        const values = sizes.flatMap((x) => series.map((line) => x[line.key])).filter((v) => v > 0);
        const low = Math.floor(Math.log10(Math.min(...values)));
        const high = Math.ceil(Math.log10(Math.max(...values)));
        const [width, height, left, right, top, bottom] = [640, 410, 118, 16, 30, 46];
        const x = (bits) => left + ((bits - MIN_BITS) / (MAX_BITS - MIN_BITS)) * (width - left - right);
        const y = (seconds) => top + ((high - Math.log10(seconds)) / (high - low)) * (height - top - bottom);
        const title = tr('Erwartete Zeit, einen Schlüssel zu brechen, nach Bitlänge', 'Expected time to break a key, by bit length');
        const svg = s('svg', { viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-labelledby': 'plot-title plot-desc', class: 'plot-svg' },
            s('title', { id: 'plot-title' }, title),
            s('desc', { id: 'plot-desc' }, tr('Logarithmische Zeitachse; die Zahlen stehen in der Tabelle darunter.', 'Logarithmic time axis; the numbers are in the table below.')));
        for (const [seconds, label] of timeMarks()) {
            const log = Math.log10(seconds);
            if (log < low || log > high)
                continue;
            svg.append(s('line', { x1: left, x2: width - right, y1: y(seconds), y2: y(seconds), class: 'grid' }),
                s('text', { x: left - 6, y: y(seconds) + 4, 'text-anchor': 'end', class: 'tick' }, label));
        }
        for (let bits = MIN_BITS; bits <= MAX_BITS; bits += 20) {
            svg.append(s('line', { x1: x(bits), x2: x(bits), y1: top, y2: height - bottom, class: 'grid' }),
                s('text', { x: x(bits), y: height - bottom + 16, 'text-anchor': 'middle', class: 'tick' }, String(bits)));
        }
        svg.append(s('text', { x: (left + width - right) / 2, y: height - 8, 'text-anchor': 'middle', class: 'axis' }, tr('Bitlänge von p', 'bit length of p')),
            s('text', { x: left, y: top - 10, 'text-anchor': 'start', class: 'axis' }, tr('erwartete Zeit (logarithmisch)', 'expected time (logarithmic)')),
            s('rect', { x: left, y: top, width: width - left - right, height: height - top - bottom, class: 'frame' }));
        for (const line of series) {
            const points = sizes.filter((size) => size[line.key] > 0).map((size) => [x(size.bits), y(size[line.key])]);
            svg.append(s('polyline', { points: points.map((pt) => pt.join(',')).join(' '), fill: 'none', stroke: line.color, 'stroke-width': 2.5, 'stroke-dasharray': line.dash }));
            for (const [px, py] of points)
                svg.append(s('circle', { cx: px, cy: py, r: 3.5, fill: line.color }));
        }
        const bits = currentBits();
        if (bits !== null) {
            svg.append(s('line', { x1: x(bits), x2: x(bits), y1: top, y2: height - bottom, class: 'current' }),
                s('text', { x: Math.min(x(bits) + 4, width - right - 4), y: top + 14, 'text-anchor': x(bits) > width - 160 ? 'end' : 'start', class: 'current-label' },
                    tr(`dieser Schlüssel: ${bits} Bit`, `this key: ${bits} bits`)));
            for (const line of series) {
                // Between two measured sizes, the time runs straight on the log scale.
                const known = sizes.filter((size) => size[line.key] > 0);
                const after = known.findIndex((size) => size.bits >= bits);
                if (after < 0)
                    continue;
                const b = known[after];
                const a = known[Math.max(0, after - 1)];
                const f = b.bits === a.bits ? 0 : (bits - a.bits) / (b.bits - a.bits);
                const log = Math.log10(a[line.key]) + f * (Math.log10(b[line.key]) - Math.log10(a[line.key]));
                svg.append(s('circle', { cx: x(bits), cy: y(10 ** log), r: 6, fill: 'none', stroke: '#000', 'stroke-width': 2 }));
            }
        }
        const legend = h('ul', { class: 'legend' }, series.map((line) => h('li', null,
            h('span', { class: `swatch ${line.key}`, 'aria-hidden': 'true' }), line.name)));
        const table = h('details', { class: 'numbers' }, h('summary', null, tr('Die Zahlen', 'The numbers')),
            h('table', null, h('thead', null, h('tr', null, h('th', { scope: 'col' }, tr('Bit', 'bits')),
                series.map((line) => h('th', { scope: 'col' }, line.name)))),
            h('tbody', null, sizes.map((size) => h('tr', null, h('th', { scope: 'row' }, String(size.bits)),
                series.map((line) => h('td', null, size[line.key] > 0 ? duration(size[line.key]) : '–')))))));
        figure.replaceChildren(svg, h('figcaption', null, legend, paragraph(tr(
            `Gemessen in diesem Browser: die Uhr mit ${workersText(rates.workers)}, wie recover-key sie absucht, Rho und Index-Kalkül mit einem, wie dlog hier läuft. Die Zeitachse ist logarithmisch: Jede Marke ist ein Vielfaches der vorigen.`,
            `Measured in this browser: the clock with ${workersText(rates.workers)}, as recover-key searches it, rho and index calculus with one, as dlog runs here. The time axis is logarithmic: each mark is a multiple of the one before.`))), table);
    }

    let measuring = false;
    function measure() {
        if (measuring || rates || !dialogState.ready || dialogState.failed)
            return;
        measuring = true;
        // A worker of its own, so that an attack's Cancel leaves it alone.
        const entry = startWorker();
        entry.call('rates', { workers: workerCount() }).then((json) => {
            rates = json;
            drawPlot();
        }, (error) => {
            figure.replaceChildren(h('p', { class: 'alarm' }, error instanceof NotLoaded
                ? tr(`Die Raten ließen sich nicht messen: Die Datei ${error.message} kam nicht an.`, `The rates could not be measured: the file ${error.message} did not arrive.`)
                : tr('Die Raten ließen sich nicht messen.', 'The rates could not be measured.')));
        }).finally(() => entry.stop());
    }

    let plotSeen = false;
    if ('IntersectionObserver' in window) {
        new IntersectionObserver((entries, observer) => {
            if (entries.some((e) => e.isIntersecting)) {
                plotSeen = true;
                observer.disconnect();
                measure();
            }
        }, { rootMargin: '200px' }).observe(figure);
    } else {
        plotSeen = true;
    }
    $('p').addEventListener('input', drawPlot);

    // ---- The dialog's events -------------------------------------------------------------------

    dialog.listen((event) => {
        switch (event.kind) {
        case 'state':
            dialogState = event;
            refreshButtons();
            if (plotSeen)
                measure();
            break;
        case 'tracing':
            $(TRACES[event.which].id).setAttribute('aria-busy', 'true');
            break;
        case 'trace':
            if (event.json !== null && event.second !== null)
                lastSeconds[event.which === 0 ? 'key' : 'text'] = event.second;
            showSeconds();
            showTrace(event.which, event.json);
            if (event.which === 0)
                drawPlot();
            break;
        case 'clock':
            showClock(event);
            break;
        case 'done':
            refreshButtons();
            break;
        default:
            break;
        }
    });
})();
