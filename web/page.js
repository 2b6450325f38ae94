// The page's script: the dialog's fields and buttons driving the core compiled to WebAssembly,
// which runs in a worker (dialog-worker.js) so that a long command leaves the page responsive.
// The lab beside the dialog (lab.js) hears of its state, its commands and their traces through
// window.vorpelkDialog.
'use strict';
(function () {
    const COMMAND_CLOSE = 2; // the dialog's Cancel: Escape
    // A command still running after this long says so; a quicker one shows nothing.
    const BUSY_SIGN_MS = 100;
    const BUSY = 'Bitte warten …';
    // The page's folder holds only static files, so any web server can hand them out.
    const FROM_FILE = 'Vorpelk konnte seinen WebAssembly-Teil nicht laden: Die Seite muss von ' +
        'einem Webserver kommen, nicht aus einer Datei. Jeder Webserver für statische Dateien ' +
        'kann den entpackten Ordner ausliefern, etwa dieser, im Ordner gestartet:\n\n' +
        'python3 -m http.server -b 127.0.0.1\n\n' +
        'Dann ist die Seite unter http://127.0.0.1:8000/ zu finden.';
    const BROKEN = 'Vorpelk ist bei der Arbeit ausgefallen. Die Felder behalten ihre Texte; zum ' +
        'Weiterarbeiten die Seite neu laden.';

    const root = document.documentElement;
    const dialogWindow = document.querySelector('.window');
    const fields = new Map();
    for (const element of document.querySelectorAll('[data-field]'))
        fields.set(Number(element.dataset.field), element);
    const buttons = [...document.querySelectorAll('[data-command]')];
    const defaultButton = document.querySelector('[data-default]');
    const privateExponent = document.getElementById('a');
    const status = document.getElementById('status');
    const failureText = document.getElementById('failure-text');
    const box = document.getElementById('message');
    const boxText = document.getElementById('message-text');
    const boxOk = document.getElementById('message-ok');

    let worker = null;
    // The fields that each command reads, once the module has started; null until then.
    let reads = null;
    let busy = false;
    let busySign = 0;
    let failed = false;
    let radix = 10;
    // The lab's listeners, and what each traced command's trace is (0 key pair, 1 encryption,
    // 2 decryption).
    const listeners = new Set();
    const traces = {};
    for (const [id, which] of [['keypair', 0], ['encrypt', 1], ['decrypt', 2]])
        traces[document.getElementById(id).dataset.command] = which;

    function tell(event) {
        for (const listener of listeners)
            listener(event);
    }

    function state() {
        return { kind: 'state', ready: reads !== null, busy, refused: !reads || failed ||
            (busy && status.textContent === BUSY), failed, radix };
    }

    function notLoaded(file) {
        return `Vorpelk konnte nicht geladen werden: Die Datei ${file} kam nicht an. Bitte die ` +
            'Verbindung prüfen und die Seite neu laden.';
    }

    function setButtonsEnabled(enabled) {
        for (const button of buttons)
            button.setAttribute('aria-disabled', String(!enabled));
        tell(state());
    }

    // The dialog cannot work (a file did not arrive, or the module stopped): the notice says why
    // above it, and the dialog stays visibly unusable. The fields keep their texts to be copied.
    function fail(text) {
        if (failed)
            return;
        failed = true;
        busy = false;
        clearTimeout(busySign);
        setButtonsEnabled(false);
        status.textContent = '';
        failureText.textContent = text;
        root.dataset.failed = '';
        delete root.dataset.busy;
        tell(state());
    }

    function showMessage(text) {
        boxText.textContent = text;
        box.showModal();
        boxOk.focus();
    }

    function download(name, bytes) {
        const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        link.hidden = true;
        document.body.append(link);
        link.click();
        link.remove();
        // The download has taken the bytes by then.
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    // While a command runs nothing else does and no field takes typing (see refuseTyping); past
    // BUSY_SIGN_MS the caption says so and the buttons look unavailable.
    function beginBusy() {
        busy = true;
        root.dataset.busy = '';
        tell(state());
        busySign = setTimeout(() => {
            status.textContent = BUSY;
            setButtonsEnabled(false);
        }, BUSY_SIGN_MS);
    }

    function endBusy() {
        clearTimeout(busySign);
        busy = false;
        status.textContent = '';
        setButtonsEnabled(true);
        delete root.dataset.busy;
    }

    // Hands one command to the module with the texts of the fields it reads. Refused, as the
    // disabled-looking buttons say, until the module runs, while a command runs and while the
    // message box is open.
    function run(command) {
        if (!reads || busy || failed || box.open)
            return;
        const texts = (reads[command] ?? []).map((id) => [id, fields.get(id).value]);
        beginBusy();
        worker.postMessage({ kind: 'command', command, texts });
        if (traces[command] !== undefined)
            tell({ kind: 'tracing', which: traces[command] });
    }

    // Shows what the command did once it has run to its end: the fields it wrote, its file and,
    // last, its message.
    function show({ written, file, message, second }) {
        for (const [id, text] of written)
            fields.get(id).value = text;
        if (file)
            download(file.name, file.bytes);
        endBusy();
        tell({ kind: 'done', written: written.map(([id]) => id), second });
        if (message)
            showMessage(message);
    }

    function ready(data) {
        reads = data.reads;
        radix = data.radix;
        status.textContent = '';
        setButtonsEnabled(true);
        root.dataset.ready = 'true';
    }

    // Starts the worker and, in it, the module's session with the radix text of the address.
    function startModule() {
        // Chromium starts no worker in a page opened from a file.
        const notStarted = () =>
            (location.protocol === 'file:' ? FROM_FILE : notLoaded('dialog-worker.js'));
        try {
            worker = new Worker('dialog-worker.js');
        } catch (error) {
            fail(notStarted());
            return;
        }
        const answers = {
            ready,
            done: show,
            trace: tell,
            clock: tell,
            failed: (data) => fail(notLoaded(data.file)),
            broken: () => fail(BROKEN),
        };
        worker.addEventListener('message', ({ data }) => answers[data.kind](data));
        // Before the start the worker's own script did not arrive; later the worker stopped.
        worker.addEventListener('error', (event) => {
            event.preventDefault();
            fail(reads ? BROKEN : notStarted());
        });
        const radix = new URLSearchParams(location.search).get('radix') ?? '';
        const commands = [COMMAND_CLOSE, ...buttons.map((b) => Number(b.dataset.command))];
        worker.postMessage({ kind: 'start', radix, commands, traces });
    }

    // The private exponent reaches no file, so a reload or a closed tab would lose the key
    // pair: while the page holds one the browser asks first.
    function warnBeforeLeaving(event) {
        if (privateExponent.value.trim() === '')
            return;
        event.preventDefault();
        event.returnValue = '';
    }

    // Enter and Escape act on the dialog from its own controls and from the page around it, not
    // from the lab's.
    function onKeyDown(event) {
        if (box.open || event.isComposing || event.target.closest?.('#lab'))
            return;
        if (event.key === 'Escape') {
            event.preventDefault();
            run(COMMAND_CLOSE);
        } else if (event.key === 'Enter' && !event.shiftKey && !event.ctrlKey && !event.altKey &&
                   event.target.matches('input, textarea') &&
                   !event.target.hasAttribute('data-want-return')) {
            // Enter in any field but the plaintext presses the default button.
            event.preventDefault();
            defaultButton.click();
        }
    }

    // What is typed while a command runs would be lost where the command writes: it is refused.
    // (Making the fields read-only instead would lay out a long text twice.)
    function refuseTyping(event) {
        if (busy && dialogWindow.contains(event.target))
            event.preventDefault();
    }

    // The bit-length field takes digits only, as typed.
    function digitsOnly(event) {
        if (event.inputType === 'insertText' && event.data && /\D/.test(event.data))
            event.preventDefault();
    }

    for (const button of buttons)
        button.addEventListener('click', () => run(Number(button.dataset.command)));
    boxOk.addEventListener('click', () => box.close());
    // As in a message box, a click beside the button leaves the keyboard on OK.
    box.addEventListener('mousedown', (event) => {
        if (!event.target.closest('button'))
            event.preventDefault();
    });
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('beforeinput', refuseTyping);
    for (const element of document.querySelectorAll('input[inputmode="numeric"]'))
        element.addEventListener('beforeinput', digitsOnly);
    window.addEventListener('beforeunload', warnBeforeLeaving);

    // The lab's view of the dialog: listen(f) calls f with the state at once and then with every
    // event ({kind: 'state' | 'tracing' | 'done' | 'trace' | 'clock', ...}); holdClock(text) has
    // every later key pair and encryption read that second (empty text: the running clock).
    window.vorpelkDialog = {
        listen(listener) {
            listeners.add(listener);
            listener(state());
        },
        holdClock(text) {
            if (worker && !failed)
                worker.postMessage({ kind: 'clock', text });
        },
    };
    startModule();
})();
