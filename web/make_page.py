#!/usr/bin/env python3
"""Writes the page (index.html) from the dialog template of the resource script, so that the
page and the Windows dialog share one layout, one set of texts and one tab order; below the
dialog, the lab's markup with its fixed texts in German and, for ?lang=en, in English.

Usage: make_page.py RC IDS_H ICON_TXT PAGE_CSS OUT_HTML
"""
import html
import json
import re
import sys

# The files beside index.html that the page's footer links to, as the build and the web zip name
# them, with the links' texts (the files themselves are in English).
NOTICES = [("LICENSE.txt", "Lizenz"), ("THIRD-PARTY.txt", "Software Dritter")]

# The page's element ids for the dialog's identifiers.
ELEMENT_IDS = {
    "IDC_PLAINTEXT": "plaintext",
    "IDC_CIPHERTEXT": "ciphertext",
    "IDC_ALPHA": "alpha",
    "IDC_BETA": "beta",
    "IDC_P": "p",
    "IDC_A": "a",
    "IDC_BITS": "bits",
    "IDC_ENCRYPT": "encrypt",
    "IDC_DECRYPT": "decrypt",
    "IDC_NEW_KEYPAIR": "keypair",
    "IDC_SAVE_PUBLIC_KEY": "save-public-key",
    "IDC_SAVE_CIPHERTEXT": "save-ciphertext",
}
# Names for screen readers where a button's text is only a sign; the visible text stays.
ACCESSIBLE_NAMES = {"IDC_ENCRYPT": "verschlüsseln", "IDC_DECRYPT": "entschlüsseln"}
CLASSES = {"BUTTON_CLASS": "BUTTON", "EDIT_CLASS": "EDIT", "STATIC_CLASS": "STATIC"}
# What the page says until its script has the module running, and when it cannot: the script
# replaces the failure's text with the reason when it knows one.
LOADING = "wird geladen …"
LOAD_FAILED = "Vorpelk konnte nicht geladen werden: Ein Teil der Seite kam nicht an."
NO_SCRIPT = ("Vorpelk braucht JavaScript: Bitte JavaScript für diese Seite erlauben und die Seite "
             "neu laden.")
RELOAD = "Seite neu laden"

# The lab's fixed texts: German in the markup, English for lab.js to put in with ?lang=en. (The
# dialog's texts stay German in either language, marked so.) Whatever the lab writes itself,
# lab.js says in the page's language.
LAB_TEXTS = {
    "link": ("Zum Labor: jeder Schritt nachgerechnet, die Schlüssel angegriffen",
             "To the lab: every step worked out, the keys attacked"),
    "title": ("Labor", "Lab"),
    "why_title": ("Wozu ist das?", "What is this for?"),
    "why_1": ("Vorpelk verschlüsselt mit einem öffentlichen Schlüssel modulo einer sicheren "
              "Primzahl, auf echten Zahlen, die man selbst nachrechnen kann. p ist eine sichere "
              "Primzahl: p = 2q + 1, und q ist ebenfalls prim. alpha ist ein Erzeuger: seine "
              "Potenzen modulo p durchlaufen jede Zahl von 1 bis p − 1. a ist der private "
              "Exponent, eine Zufallszahl von 0 bis p − 2, und beta = alpha^a mod p. p, alpha "
              "und beta bilden den öffentlichen Schlüssel; wer a kennt, kann entschlüsseln.",
              "Vorpelk encrypts with a public key modulo a safe prime, on real numbers that you "
              "can work out yourself. p is a safe prime: p = 2q + 1 with q prime as well. alpha "
              "is a generator: its powers modulo p run through every number from 1 to p − 1. a "
              "is the private exponent, a random number from 0 to p − 2, and beta = alpha^a mod "
              "p. p, alpha and beta are the public key; whoever knows a can decrypt."),
    "why_2": ("Jeder Block m des Textes wird zum Paar c1 = alpha^k mod p, c2 = m · beta^k mod p, "
              "mit einem frischen Zufallsexponenten k; zurück geht es mit m = c2 · (c1^a)^−1 mod "
              "p.",
              "Every block m of the text becomes the pair c1 = alpha^k mod p, c2 = m · beta^k mod "
              "p, with a fresh random exponent k; m = c2 · (c1^a)^−1 mod p gives it back."),
    "why_3": ("Das Programm ist zum Lernen da, nicht für Geheimnisse: Seine Zufallszahlen kommen "
              "aus der Uhrzeit, seine Schlüssel haben höchstens 200 Bit, und jeder Block verrät "
              "ein Bit. Die Angriffe unten zeigen es an seinen eigenen Schlüsseln.",
              "The program is for learning, not for secrets: its random numbers come from the "
              "clock, its keys have at most 200 bits, and every block gives one bit away. The "
              "attacks below show it on its own keys."),
    "second_title": ("Sekunde wählen", "Choose a second"),
    "second_intro": ("Alle Zufallszahlen des Programms kommen aus der Sekunde der Uhr. Ist eine "
                     "Sekunde gewählt, liest jedes Schlüsselpaar und jede Verschlüsselung des "
                     "Dialogs sie statt der Uhr, sodass eine Klasse dieselben Zahlen bekommt wie "
                     "mit vorpelk-cli --at: mit 2026-12-22T10:00:14Z und der Bitlänge 24 etwa "
                     "p = 15090443.",
                     "Every random number of the program comes from the clock's second. With a "
                     "second chosen, every key pair and encryption of the dialog reads it instead "
                     "of the clock, so that a class gets the same numbers as with vorpelk-cli "
                     "--at: with 2026-12-22T10:00:14Z and the bit length 24, for instance, "
                     "p = 15090443."),
    "second_label": ("Sekunde", "Second"),
    "second_help": ("@SEKUNDEN oder JJJJ-MM-TTTHH:MM:SSZ (UTC), auch JJJJ-MM-TT; leer: die "
                    "laufende Uhr.",
                    "@SECONDS or YYYY-MM-DDTHH:MM:SSZ (UTC), also YYYY-MM-DD; empty: the running "
                    "clock."),
    "trace_title": ("Schritt für Schritt", "Step by step"),
    "trace_intro": ("Das letzte Schlüsselpaar, die letzte Verschlüsselung und die letzte "
                    "Entschlüsselung des Dialogs, mit jedem Schritt des Programms in der Sekunde "
                    "noch einmal gerechnet, die der Befehl las, wie vorpelk-cli trace sie zeigt. "
                    "Jeder Schritt klappt auf; „Selbst nachgerechnet“ rechnet ihn in JavaScript "
                    "(BigInt) nach, ohne das Programm.",
                    "The dialog's last key pair, encryption and decryption, each step of the "
                    "program computed again at the second the command read, as vorpelk-cli trace "
                    "shows them. Every step opens; “Worked out here” redoes it in JavaScript "
                    "(BigInt), without the program."),
    "trace_keygen": ("Das letzte Schlüsselpaar", "The last key pair"),
    "trace_encrypt": ("Die letzte Verschlüsselung", "The last encryption"),
    "trace_decrypt": ("Die letzte Entschlüsselung", "The last decryption"),
    "no_keygen": ("Noch kein Schlüsselpaar erzeugt.", "No key pair made yet."),
    "no_encrypt": ("Noch nichts verschlüsselt.", "Nothing encrypted yet."),
    "no_decrypt": ("Noch nichts entschlüsselt.", "Nothing decrypted yet."),
    "attack_title": ("Angriffe", "Attacks"),
    "attack_intro": ("Die Angriffe von vorpelk-cli auf die Schlüssel des Programms, mit den "
                     "Zahlen des Dialogs: recover-key und recover-text suchen die Sekunde, aus "
                     "der ein Schlüssel oder ein Geheimtext stammt, dlog berechnet a aus p, alpha "
                     "und beta allein, leak liest ein Bit jedes Blocks. Jeder Angriff zeigt "
                     "zuerst seinen Plan und beginnt erst mit „Starten“; er läuft in Web Workern "
                     "neben der Seite, und „Abbrechen“ hält ihn an.",
                     "vorpelk-cli's attacks on the program's keys, with the dialog's numbers: "
                     "recover-key and recover-text search for the second a key or a ciphertext "
                     "comes from, dlog computes a from p, alpha and beta alone, leak reads one "
                     "bit of every block. Each attack shows its plan first and begins only with "
                     "“Start”; it runs in Web Workers beside the page, and “Cancel” stops it."),
    "window_legend": ("Fenster der Suche nach der Sekunde", "The window of the search for the second"),
    "from_label": ("von", "from"),
    "to_label": ("bis", "to"),
    "window_help": ("In den Formen der Sekunde oben; leer: die 366 Tage bis jetzt (bis zur "
                    "gewählten Sekunde, wenn eine gewählt ist).",
                    "In the forms of the second above; empty: the 366 days up to now (up to the "
                    "chosen second, where one is chosen)."),
    "recover_key": ("Schlüssel finden (recover-key)", "Find the key (recover-key)"),
    "recover_text": ("Text lesen (recover-text)", "Read the text (recover-text)"),
    "dlog": ("a berechnen (dlog)", "Compute a (dlog)"),
    "method_label": ("Verfahren", "Method"),
    "method_fastest": ("das schnellste", "the fastest"),
    "method_rho": ("Pollards Rho", "Pollard's rho"),
    "method_bsgs": ("Baby-Step-Giant-Step", "baby-step giant-step"),
    "method_index": ("Index-Kalkül", "index calculus"),
    "leak": ("Ein Bit je Block (leak)", "One bit a block (leak)"),
    "start": ("Starten", "Start"),
    "cancel": ("Abbrechen", "Cancel"),
    "progress": ("Fortschritt des Angriffs", "The attack's progress"),
    "result_title": ("Ergebnis", "Result"),
    "check_title": ("Prüfung", "Check"),
    "use_a": ("a in den Dialog übernehmen", "Put a into the dialog"),
    "plot_title": ("Ein Bild", "A picture"),
    "plot_intro": ("Wie lange es dauert, einen Schlüssel zu brechen, nach seiner Bitlänge: die "
                   "Uhr absuchen (ein Jahr Sekunden), Pollards Rho und Index-Kalkül, aus Raten, "
                   "die dieser Browser eben gemessen hat.",
                   "How long it takes to break a key, by its bit length: searching the clock (a "
                   "year of seconds), Pollard's rho and index calculus, from rates that this "
                   "browser has just measured."),
    "plot_wait": ("Die Raten werden gemessen …", "Measuring the rates …"),
}


def fail(message):
    sys.exit(f"make_page.py: {message}")


def read_ids(path):
    ids = {}
    with open(path, encoding="ascii") as header:
        for line in header:
            m = re.match(r"#define\s+(IDC_\w+)\s+\(?(-?\d+)\)?", line)
            if m:
                ids[m.group(1)] = int(m.group(2))
    return ids


def c_string(literal):
    """The bytes of a C string literal of the resource script, decoded as Windows-1252."""
    body = literal[1:-1]
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            if m:
                out.append(int(m.group(0), 8))
                i += 1 + len(m.group(0))
                continue
            escapes = {"n": 10, "t": 9, "\\": 92, '"': 34}
            if body[i + 1] not in escapes:
                fail(f"unknown escape in {literal}")
            out.append(escapes[body[i + 1]])
            i += 2
            continue
        if c == '"' and body[i + 1:i + 2] == '"':
            i += 1
        out.extend(c.encode("cp1252"))
        i += 1
    return out.decode("cp1252")


def split_fields(text):
    """Splits a statement's arguments at the commas outside string literals."""
    fields, current, quoted = [], "", False
    for c in text:
        if c == '"':
            quoted = not quoted
        if c == "," and not quoted:
            fields.append(current.strip())
            current = ""
        else:
            current += c
    fields.append(current.strip())
    return fields


def read_dialog(path):
    with open(path, encoding="cp1252") as rc:
        source = re.sub(r"/\*.*?\*/", " ", rc.read(), flags=re.S)
    m = re.search(r"^VORPELK\s+DIALOG\s+([^\n]*)\n(.*?)^BEGIN\n(.*?)^END", source, re.M | re.S)
    if not m:
        fail("no dialog VORPELK in the resource script")
    x, y, width, height = (int(v, 0) for v in split_fields(m.group(1)))
    options = m.group(2)
    caption = c_string(re.search(r'^CAPTION\s+(".*")', options, re.M).group(1))
    font = re.search(r'^FONT\s+(\d+)\s*,\s*(".*")', options, re.M)
    controls = []
    for statement in re.split(r"^\s*CONTROL\b", m.group(3), flags=re.M)[1:]:
        text, ident, klass, style, cx, cy, cw, ch = split_fields(" ".join(statement.split()))
        controls.append({
            "text": c_string(text),
            "id": ident,
            "class": CLASSES[klass],
            "style": {s.strip() for s in style.split("|")},
            "rect": (int(cx), int(cy), int(cw), int(ch)),
        })
    return {"caption": caption, "size": (width, height), "font_points": int(font.group(1)),
            "font": c_string(font.group(2)), "controls": controls}


def icon_svg(path):
    """The program's icon as an SVG picture: one bar per run of black or white pixels."""
    rows = [line.rstrip("\n") for line in open(path, encoding="ascii") if not line.startswith(";")]
    squares = []
    for y, row in enumerate(rows):
        for run in re.finditer(r"#+|-+", row):
            fill = "#000" if run.group(0)[0] == "#" else "#fff"
            squares.append(f"<rect x='{run.start()}' y='{y}' width='{len(run.group(0))}' "
                           f"height='1' fill='{fill}'/>")
    svg = ("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32' shape-rendering='crispEdges'>"
           + "".join(squares) + "</svg>")
    return "data:image/svg+xml," + svg.replace("#", "%23").replace("<", "%3C").replace(">", "%3E")


def position(rect, origin):
    x, y, w, h = rect
    return f"--x:{x - origin[0]};--y:{y - origin[1]};--w:{w};--h:{h}"


def inside(rect, box):
    x, y, w, h = rect
    bx, by, bw, bh = box
    return bx <= x and by <= y and x + w <= bx + bw and y + h <= by + bh


def element(control, ids, origin, label_for):
    """The HTML of one control, placed relative to origin (its group box, or the dialog)."""
    style = control["style"]
    text = html.escape(control["text"], quote=False)
    place = position(control["rect"], origin)
    ident = control["id"]
    if control["class"] == "STATIC":
        target = f' for="{label_for}"' if label_for else ""
        return f'<label class="label"{target} style="{place}">{text}</label>'
    if ident not in ELEMENT_IDS:
        fail(f"control {ident} has no element id")
    number = ids[ident]
    name = ELEMENT_IDS[ident]
    focus = "" if "WS_TABSTOP" in style else ' tabindex="-1"'
    if control["class"] == "BUTTON":
        default = "BS_DEFPUSHBUTTON" in style
        classes = "button default" if default else "button"
        extra = " data-default" if default else ""
        if ident in ACCESSIBLE_NAMES:
            extra += f' aria-label="{ACCESSIBLE_NAMES[ident]}"'
        # Refused until the module runs: the script enables the buttons then.
        return (f'<button type="button" id="{name}" class="{classes}" data-command="{number}"'
                f'{extra}{focus} aria-disabled="true" style="{place}">{text}</button>')
    common = (f'id="{name}" data-field="{number}" spellcheck="false" autocomplete="off" '
              f'autocapitalize="off"{focus}')
    if "ES_WANTRETURN" in style:
        common += " data-want-return"
    if "ES_MULTILINE" not in style:
        mode = ' inputmode="numeric"' if "ES_NUMBER" in style else ""
        return f'<input type="text" class="edit" {common}{mode} style="{place}">'
    classes = ["edit"]
    if "WS_VSCROLL" in style:
        classes.append("vscroll")
    wrap = ' wrap="off"' if "ES_AUTOHSCROLL" in style else ""
    return f'<textarea class="{" ".join(classes)}" {common}{wrap} style="{place}"></textarea>'


def body(dialog, ids):
    controls = dialog["controls"]
    lines = []
    group = None
    for i, control in enumerate(controls):
        is_group = control["class"] == "BUTTON" and "BS_GROUPBOX" in control["style"]
        if group and (is_group or not inside(control["rect"], group["rect"])):
            lines.append("</section>")
            group = None
        if is_group:
            group = control
            title = html.escape(control["text"], quote=False)
            heading = f"group-{len(lines)}"
            lines.append(f'<section class="group" role="group" aria-labelledby="{heading}" '
                         f'style="{position(control["rect"], (0, 0))}">'
                         f'<span class="group-title" id="{heading}">{title}</span>')
            continue
        origin = group["rect"][:2] if group else (0, 0)
        label_for = None
        if control["class"] == "STATIC" and i + 1 < len(controls):
            following = controls[i + 1]
            if following["class"] == "EDIT":
                label_for = ELEMENT_IDS[following["id"]]
        lines.append(element(control, ids, origin, label_for))
    if group:
        lines.append("</section>")
    return "\n".join(lines)


def notice(caption, text, button, ident=None):
    """A box like the message box that says why the dialog cannot work, with a way to reload."""
    attributes = f' id="{ident}"' if ident else ""
    text_id = f' id="{ident}-text"' if ident else ""
    return (f'<div class="box notice"{attributes} role="alert" lang="de">'
            f'<div class="caption">{caption}</div>'
            f'<div class="box-body"><span class="box-icon" aria-hidden="true">!</span>'
            f'<p{text_id}>{html.escape(text, quote=False)}</p></div>'
            f'<div class="box-buttons">{button}</div></div>')


def footer():
    """The links to the licence and the third-party notices, below the dialog."""
    links = " ".join(f'<a href="{name}" hreflang="en" target="_blank">{html.escape(text)}</a>'
                     for name, text in NOTICES)
    return f'<footer class="notices" lang="de">{links}</footer>'


def lab_text(key, tag="span", attributes=""):
    """An element holding one of the lab's fixed texts, in German, with its key for lab.js."""
    return f'<{tag} data-t="{key}"{attributes}>{html.escape(LAB_TEXTS[key][0], quote=False)}</{tag}>'


def lab_button(ident, key, extra=""):
    # Refused until the module runs, like the dialog's buttons.
    return lab_text(key, "button", f' type="button" id="{ident}" class="button" aria-disabled="true"{extra}')


def lab():
    """The lab below the dialog: what it is for, the chosen second, the traces of the dialog's
    last commands, the attacks and the picture. lab.js fills it."""
    t = lab_text
    traces = "\n".join(
        f'<section class="trace-part" aria-labelledby="{name}-title">'
        + t(f"trace_{which}", "h4", f' id="{name}-title"')
        + f'<div id="{name}" class="trace" aria-labelledby="{name}-title">'
        + t(f"no_{which}", "p", ' class="empty"') + "</div></section>"
        for which, name in (("keygen", "trace-keygen"), ("encrypt", "trace-encrypt"),
                            ("decrypt", "trace-decrypt")))
    # The English texts as JSON inside the page; no "</" can end the script early.
    english = json.dumps({k: v[1] for k, v in LAB_TEXTS.items()}, ensure_ascii=False)
    english = english.replace("</", "<\\/")
    methods = "".join(
        t(key, "option", f' value="{value}"')
        for value, key in (("", "method_fastest"), ("rho", "method_rho"), ("bsgs", "method_bsgs"),
                           ("index", "method_index")))
    return f"""<section id="lab" class="lab" aria-labelledby="lab-title" tabindex="-1">
<div class="caption">{t("title", "h2", ' id="lab-title"')}</div>
<div class="lab-body">
<section class="lab-part" aria-labelledby="lab-why">
{t("why_title", "h3", ' id="lab-why"')}
{t("why_1", "p")}
{t("why_2", "p")}
{t("why_3", "p")}
</section>
<section class="lab-part" aria-labelledby="lab-second-title">
{t("second_title", "h3", ' id="lab-second-title"')}
{t("second_intro", "p")}
<p class="lab-field">{t("second_label", "label", ' for="lab-second"')}<input type="text" id="lab-second" class="edit" spellcheck="false" autocomplete="off" autocapitalize="off" aria-describedby="lab-second-help lab-second-note"></p>
{t("second_help", "p", ' id="lab-second-help" class="help"')}
<p id="lab-second-note" class="note" role="status"></p>
<p id="lab-seconds" class="note"></p>
</section>
<section class="lab-part" aria-labelledby="lab-trace-title">
{t("trace_title", "h3", ' id="lab-trace-title"')}
{t("trace_intro", "p")}
{traces}
</section>
<section class="lab-part" aria-labelledby="lab-attack-title">
{t("attack_title", "h3", ' id="lab-attack-title"')}
{t("attack_intro", "p")}
<fieldset class="attack-window">
{t("window_legend", "legend")}
<p class="lab-field"><span class="pair">{t("from_label", "label", ' for="lab-from"')}<input type="text" id="lab-from" class="edit" spellcheck="false" autocomplete="off" autocapitalize="off" aria-describedby="lab-window-help"></span>
<span class="pair">{t("to_label", "label", ' for="lab-to"')}<input type="text" id="lab-to" class="edit" spellcheck="false" autocomplete="off" autocapitalize="off" aria-describedby="lab-window-help"></span></p>
{t("window_help", "p", ' id="lab-window-help" class="help"')}
</fieldset>
<div class="attack-buttons">
{lab_button("recover-key", "recover_key")}
{lab_button("recover-text", "recover_text")}
<span class="attack-dlog">{lab_button("dlog", "dlog")}
<span class="pair">{t("method_label", "label", ' for="dlog-method"')}<select id="dlog-method" class="select">{methods}</select></span></span>
{lab_button("leak", "leak")}
</div>
<div id="attack-plan" class="attack-plan" aria-live="polite"></div>
<div class="attack-run">
{lab_button("attack-start", "start", " hidden")}
{lab_button("attack-cancel", "cancel")}
<progress id="attack-progress" max="1" value="0" data-t-label="progress" aria-label="{html.escape(LAB_TEXTS["progress"][0])}"></progress>
<span id="attack-status" class="note" aria-live="polite"></span>
</div>
<div id="attack-note" class="attack-note"></div>
<div class="attack-out">
{t("result_title", "h4", ' id="attack-result-title"')}
<output id="attack-result" class="attack-result" aria-labelledby="attack-result-title"></output>
{t("check_title", "h4", ' id="attack-check-title"')}
<div id="attack-check" class="attack-check" aria-labelledby="attack-check-title"></div>
{lab_button("attack-use-a", "use_a")}
<p id="attack-use-a-note" class="note" role="status"></p>
</div>
</section>
<section class="lab-part" aria-labelledby="lab-plot-title">
{t("plot_title", "h3", ' id="lab-plot-title"')}
{t("plot_intro", "p")}
<figure id="lab-plot" class="plot" aria-labelledby="lab-plot-title">{t("plot_wait", "p", ' class="note"')}</figure>
</section>
</div>
</section>
<script type="application/json" id="lab-english">{english}</script>"""


def main():
    if len(sys.argv) != 6:
        fail("usage: make_page.py RC IDS_H ICON_TXT PAGE_CSS OUT_HTML")
    rc, ids_h, icon, css, out = sys.argv[1:]
    dialog = read_dialog(rc)
    ids = read_ids(ids_h)
    width, height = dialog["size"]
    caption = html.escape(dialog["caption"])
    with open(css, encoding="utf-8") as f:
        style = f.read()
    # Without JavaScript a link reloads the page; the failure's button works even when page.js
    # is what failed to arrive.
    no_script = notice(caption, NO_SCRIPT, f'<a class="button" href="">{RELOAD}</a>')
    failure = notice(caption, LOAD_FAILED, '<button type="button" class="button" '
                     f'onclick="location.reload()">{RELOAD}</button>', "failure")
    # The desk holds the dialog in view; whatever else the page comes to hold follows it below,
    # inside main. A failure to load is said above the dialog, which then looks and is unusable.
    page = f"""<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{caption}</title>
<link rel="icon" href="{icon_svg(icon)}">
<style>
{style}</style>
<noscript><style>.status {{ display: none; }} .client {{ opacity: 0.6; }}</style></noscript>
</head>
<body>
<main>
<div class="desk">
<noscript>{no_script}</noscript>
{failure}
<section class="window" aria-labelledby="caption" lang="de">
<div class="caption"><h1 id="caption">{caption}</h1><span class="status" id="status" role="status">{LOADING}</span></div>
<div class="client" style="--dialog-w:{width};--dialog-h:{height};--font-pt:{dialog["font_points"]}">
{body(dialog, ids)}
</div>
</section>
<p class="lab-link"><a href="#lab" data-t="link">{html.escape(LAB_TEXTS["link"][0])}</a><span id="lab-clock-sign" class="clock-sign" hidden></span></p>
</div>
{lab()}
</main>
{footer()}
<dialog id="message" class="box" lang="de" aria-labelledby="message-caption" aria-describedby="message-text">
<div class="caption" id="message-caption">{caption}</div>
<div class="box-body"><span class="box-icon" aria-hidden="true">i</span><p id="message-text"></p></div>
<div class="box-buttons"><button type="button" id="message-ok" class="button">OK</button></div>
</dialog>
<script src="page.js" onerror="document.documentElement.dataset.failed = 'page.js'"></script>
<script src="lab.js"></script>
</body>
</html>
"""
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


main()
