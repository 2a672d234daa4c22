#include "platform/PasswordWords.h"

#include <gtest/gtest.h>

using namespace gloamer;

TEST(PasswordWords, WholeWordsAndOneHebrewPrefix)
{
    struct Case {
        QString text;
        bool password;
    } cases[] = {
        {"Password", true},
        {"New passwd:", true},
        {"PASSCODE *", true},
        {"Passwords", false},
        {"passwordless login", false},
        {"Email", false},
        {"\u05e1\u05d9\u05e1\u05de\u05d4", true}, // סיסמה
        {"\u05d4\u05e1\u05d9\u05e1\u05de\u05d0", true}, // הסיסמא: "the password"
        {"\u05d4\u05d4\u05e1\u05d9\u05e1\u05de\u05d4", false}, // two prefixes
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordWords::mentionsPassword(c.text), c.password) << c.text.toStdString();
}
