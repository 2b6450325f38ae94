// The page's session of the dialog: the core's state and the page's Form, the fields' texts
// in from the page and out to it, and one command at a time.
#pragma once

#include "app/form.h"
#include "web/web_form.h"

#include <string>

struct WebSession {
    AppState app;
    WebForm form;
    // For each field whose page text holds a character that Windows-1252 lacks, the message
    // that refuses it; empty for a field the core can take.
    std::string refusal[WEB_FIELD_COUNT];
    // The message of the last command for the page's box, UTF-8; empty when it showed none.
    std::string message;
};

// Starts the session: the radix from the page address's radix text, as the dialog's command
// line would give it, and the numbers at 0.
void session_start(WebSession &s, const char *radix_text);

// Releases the numbers for good; the page never does, since it has no end.
void session_end(WebSession &s);

// Returns the fields that the command reads, as bits 1 << (id - WEB_FIRST_FIELD); 0 for an
// identifier that reads none.
unsigned session_fields_read(int command);

// Sets field id from the page's UTF-8 text: Windows-1252 with CR LF line breaks, the conversion
// of vorpelk-cli. A text with a character that Windows-1252 lacks leaves the field empty and
// keeps the message that refuses it for the commands that read the field.
void session_set_field(WebSession &s, int id, const std::string &utf8);

// Runs the command on the fields set, after clearing the last command's results; a field it
// reads that holds a refused character stops it before it starts, with that message. When the
// command ends the dialog (Escape), the numbers are released and the session starts afresh.
void session_command(WebSession &s, int command);

// Returns field id as the page shows it: UTF-8 with LF line breaks.
std::string session_field(const WebSession &s, int id);

// Returns the message that refuses the UTF-8 character at the start of utf8.
std::string refusal_message(const std::string &utf8);
