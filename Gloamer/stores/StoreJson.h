#pragma once

#include "core/StoreFile.h"

#include <QByteArray>

#include <rapidjson/document.h>

#include <cstring>

// How every RapidJSON store file is parsed. A store file comes from disk and may be anything, so
// neither its nesting depth nor its length may be trusted.
namespace gloamer::StoreJson {

// Zero bytes after a parse buffer's end: the SSE2 string and white-space scans read in aligned
// 16-byte blocks, up to 15 bytes past the terminating zero.
inline constexpr qsizetype kPadding = 16;
static_assert(kPadding <= StoreFile::readSlack, "a store file read must have room for the padding");

// No store file nests deeper than a handful of levels (a folder's clip's verdict); a text nested far
// deeper is no store file at all.
inline constexpr int kMaxDepth = 64;

// The offset of the first array or object opened deeper than `kMaxDepth`, or -1 when there is none.
// Brackets inside strings do not count, and the text ends at the first zero byte outside a string, as
// the parse's does. One pass, mostly memchr through the strings.
inline qsizetype tooDeepAt(const char* text, qsizetype size)
{
    const char* p = text;
    const char* const end = text + size;
    int depth = 0;
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            const char* const start = ++p;
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
                if (!quote)
                    return -1; // an unterminated string: the parse fails on its own
                const char* escapes = quote;
                while (escapes > start && escapes[-1] == '\\')
                    --escapes;
                p = quote + 1;
                if ((quote - escapes) % 2 == 0)
                    break;
            }
            continue;
        }
        if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return p - text;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '\0') {
            return -1;
        }
        ++p;
    }
    return -1;
}

// Parses `bytes` in place; the document's strings then point into `bytes`, which must outlive it.
// The parse is iterative (its depth costs heap, never stack). A text nested deeper than `kMaxDepth`
// is refused before parsing, with `kParseErrorTermination` at the bracket too many: parsed, a file of
// a hundred million brackets takes tens of seconds and twenty times its size in memory before it
// fails. `bytes` gains `kPadding` zero bytes (in place when it has the spare capacity, as every store
// file read has); the text ends at the first zero byte, as it always has.
inline rapidjson::ParseResult parseInPlace(rapidjson::Document& document, QByteArray& bytes)
{
    if (const qsizetype deep = tooDeepAt(bytes.constData(), bytes.size()); deep >= 0)
        return {rapidjson::kParseErrorTermination, size_t(deep)};
    bytes.append(QByteArray(kPadding, '\0'));
    document.ParseInsitu<rapidjson::kParseIterativeFlag>(bytes.data());
    return {document.GetParseError(), document.GetErrorOffset()};
}

} // namespace gloamer::StoreJson
