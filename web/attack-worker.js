// One worker of the lab's attacks: a module instance of its own that answers the lab's stateless
// calls (plans, runs over a part of a window, readings, the plot's rates), one at a time, and
// reports a long run's progress as it goes. The page stops a run by ending the worker.
'use strict';
const encoder = new TextEncoder();
const decoder = new TextDecoder();
// The lab's argument slots: p, alpha, beta, a, the ciphertext, the method.
const SLOTS = ['p', 'alpha', 'beta', 'a', 'ciphertext', 'method'];

// Resolves to the started module; rejects with the name of the file that did not arrive.
function load() {
    try {
        importScripts('vorpelk.js');
    } catch (error) {
        return Promise.reject('vorpelk.js');
    }
    return Vorpelk().catch(() => Promise.reject('vorpelk.wasm'));
}

// Moves a text into an argument slot through the module's buffer (which may grow the memory, so
// that HEAPU8 is looked up afterwards).
function argument(core, slot, text) {
    const bytes = encoder.encode(text);
    const pointer = core._vorpelk_text_buffer(bytes.length + 1);
    core.HEAPU8.set(bytes, pointer);
    core._vorpelk_lab_arg(slot, bytes.length);
}

// The module's calls by name; first, last and second are clock seconds (unsigned 32 bits, which
// the call's i32 carries bit for bit).
const CALLS = {
    second: (core) => core._vorpelk_lab_second(),
    key_plan: (core, { radix, first, last }) => core._vorpelk_lab_key_plan(radix, first, last),
    key_run: (core, { radix, first, last }) => core._vorpelk_lab_key_run(radix, first, last),
    text_plan: (core, { radix, first, last }) => core._vorpelk_lab_text_plan(radix, first, last),
    text_run: (core, { radix, first, last }) => core._vorpelk_lab_text_run(radix, first, last),
    text_read: (core, { radix, second }) => core._vorpelk_lab_text_read(radix, second),
    dlog_plan: (core, { radix }) => core._vorpelk_lab_dlog_plan(radix),
    dlog_run: (core, { radix }) => core._vorpelk_lab_dlog_run(radix),
    leak: (core, { radix }) => core._vorpelk_lab_leak(radix),
    rates: (core, { workers }) => core._vorpelk_lab_rates(workers),
};

// The module calls this during a long run, ten times a second at most.
self.vorpelkReport = (phase, done, total) => postMessage({ kind: 'progress', phase, done, total });

const module = load();
module.then(() => postMessage({ kind: 'ready' }), (file) => postMessage({ kind: 'failed', file }));

// {id, call, args: {p, alpha, ...} or {text}, radix, first, last, second, workers}: answered by
// {kind: 'answer', id, json}, in the order asked.
onmessage = async ({ data }) => {
    let core;
    try {
        core = await module;
    } catch {
        return; // said above
    }
    try {
        if (data.call === 'second')
            argument(core, 0, data.args.text);
        else
            SLOTS.forEach((name, slot) => argument(core, slot, data.args?.[name] ?? ''));
        const pointer = CALLS[data.call](core, data);
        const json = decoder.decode(core.HEAPU8.subarray(pointer, pointer + core._vorpelk_length()));
        postMessage({ kind: 'answer', id: data.id, json });
    } catch (error) {
        // The module has stopped (out of memory, say): this worker can do nothing more.
        postMessage({ kind: 'broken', id: data.id, error: String(error) });
    }
};
