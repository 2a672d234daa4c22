#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <QString>
#include <QStringList>

#include <expected>

namespace gloamer {

// libarchive, opened with dlopen on the first export or import: it and what it pulls in (libxml2,
// nettle, acl, bzip2) cost a launch nothing. Each member is the libarchive function of the same name
// without its "archive_" prefix, typed from the library's own header.
struct ArchiveLibrary {
    // The soname of libarchive 3.
    static constexpr const char* defaultName = "libarchive.so.13";

    // The library the backups use, opened once; the error says what is missing and what to install.
    static std::expected<const ArchiveLibrary*, QString> shared();
    // Opens `name` and resolves every function below. Never closed: the functions stay valid for the
    // life of the process.
    static std::expected<ArchiveLibrary, QString> open(const char* name);

    decltype(&::archive_error_string) error_string;
    decltype(&::archive_errno) errno_;

    decltype(&::archive_read_new) read_new;
    decltype(&::archive_read_free) read_free;
    decltype(&::archive_read_support_format_zip) read_support_format_zip;
    decltype(&::archive_read_open_filename) read_open_filename;
    decltype(&::archive_read_next_header) read_next_header;
    decltype(&::archive_read_data) read_data;

    decltype(&::archive_write_new) write_new;
    decltype(&::archive_write_free) write_free;
    decltype(&::archive_write_set_format_zip) write_set_format_zip;
    decltype(&::archive_write_set_format_option) write_set_format_option;
    decltype(&::archive_write_open_fd) write_open_fd;
    decltype(&::archive_write_header) write_header;
    decltype(&::archive_write_data) write_data;
    decltype(&::archive_write_close) write_close;
    decltype(&::archive_write_zip_set_compression_deflate) write_zip_set_compression_deflate;
    decltype(&::archive_write_zip_set_compression_store) write_zip_set_compression_store;

    decltype(&::archive_entry_new) entry_new;
    decltype(&::archive_entry_free) entry_free;
    decltype(&::archive_entry_pathname) entry_pathname;
    decltype(&::archive_entry_pathname_utf8) entry_pathname_utf8;
    decltype(&::archive_entry_filetype) entry_filetype;
    decltype(&::archive_entry_hardlink) entry_hardlink;
    decltype(&::archive_entry_symlink) entry_symlink;
    decltype(&::archive_entry_is_encrypted) entry_is_encrypted;
    decltype(&::archive_entry_size) entry_size;
    decltype(&::archive_entry_size_is_set) entry_size_is_set;
    decltype(&::archive_entry_set_pathname_utf8) entry_set_pathname_utf8;
    decltype(&::archive_entry_set_filetype) entry_set_filetype;
    decltype(&::archive_entry_set_perm) entry_set_perm;
    decltype(&::archive_entry_set_size) entry_set_size;
    decltype(&::archive_entry_set_mtime) entry_set_mtime;
};

} // namespace gloamer
