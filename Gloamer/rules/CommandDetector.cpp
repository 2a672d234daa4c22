#include "rules/CommandDetector.h"

#include "model/ClipItem.h"
#include "platform/TerminalRecognition.h"
#include "platform/TextUtil.h"

#include <vector>

namespace gloamer {

namespace TerminalApps {

const QSet<QString>& bundleIDs()
{
    return TerminalRecognition::ids();
}

bool contains(QStringView bundleID)
{
    return TerminalRecognition::isTerminalID(bundleID);
}

bool contains(const std::optional<QString>& bundleID)
{
    return bundleID && contains(QStringView(*bundleID));
}

bool pastesPrimarySelection(const std::optional<QString>& bundleID)
{
    return bundleID && TerminalRecognition::pastesPrimarySelection(*bundleID);
}

} // namespace TerminalApps

namespace CommandDetector {

namespace {

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// Measured on a view of the trimmed text, counting only until the limit is passed.
bool isOverMaxLengthOnceTrimmed(QStringView text)
{
    return TextUtil::isLongerInUtf8Than(TextUtil::trimmedWhitespaceAndNewlines(text), kMaxTrimmedUtf8Bytes);
}

bool startsWithAny(QStringView s, std::initializer_list<const char16_t*> prefixes)
{
    for (const char16_t* p : prefixes) {
        if (s.startsWith(QStringView(p)))
            return true;
    }
    return false;
}

bool isStrongArgument(const QString& arg)
{
    if (!arg.contains(u"://")) {
        if (arg == u"." || arg == u".." || startsWithAny(arg, {u"/", u"./", u"../", u"~"}) || arg.contains(u'*')
            || isRelativePath(arg))
            return true;
    }
    if (isAssignment(arg))
        return true;
    return startsWithAny(arg, {u">", u"<", u"2>", u"&>"});
}

int proseWordCount(const Segment& segment)
{
    int count = 0;
    for (const QString& arg : segment.args) {
        if (proseWords().contains(arg))
            ++count;
    }
    return count;
}

bool hasSoftSignal(const QString& program, const QStringList& args)
{
    if (!args.isEmpty() && subcommandPrograms().contains(program) && commonSubcommands().contains(args.front()))
        return true;
    for (const QString& arg : args) {
        if (arg.contains(QChar(kQuotePlaceholder)) || arg.contains(u"://"))
            return true;
    }
    if (!args.isEmpty())
        return isFileName(args.back());
    return false;
}

bool isTerminalOutput(const Segment& segment)
{
    if (!segment.program || segment.args.isEmpty())
        return false;
    static const QSet<QString> logLevelPrograms = wordSet(u"npm npx pnpm yarn");
    static const QSet<QString> uppercaseLogLevels = wordSet(u"WARN WARNING ERR ERROR INFO DEBUG FATAL NOTICE");
    static const QSet<QString> npmLowercaseLevels = wordSet(u"warn error notice");
    const QString& first = segment.args.front();
    if (logLevelPrograms.contains(*segment.program)
        && (uppercaseLogLevels.contains(first) || npmLowercaseLevels.contains(first)))
        return true;
    if (first.endsWith(u':') || first.endsWith(u'!')) {
        const QStringView head = QStringView(first).chopped(1);
        if (head.size() < 3)
            return false;
        for (QChar c : head) {
            if (c < u'A' || c > u'Z')
                return false;
        }
        return true;
    }
    return false;
}

enum class Judgement { convincing, notConvincing, notCommand };

struct LineFacts {
    bool hasPrompt = false;
    bool strong = false;
    bool structural = false;
    bool fromTerminal = false;
};

Judgement judge(const Segment& segment, const LineFacts& facts)
{
    const QString& program = *segment.program;
    const bool hasArgs = !segment.args.isEmpty();
    const bool noProseArgs = proseWordCount(segment) == 0;

    if (programs().contains(program))
        return (hasArgs || facts.strong || facts.fromTerminal) ? Judgement::convincing : Judgement::notConvincing;

    if (wordPrograms().contains(program)) {
        const bool convincing
            = facts.strong || (hasArgs && facts.fromTerminal) || (noProseArgs && hasSoftSignal(program, segment.args));
        return convincing ? Judgement::convincing : Judgement::notConvincing;
    }

    const qsizetype length = TextUtil::characterCount(program);
    if ((program.startsWith(u"./") && length >= 3) || (program.startsWith(u"../") && length >= 4)) {
        if (program.contains(u':'))
            return Judgement::notCommand;
        if (hasArgs)
            return Judgement::convincing;
        return isRunnable(program) ? Judgement::convincing : Judgement::notConvincing;
    }

    if (program.startsWith(u'/') || program.startsWith(u"~/"))
        return facts.structural ? Judgement::convincing : Judgement::notCommand;

    if (!isUnknownName(program))
        return Judgement::notCommand;
    if ((noProseArgs && facts.hasPrompt) || (facts.fromTerminal && segment.hasFlag()))
        return Judgement::convincing;
    if (segment.hasFlag())
        return Judgement::notConvincing;
    if (segment.followsPipeOrAnd && hasArgs)
        return Judgement::notConvincing;
    return Judgement::notCommand;
}

} // namespace

std::optional<QStringList> nonBlankLines(QStringView text, qsizetype maxLines)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        const QStringView line = text.mid(start, end - start);
        if (!TextUtil::trimmedWhitespaceAndNewlines(line).isEmpty())
            lines.push_back(line.toString());
        return lines.size() <= maxLines;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c))
            continue;
        if (!take(i))
            return std::nullopt;
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (!take(n))
        return std::nullopt;
    return lines;
}

QStringList logicalLines(const QStringList& lines)
{
    QStringList result;
    std::optional<QString> pending;
    for (const QString& raw : lines) {
        const QStringView trimmed = TextUtil::trimmedWhitespace(raw);
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        QString current = pending ? *pending + u' ' + trimmed.toString() : trimmed.toString();
        if (current.endsWith(u'\\')) {
            current.chop(1);
            pending = current;
        } else if (current.endsWith(u'|') || current.endsWith(u"&&")) {
            pending = current;
        } else {
            result.push_back(current);
            pending.reset();
        }
    }
    if (pending)
        result.push_back(*pending);
    return result;
}

bool isShellShebang(QStringView line)
{
    if (!line.startsWith(u"#!"))
        return false;
    QList<QStringView> words;
    const QStringView rest = line.sliced(2);
    for (qsizetype i = 0; i < rest.size();) {
        while (i < rest.size() && TextUtil::isWhitespaceOrNewline(rest[i].unicode()))
            ++i;
        const qsizetype start = i;
        while (i < rest.size() && !TextUtil::isWhitespaceOrNewline(rest[i].unicode()))
            ++i;
        if (i > start)
            words.push_back(rest.mid(start, i - start));
    }
    if (words.isEmpty())
        return false;
    QStringView interpreter;
    for (QStringView part : words.front().split(u'/', Qt::SkipEmptyParts))
        interpreter = part;
    if (interpreter.isEmpty())
        return false;
    if (shells().contains(interpreter.toString()))
        return true;
    if (interpreter != u"env")
        return false;
    for (qsizetype w = 1; w < words.size(); ++w) {
        if (!words[w].startsWith(u'-'))
            return shells().contains(words[w].toString());
    }
    return false;
}

LineVerdict verdict(QStringView line, bool fromTerminal)
{
    QStringView rest = TextUtil::trimmedWhitespaceAndNewlines(line);
    LineFacts facts;
    facts.fromTerminal = fromTerminal;
    for (const QString& prompt : prompts()) {
        if (rest.startsWith(prompt)) {
            rest = rest.sliced(prompt.size());
            facts.hasPrompt = true;
            break;
        }
    }

    const std::optional<QuoteScan> scan = scanQuotes(rest);
    if (!scan)
        return LineVerdict::notCommand;
    if (isProse(scan->bare))
        return LineVerdict::notCommand;

    const OperatorSplit split = splitOnOperators(scan->bare);
    std::vector<Segment> segments;
    segments.reserve(split.segments.size());
    for (const OperatorPiece& piece : split.segments)
        segments.emplace_back(piece.text, piece.followsPipeOrAnd);

    bool anyFlag = false;
    for (const Segment& s : segments)
        anyFlag = anyFlag || s.hasFlag();
    facts.strong = anyFlag || facts.hasPrompt || split.operators >= 1 || scan->variable;
    if (!facts.strong) {
        for (const Segment& s : segments) {
            if (s.elevated || s.hasAssignment) {
                facts.strong = true;
                break;
            }
            bool found = false;
            for (const QString& arg : s.args) {
                if (isStrongArgument(arg)) {
                    found = true;
                    break;
                }
            }
            if (found) {
                facts.strong = true;
                break;
            }
        }
    }

    for (const Segment& s : segments) {
        const int prose = proseWordCount(s);
        if (prose >= 2)
            return LineVerdict::notCommand;
        if (prose == 1 && !facts.strong && !fromTerminal)
            return LineVerdict::notCommand;
    }
    for (const Segment& s : segments) {
        if (isTerminalOutput(s))
            return LineVerdict::notCommand;
    }
    if (segments.empty())
        return LineVerdict::undecided;

    facts.structural = facts.hasPrompt || anyFlag || split.operators >= 1;

    bool convincing = false;
    for (const Segment& s : segments) {
        if (!s.program)
            continue;
        switch (judge(s, facts)) {
        case Judgement::notCommand:
            return LineVerdict::notCommand;
        case Judgement::convincing:
            convincing = true;
            break;
        case Judgement::notConvincing:
            break;
        }
    }
    return convincing ? LineVerdict::command : LineVerdict::undecided;
}

bool isCommand(QStringView text, const std::optional<QString>& sourceBundleID)
{
    if (isOverMaxLengthOnceTrimmed(text))
        return false;
    const QStringView t = TextUtil::trimmedWhitespaceAndNewlines(text);
    if (t.isEmpty())
        return false;
    const std::optional<QStringList> lines = nonBlankLines(t, kMaxLines);
    if (!lines || lines->isEmpty())
        return false;
    if (isShellShebang(lines->front()))
        return true;
    const bool fromTerminal = TerminalApps::contains(sourceBundleID);
    const QStringList logical = logicalLines(*lines);
    if (logical.isEmpty())
        return false;
    bool sawCommand = false;
    for (const QString& line : logical) {
        switch (verdict(line, fromTerminal)) {
        case LineVerdict::notCommand:
            return false;
        case LineVerdict::command:
            sawCommand = true;
            break;
        case LineVerdict::undecided:
            break;
        }
    }
    return sawCommand;
}

const QStringList& prompts()
{
    static const QStringList list
        = {QStringLiteral("$ "), QStringLiteral("% "), QStringLiteral("❯ "), QStringLiteral("➜ ")};
    return list;
}

const QSet<QString>& shells()
{
    static const QSet<QString> set = wordSet(u"sh bash zsh fish dash ksh");
    return set;
}

const QSet<QString>& programs()
{
    static const QSet<QString> set = wordSet(
        u"bash sh zsh dash ksh git gh glab brew mas npm npx pnpm deno nvm fnm volta docker docker-compose podman "
        u"kubectl kubectx kubens minikube k9s eksctl istioctl terraform ansible vagrant pulumi ssh scp sftp rsync "
        u"curl wget chmod chown chgrp mkdir rmdir rm mv cp ln ls pwd cd grep egrep fgrep rg ag fd fzf sed awk gawk "
        u"jq yq xargs tar gzip gunzip bzip2 xz unzip zstd pip pip3 pipx python python3 ipython pyenv conda "
        u"virtualenv pytest rbenv rake rustc rustup gofmt javac mvn gradle swiftc xcodebuild xcrun xcode-select "
        u"xcodegen swiftlint swiftformat fastlane carthage gcc g++ clang clang++ cmake aws gcloud gsutil az "
        u"firebase heroku vercel netlify wrangler flyctl doctl supabase psql mysql mongosh redis-cli sqlite3 ps "
        u"killall pkill pgrep lsof htop btop df du uname whoami ifconfig traceroute nslookup netstat nc ncat nmap "
        u"telnet openssl ssh-keygen ssh-add ssh-copy-id gpg base64 shasum sha256sum md5sum defaults launchctl "
        u"diskutil hdiutil codesign spctl xattr plutil pbcopy pbpaste mdfind mdls mdutil softwareupdate sw_vers "
        u"system_profiler osascript scutil networksetup pmset caffeinate tccutil tmutil csrutil nvram sips afplay "
        u"systemctl journalctl apt-get yum dnf pacman flatpak crontab tmux vim vi nvim emacs subl wc uniq tr stat "
        u"dd ffmpeg ffprobe magick yt-dlp exiftool pandoc tsc eslint vite esbuild webpack nodemon pm2 ollama "
        u"printenv printf unset eval whereis chsh yarn bun apt uv claude codex");
    return set;
}

const QSet<QString>& wordPrograms()
{
    static const QSet<QString> set = wordSet(
        u"make find open kill watch sort cut touch test echo say fish read head tail less more cat type set source "
        u"export alias history file which top free screen tree date sleep diff patch join split paste look last "
        u"who mail write man go code swift java ruby node cargo bundle gem pod helm rails convert link yes zip ping "
        u"dig host locate nano port");
    return set;
}

const QSet<QString>& subcommandPrograms()
{
    static const QSet<QString> set = wordSet(u"make swift go cargo bundle gem pod helm rails port");
    return set;
}

const QSet<QString>& commonSubcommands()
{
    static const QSet<QString> set = wordSet(
        u"install uninstall reinstall build run test exec init update upgrade start stop restart status add remove "
        u"rm list ls clean tidy fmt format lint deploy publish serve version new generate mod get push pull fetch "
        u"clone commit checkout switch merge rebase log diff show logs login logout config info doctor check up "
        u"down ps compose apply describe delete create");
    return set;
}

const QSet<QString>& proseWords()
{
    static const QSet<QString> set = wordSet(
        u"a an the and but or nor of to in on at for with from by into onto about is are was were be been being "
        u"it its this that these those you your we our us me my he she his her they them their then than so if "
        u"when while please should would will can could must not just also very too more most out how what why "
        u"where who there here have has had do does did");
    return set;
}

bool isCommand(const ClipText& text, const std::optional<QString>& sourceBundleID)
{
    if (!text.isLatin1())
        return isCommand(text.utf16(), sourceBundleID);
    // Every history clip is looked at when the history is read: a text too long for a command is told
    // by its length, without a UTF-16 copy of it. A Latin-1 character is at least one byte in UTF-8.
    const QLatin1StringView l = text.latin1();
    qsizetype begin = 0, end = l.size();
    while (begin < end && TextUtil::isWhitespaceOrNewline(char32_t(uchar(l[begin].toLatin1()))))
        ++begin;
    while (end > begin && TextUtil::isWhitespaceOrNewline(char32_t(uchar(l[end - 1].toLatin1()))))
        --end;
    if (end - begin > kMaxTrimmedUtf8Bytes)
        return false;
    return isCommand(QString(l.sliced(begin, end - begin)), sourceBundleID);
}

} // namespace CommandDetector

void deriveCommandType(ClipItem& clip)
{
    const bool textLike = clip.category == ClipCategory::commands || clip.category == ClipCategory::text;
    const bool drawnAsText = clip.renderType == RenderType::command || clip.renderType == RenderType::text;
    if (!textLike || !drawnAsText)
        return;
    if (CommandDetector::isCommand(clip.content, clip.sourceBundleID)) {
        clip.category = ClipCategory::commands;
        clip.renderType = RenderType::command;
        clip.label = QStringLiteral("Command");
        return;
    }
    if (clip.category == ClipCategory::commands)
        clip.category = ClipCategory::text;
    if (clip.renderType == RenderType::command)
        clip.renderType = RenderType::text;
    if (clip.label == u"Command")
        clip.label = QStringLiteral("Text");
}

} // namespace gloamer
