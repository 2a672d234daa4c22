#pragma once

#include "services/ArchiveLibrary.h"

#include <memory>

namespace gloamer {

// Owners of libarchive objects, each freed through the loaded library's function.
struct ArchiveReadFree {
    decltype(ArchiveLibrary::read_free) free = nullptr;
    void operator()(archive* a) const { free(a); }
};
struct ArchiveWriteFree {
    decltype(ArchiveLibrary::write_free) free = nullptr;
    void operator()(archive* a) const { free(a); }
};
struct EntryFree {
    decltype(ArchiveLibrary::entry_free) free = nullptr;
    void operator()(archive_entry* e) const { free(e); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteFree>;
using EntryHandle = std::unique_ptr<archive_entry, EntryFree>;

} // namespace gloamer
