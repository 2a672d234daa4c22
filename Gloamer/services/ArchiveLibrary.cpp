#include "services/ArchiveLibrary.h"

#include <dlfcn.h>

static_assert(ARCHIVE_VERSION_NUMBER / 1000000 == 3, "the soname below is that of libarchive 3");

namespace gloamer {

std::expected<ArchiveLibrary, QString> ArchiveLibrary::open(const char* name)
{
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return std::unexpected(
            QStringLiteral("The archive library %1 could not be opened (%2). Install libarchive 3 (Debian package "
                           "libarchive13) to export and import backups.")
                .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(::dlerror())));
    }
    ArchiveLibrary library;
    QStringList missing;
    const auto resolve = [&](auto& function, const char* symbol) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, symbol));
        if (!function)
            missing.append(QString::fromLatin1(symbol));
    };
    resolve(library.error_string, "archive_error_string");
    resolve(library.errno_, "archive_errno");
    resolve(library.read_new, "archive_read_new");
    resolve(library.read_free, "archive_read_free");
    resolve(library.read_support_format_zip, "archive_read_support_format_zip");
    resolve(library.read_open_filename, "archive_read_open_filename");
    resolve(library.read_next_header, "archive_read_next_header");
    resolve(library.read_data, "archive_read_data");
    resolve(library.write_new, "archive_write_new");
    resolve(library.write_free, "archive_write_free");
    resolve(library.write_set_format_zip, "archive_write_set_format_zip");
    resolve(library.write_set_format_option, "archive_write_set_format_option");
    resolve(library.write_open_fd, "archive_write_open_fd");
    resolve(library.write_header, "archive_write_header");
    resolve(library.write_data, "archive_write_data");
    resolve(library.write_close, "archive_write_close");
    resolve(library.write_zip_set_compression_deflate, "archive_write_zip_set_compression_deflate");
    resolve(library.write_zip_set_compression_store, "archive_write_zip_set_compression_store");
    resolve(library.entry_new, "archive_entry_new");
    resolve(library.entry_free, "archive_entry_free");
    resolve(library.entry_pathname, "archive_entry_pathname");
    resolve(library.entry_pathname_utf8, "archive_entry_pathname_utf8");
    resolve(library.entry_filetype, "archive_entry_filetype");
    resolve(library.entry_hardlink, "archive_entry_hardlink");
    resolve(library.entry_symlink, "archive_entry_symlink");
    resolve(library.entry_is_encrypted, "archive_entry_is_encrypted");
    resolve(library.entry_size, "archive_entry_size");
    resolve(library.entry_size_is_set, "archive_entry_size_is_set");
    resolve(library.entry_set_pathname_utf8, "archive_entry_set_pathname_utf8");
    resolve(library.entry_set_filetype, "archive_entry_set_filetype");
    resolve(library.entry_set_perm, "archive_entry_set_perm");
    resolve(library.entry_set_size, "archive_entry_set_size");
    resolve(library.entry_set_mtime, "archive_entry_set_mtime");
    if (!missing.isEmpty()) {
        ::dlclose(handle);
        return std::unexpected(QStringLiteral("The archive library %1 lacks %2; install libarchive 3.2 or later "
                                              "(Debian package libarchive13) to export and import backups.")
                                   .arg(QString::fromLocal8Bit(name), missing.join(QStringLiteral(", "))));
    }
    return library;
}

std::expected<const ArchiveLibrary*, QString> ArchiveLibrary::shared()
{
    static const std::expected<ArchiveLibrary, QString> library = open(defaultName);
    if (!library)
        return std::unexpected(library.error());
    return &*library;
}

} // namespace gloamer
