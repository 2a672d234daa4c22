#pragma once

#include <QStringView>

#include <vector>

// Character-level helpers the secret rules share. "Character" means a user-perceived character (an
// extended grapheme cluster); its properties are those of its first code point, so "é" written as
// "e" plus a combining accent is one lower-case letter.
namespace gloamer::SecretText {

// The characters of the text, in order, as views into it.
std::vector<QStringView> characters(QStringView text);

// Whether the text has more than `count` characters; stops counting once past it, so a long text
// costs no more than a short one.
bool hasMoreCharactersThan(QStringView text, qsizetype count);

// Length of the text in UTF-8 bytes (an unpaired surrogate counts as the three bytes of U+FFFD).
qsizetype utf8Length(QStringView text);

// Whether the UTF-16 offset falls between two characters (the ends of the text always do).
bool isCharacterBoundary(QStringView text, qsizetype offset);

char32_t firstCodePoint(QStringView character);
bool isLetter(QStringView character);
bool isNumber(QStringView character);
bool isUppercase(QStringView character);
bool isLowercase(QStringView character);
bool isWhitespace(QStringView character); // white space or line break
bool isAscii(QStringView text);

// The text has at least one character for which the predicate holds / all its characters do.
bool anyCharacter(QStringView text, bool (*predicate)(QStringView));
bool allCharacters(QStringView text, bool (*predicate)(QStringView));

} // namespace gloamer::SecretText
