#pragma once

#include "core/StoreFile.h"

#include <QByteArray>

#include <rapidjson/document.h>

// How every RapidJSON store file is parsed. A store file comes from disk and may be anything, so
// neither its nesting depth nor its length may be trusted.
namespace gloamer::StoreJson {

// Zero bytes after a parse buffer's end: the SSE2 string and white-space scans read in aligned
// 16-byte blocks, up to 15 bytes past the terminating zero.
inline constexpr qsizetype kPadding = 16;
static_assert(kPadding <= StoreFile::readSlack, "a store file read must have room for the padding");

// Parses `bytes` in place; the document's strings then point into `bytes`, which must outlive it.
// The parse is iterative (its depth costs heap, never stack), so a file of a million nested brackets
// fails or parses like any other instead of overflowing the stack. `bytes` gains `kPadding` zero
// bytes (in place when it has the spare capacity, as every store file read has); the text ends at
// the first zero byte, as it always has.
inline rapidjson::ParseResult parseInPlace(rapidjson::Document& document, QByteArray& bytes)
{
    bytes.append(QByteArray(kPadding, '\0'));
    document.ParseInsitu<rapidjson::kParseIterativeFlag>(bytes.data());
    return {document.GetParseError(), document.GetErrorOffset()};
}

} // namespace gloamer::StoreJson
