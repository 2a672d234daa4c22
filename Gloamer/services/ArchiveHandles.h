#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "platform/FileHandle.h"

#include <memory>

namespace gloamer {

struct ArchiveReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteFree>;
using EntryHandle = std::unique_ptr<archive_entry, EntryFree>;

} // namespace gloamer
