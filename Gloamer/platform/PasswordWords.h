#pragma once

#include <QString>

namespace gloamer::PasswordWords {

// Whether a field's name or label says it holds a password: "password", "passwd", "passcode" and the
// two Hebrew spellings, as whole words, a Hebrew word also behind one joined prefix letter. Toolkits
// that draw a hidden entry as plain text (GTK 4 with visibility off) are caught by their label.
bool mentionsPassword(const QString& text);

} // namespace gloamer::PasswordWords
