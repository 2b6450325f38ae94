// Every command shows at most one message, and nothing after it: no field is written, no file
// asked for or written once the message is shown. A front end that cannot wait inside
// show_message (the page) shows the message when the command returns, and relies on this.
#include "app/form.h"
#include "app/memory_form.h"
#include "app/messages.h"
#include "engine/memory.h"
#include "tests/support/session_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class MessageLast : public SessionTest {
  protected:
    // Runs the command on the fields and checks the order of what it did.
    void expect_message_last(int command, unsigned fail_at = 0) {
        form.events.clear();
        memory_fail_at(fail_at);
        on_command(app, form, static_cast<uintptr_t>(command));
        memory_fail_at(0);
        size_t messages = 0;
        for (size_t i = 0; i < form.events.size(); ++i) {
            if (form.events[i].kind != FormEvent::MESSAGE)
                continue;
            ++messages;
            EXPECT_EQ(i + 1, form.events.size())
                << "command " << command << " went on after \"" << form.events[i].text << "\"";
        }
        EXPECT_LE(messages, 1u) << "command " << command;
    }
};

TEST_F(MessageLast, NoCommandActsAfterItsMessage) {
    // Field setups that reach every message of every command, and none.
    struct Setup {
        const char *bits, *alpha, *beta, *p, *a, *plaintext, *ciphertext;
    };
    const Setup setups[] = {
        {"", "", "", "", "", "", ""},
        {"19", "5", "", "", "", "", ""},
        {"201", "5", "8", "", "", "x", ""},
        {"abc", "5", "8", "23", "", "", ""},
        {"20", "5", "8", "23", "7", "", ""},
        {"20", "5", "8", "524287", "7", "x", ""},
        {"20", "5", "8", "zz", "zz", "Text", "1_2_3_"},
        {"40", "5", "8", "1099511627791", "", "Text", "1_2_"},
        {"40", "5", "8", "1099511627791", "99", "Text", ""},
        {"40", "5", "8", "-1099511627791", "-99", "Zeile\r\nZeile", "12_34_56_78_"},
    };
    const int commands[] = {IDC_NEW_KEYPAIR, IDC_ENCRYPT, IDC_DECRYPT, IDC_SAVE_PUBLIC_KEY,
                            IDC_SAVE_CIPHERTEXT};
    form.save_cancels = false;
    form.save_path = "file.txt";
    std::vector<std::string> seen;
    for (const Setup &s : setups) {
        for (int command : commands) {
            SCOPED_TRACE(testing::Message() << "bits " << s.bits << ", p " << s.p << ", a " << s.a
                                            << ", command " << command);
            form.fields.clear();
            form.set_field(IDC_BITS, s.bits);
            form.set_field(IDC_ALPHA, s.alpha);
            form.set_field(IDC_BETA, s.beta);
            form.set_field(IDC_P, s.p);
            form.set_field(IDC_A, s.a);
            form.set_field(IDC_PLAINTEXT, s.plaintext);
            form.set_field(IDC_CIPHERTEXT, s.ciphertext);
            expect_message_last(command);
            for (const std::string &m : form.messages())
                seen.push_back(m);
        }
    }
    // The setups reach all seven messages.
    for (const char *m : {MSG_ENTER_ALPHA, MSG_ENTER_BETA, MSG_ENTER_P, MSG_ENTER_PLAINTEXT,
                          MSG_ENTER_A, MSG_ENTER_CIPHERTEXT, MSG_BIT_LENGTH})
        EXPECT_NE(std::find(seen.begin(), seen.end(), m), seen.end()) << m;
}

// A command cut short by a failed allocation shows nothing, so nothing follows a message either.
TEST_F(MessageLast, CommandsCutShortShowNoMessage) {
    make_key(20);
    form.set_field(IDC_PLAINTEXT, "Kurz.");
    on_command(app, form, IDC_ENCRYPT);
    const int commands[] = {IDC_ENCRYPT, IDC_DECRYPT, IDC_NEW_KEYPAIR};
    for (int command : commands) {
        for (unsigned k = 1; k <= 12; ++k) {
            SCOPED_TRACE(testing::Message() << "command " << command << ", request " << k);
            expect_message_last(command, k);
            EXPECT_TRUE(form.messages().empty());
        }
    }
}

} // namespace
