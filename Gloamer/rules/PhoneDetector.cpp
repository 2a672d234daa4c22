#include "rules/PhoneDetector.h"

#include "phonenumbers/PhoneNumbers.h"

#include <QLocale>
#include <QLoggingCategory>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

Q_LOGGING_CATEGORY(lcPhoneNumbers, "gloamer.phonenumbers")

namespace gloamer::PhoneDetector {

namespace {

// libphonenumber gives byte offsets into UTF-8; the rest of the application counts UTF-16 units.
qsizetype utf16Length(const std::string& utf8, size_t from, size_t to)
{
    qsizetype units = 0;
    for (size_t i = from; i < to && i < utf8.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        units += (b >= 0xF0) ? 2 : 1;
    }
    return units;
}

// The module beside the program, at the place the build and the installation both put it; else by its
// name alone, which a test or tool finds through its own run path. The program itself has no run path:
// one would be searched before the system for every library it loads at launch.
void* openModule()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string path(self, size_t(length));
        path.erase(path.rfind('/') + 1);
        path += GLOAMER_MODULES_FROM_BIN "/" GLOAMER_PHONE_NUMBERS_MODULE;
        if (::access(path.c_str(), F_OK) == 0)
            return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return ::dlopen(GLOAMER_PHONE_NUMBERS_MODULE, RTLD_NOW | RTLD_LOCAL);
}

// The module's scan, opened once by whichever thread first needs it; null, with one log line saying
// why, when it cannot be opened: texts are then never taken for phone numbers.
GloamerPhoneNumbersScan scanner()
{
    static const GloamerPhoneNumbersScan scan = []() -> GloamerPhoneNumbersScan {
        void* handle = openModule();
        void* symbol = handle ? ::dlsym(handle, GLOAMER_PHONE_NUMBERS_SCAN) : nullptr;
        if (!symbol) {
            const QString reason = QString::fromLocal8Bit(::dlerror());
            qCWarning(lcPhoneNumbers).noquote() << "phone numbers are not recognised:" << reason
                                                << "(the module is part of Gloamer and needs libphonenumber8)";
            return nullptr;
        }
        return reinterpret_cast<GloamerPhoneNumbersScan>(symbol);
    }();
    return scan;
}

template <typename Visit> void scan(QStringView text, const QString& region, Visit&& visit)
{
    if (text.isEmpty())
        return;
    const GloamerPhoneNumbersScan scanNumbers = scanner();
    if (!scanNumbers)
        return;
    struct State {
        const std::string utf8;
        Visit& visit;
        qsizetype units = 0;
        size_t bytes = 0;
    } state{text.toUtf8().toStdString(), visit};
    const auto next = [](void* context, size_t start, size_t length) -> int {
        State& s = *static_cast<State*>(context);
        const size_t end = start + length;
        s.units += utf16Length(s.utf8, s.bytes, start);
        const qsizetype units = utf16Length(s.utf8, start, end);
        if (!s.visit(TextRange{s.units, units}, start == 0 && end == s.utf8.size()))
            return 0;
        s.units += units;
        s.bytes = end;
        return 1;
    };
    const QByteArray regionCode = region.toLatin1();
    scanNumbers(state.utf8.data(), state.utf8.size(), regionCode.constData(), next, &state);
}

} // namespace

QString defaultRegion()
{
    static const QString region = [] {
        const QLocale locale = QLocale::system();
        const QString code
            = locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
        return code.size() == 2 ? code : QStringLiteral("US");
    }();
    return region;
}

std::vector<TextRange> matches(QStringView text, const QString& region)
{
    std::vector<TextRange> result;
    scan(text, region, [&](TextRange range, bool) {
        result.push_back(range);
        return true;
    });
    return result;
}

bool matchesWholeText(QStringView text, const QString& region)
{
    bool whole = false;
    scan(text, region, [&](TextRange, bool coversAll) {
        whole = coversAll;
        return !coversAll;
    });
    return whole;
}

} // namespace gloamer::PhoneDetector
