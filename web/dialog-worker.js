// The dialog's module in a worker: each command runs to its end here, on the module's own Form,
// while the page stays free to show that it works. The page sends the texts of the fields that a
// command reads and gets back the fields it wrote, its file and its message; after a key pair, an
// encryption or a decryption, the lab's trace of it. The session's clock is held here too. Every
// message has a kind, and each kind the page sends has its handler in HANDLERS.
'use strict';
// The plaintext field's identifier: bit 0 of the module's field masks.
const FIRST_FIELD = 200;
const FIELD_COUNT = 7;
// A trace shows the first blocks of a long text and counts the rest.
const TRACE_BLOCKS = 20;
const encoder = new TextEncoder();
const decoder = new TextDecoder();
// The commands whose traces the lab shows: command -> 0 key pair, 1 encryption, 2 decryption.
let traced = {};

// Resolves to the started module; rejects with the name of the file that did not arrive.
function load() {
    try {
        importScripts('vorpelk.js');
    } catch (error) {
        return Promise.reject('vorpelk.js');
    }
    return Vorpelk().catch(() => Promise.reject('vorpelk.wasm'));
}

function textAt(core, pointer) {
    const length = core._vorpelk_length();
    return decoder.decode(core.HEAPU8.subarray(pointer, pointer + length));
}

// Hands a text to the module as UTF-8, followed by a zero byte; returns its byte count. The
// buffer may grow the module's memory, which replaces HEAPU8: it is looked up afterwards.
function textIn(core, text) {
    const bytes = encoder.encode(text);
    const pointer = core._vorpelk_text_buffer(bytes.length + 1);
    core.HEAPU8.set(bytes, pointer);
    return bytes.length;
}

// The field identifiers of a mask of the module's.
function fieldsOf(mask) {
    const ids = [];
    for (let bit = 0; bit < FIELD_COUNT; ++bit)
        if (mask & (1 << bit))
            ids.push(FIRST_FIELD + bit);
    return ids;
}

// Starts the session with the radix text of the page's address; answers with the fields that
// each of the page's commands reads, and the radix of its numbers.
function start(core, { radix, commands, traces }) {
    textIn(core, radix);
    core._vorpelk_start();
    traced = traces ?? {};
    const reads = {};
    for (const command of commands)
        reads[command] = fieldsOf(core._vorpelk_fields_read(command));
    postMessage({ kind: 'ready', reads, radix: core._vorpelk_radix() });
}

// Runs one command on the texts given ([id, text] pairs) and answers with what it did.
function run(core, { command, texts }) {
    for (const [id, text] of texts)
        core._vorpelk_set_field(id, textIn(core, text));
    core._vorpelk_command(command);
    const written = fieldsOf(core._vorpelk_fields_written())
        .map((id) => [id, textAt(core, core._vorpelk_field(id))]);
    let file = null;
    const name = core._vorpelk_file_name();
    if (name) {
        const fileName = textAt(core, name);
        const bytes = core._vorpelk_file_bytes();
        file = { name: fileName, bytes: core.HEAPU8.slice(bytes, bytes + core._vorpelk_length()) };
    }
    const message = core._vorpelk_message();
    const which = traced[command];
    // The second the key pair or encryption read (seconds past 2^31 come back negative).
    const second = which === 0 || which === 1 ? core._vorpelk_clock_last() >>> 0 : null;
    postMessage({ kind: 'done', written, file, message: message ? textAt(core, message) : null,
        second }, file ? [file.bytes.buffer] : []);
    // The trace follows once the page has the command's results; a command that wrote nothing
    // made nothing to trace.
    if (which !== undefined) {
        const json = written.length ? textAt(core, core._vorpelk_lab_trace(which, TRACE_BLOCKS)) : null;
        postMessage({ kind: 'trace', which, json, second });
    }
}

// Holds the clock of every later key pair and encryption at the second the text names, or lets
// it run where the text is empty or names none; answers with the second read.
function holdClock(core, { text }) {
    let answer = { ok: true, live: true };
    if (text.trim() !== '') {
        core._vorpelk_lab_arg(0, textIn(core, text.trim()));
        answer = JSON.parse(textAt(core, core._vorpelk_lab_second()));
    }
    core._vorpelk_clock_hold(answer.ok && !answer.live ? 1 : 0, answer.ok ? answer.second ?? 0 : 0);
    postMessage({ kind: 'clock', text, ...answer });
}

const HANDLERS = { start, command: run, clock: holdClock };

const module = load();
module.catch((file) => postMessage({ kind: 'failed', file }));

// Messages are answered in the order they came, each once the module has started.
onmessage = async (event) => {
    let core;
    try {
        core = await module;
    } catch {
        return; // said above
    }
    try {
        HANDLERS[event.data.kind](core, event.data);
    } catch (error) {
        // The module has stopped (out of memory, say): nothing more can run.
        postMessage({ kind: 'broken', error: String(error) });
    }
};
