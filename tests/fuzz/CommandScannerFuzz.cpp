// The shell command scanner and detector. The first byte picks the source application, the rest is
// the copied text.
#include "FuzzInput.h"

#include "rules/CommandDetector.h"

using namespace gloamer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool fromTerminal = data[0] & 1;
    const QString text = fuzz::text(data + 1, size - 1);
    const std::optional<QString> app
        = fromTerminal ? std::optional<QString>(QStringLiteral("org.gnome.Terminal")) : std::nullopt;
    (void)CommandDetector::isCommand(text, app);

    if (const auto lines = CommandDetector::nonBlankLines(text, CommandDetector::kMaxLines)) {
        for (const QString& line : CommandDetector::logicalLines(*lines)) {
            (void)CommandDetector::verdict(line, fromTerminal);
            if (const auto quotes = CommandDetector::scanQuotes(line)) {
                for (const auto& piece : CommandDetector::splitOnOperators(quotes->bare).segments)
                    (void)CommandDetector::Segment(piece.text, piece.followsPipeOrAnd).hasFlag();
            }
        }
    }
    return 0;
}
