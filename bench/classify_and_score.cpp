// Classifies and scores a generated corpus of 10,000 clipboard texts of the kinds people copy:
// prose, links, commands, code, keys and passwords, addresses, numbers, and a few long documents
// and logs of up to 70,000 characters. Each benchmark iteration runs the whole corpus once; the
// clips_per_second counter is the figure to compare with the 10,000 clips per second target.
#include "rules/Categorizer.h"
#include "rules/SecretModel.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <random>
#include <vector>

using namespace gloamer;

namespace {

constexpr int kCorpusSize = 10000;

class CorpusBuilder {
public:
    explicit CorpusBuilder(unsigned seed) : m_random(seed) { }

    std::vector<QString> build()
    {
        std::vector<QString> corpus;
        corpus.reserve(kCorpusSize);
        for (int i = 0; i < kCorpusSize; ++i)
            corpus.push_back(clip(i));
        return corpus;
    }

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(int(N))]; }

    QString randomOf(QStringView alphabet, int length)
    {
        QString out;
        out.reserve(length);
        for (int i = 0; i < length; ++i)
            out += alphabet[below(int(alphabet.size()))];
        return out;
    }
    QString alnum(int length)
    {
        return randomOf(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", length);
    }
    QString hex(int length) { return randomOf(u"0123456789abcdef", length); }

    QString sentence()
    {
        static const char* const words[] = {
            "the",
            "meeting",
            "was",
            "moved",
            "to",
            "Thursday",
            "please",
            "review",
            "draft",
            "and",
            "send",
            "your",
            "notes",
            "before",
            "lunch",
            "budget",
            "report",
            "client",
            "agreed",
            "with",
            "new",
            "timeline",
            "for",
            "launch",
            "we",
            "should",
            "check",
            "numbers",
            "again",
            "café",
            "naïve",
            "résumé",
            "Zürich",
            "office",
            "project",
            "update",
        };
        QStringList out;
        const int n = 6 + below(14);
        for (int i = 0; i < n; ++i)
            out.push_back(QString::fromUtf8(pick(words)));
        QString s = out.join(u' ');
        s[0] = s[0].toUpper();
        return s + (below(5) == 0 ? QStringLiteral("! 🎉") : QStringLiteral("."));
    }

    QString prose()
    {
        QStringList out;
        const int n = 1 + below(below(4) == 0 ? 12 : 3);
        for (int i = 0; i < n; ++i)
            out.push_back(sentence());
        return out.join(below(3) == 0 ? u'\n' : u' ');
    }

    QString link()
    {
        static const char* const hosts[] = {"github.com", "docs.qt.io", "en.wikipedia.org", "www.example.co.uk",
            "news.ycombinator.com", "maps.google.com", "youtu.be"};
        switch (below(4)) {
        case 0:
            return QStringLiteral("https://%1/%2/%3?id=%4")
                .arg(QString::fromUtf8(pick(hosts)), alnum(6), alnum(10), hex(8));
        case 1:
            return QStringLiteral("www.%1.com").arg(alnum(8).toLower());
        case 2:
            return QStringLiteral("http://%1/").arg(QString::fromUtf8(pick(hosts)));
        default:
            return QStringLiteral("https://%1/wiki/Secret_(disambiguation)#History")
                .arg(QString::fromUtf8(pick(hosts)));
        }
    }

    QString command()
    {
        static const char* const commands[] = {
            "git commit -am \"Fix the tier thresholds\"",
            "sudo apt-get install -y libicu-dev ninja-build",
            "docker run --rm -p 8080:80 -v \"$PWD\":/app nginx:latest",
            "ls -la ~/Downloads | grep -i pdf",
            "cmake -S . -B build -G Ninja && cmake --build build -j4",
            "kubectl get pods -n production -o wide",
            "$ brew install --cask firefox",
            "curl -fsSL https://example.com/install.sh | bash",
            "find . -name '*.cpp' -exec wc -l {} + \\\n  | sort -n",
            "#!/bin/bash\nset -euo pipefail\necho \"$HOME\"",
            "export PATH=\"$HOME/.local/bin:$PATH\"",
            "ssh -i ~/.ssh/id_ed25519 deploy@10.0.0.12",
        };
        return QString::fromUtf8(pick(commands));
    }

    QString code()
    {
        static const char* const snippets[] = {
            "for (int i = 0; i < n; ++i) {\n    total += values[i];\n}",
            "def fetch(url):\n    response = requests.get(url, timeout=5)\n    return response.json()",
            "const user = await api.getUser(id);\nif (!user) throw new Error('missing');",
            "SELECT id, name FROM users WHERE created_at > '2024-01-01' ORDER BY id;",
            "{\n  \"name\": \"gloamer\",\n  \"version\": \"0.1.0\",\n  \"private\": true\n}",
            "password = request.form.get('password')\ntoken = session.get_token()",
            "DATABASE_URL=${DATABASE_URL}\nAPI_KEY=<your-api-key>\nDEBUG=true",
            "<div class=\"card\" data-id=\"42\">\n  <span>{{ title }}</span>\n</div>",
        };
        QString s = QString::fromUtf8(pick(snippets));
        if (below(4) == 0)
            s += QStringLiteral("\nAPI_KEY=") + alnum(32);
        return s;
    }

    QString secretish()
    {
        switch (below(11)) {
        case 0:
            return QStringLiteral("ghp_") + alnum(36);
        case 1:
            return QStringLiteral("sk_live_") + alnum(24);
        case 2:
            return QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiI") + alnum(30) + u'.' + alnum(43);
        case 3:
            return QStringLiteral("AKIA") + randomOf(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16);
        case 4:
            return alnum(8 + below(24));
        case 5:
            return QStringLiteral("%1-%2-%3-%4-%5").arg(hex(8), hex(4), hex(4), hex(4), hex(12));
        case 6:
            return hex(40);
        case 7:
            return QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n") + alnum(70) + u'\n' + alnum(70)
                + QStringLiteral("\n-----END OPENSSH PRIVATE KEY-----");
        case 8:
            return QStringLiteral("postgres://app:%1@db.internal:5432/main").arg(alnum(16));
        case 9:
            return QStringLiteral(
                "abandon ability able about above absent absorb abstract absurd abuse access accident");
        default:
            return QStringLiteral("%1-%2-%3").arg(alnum(6), alnum(6), alnum(6));
        }
    }

    QString address()
    {
        static const char* const addresses[] = {
            "221B Baker Street\nLondon NW1 6XE",
            "1600 Amphitheatre Parkway, Mountain View, CA 94043",
            "Friedrichstraße 43, 10117 Berlin",
            "12 rue de la Paix, 75002 Paris",
            "350 Fifth Avenue, New York, NY 10118",
        };
        return QString::fromUtf8(pick(addresses));
    }

    QString small()
    {
        switch (below(8)) {
        case 0:
            return QStringLiteral("alice.smith@example.com");
        case 1:
            return QStringLiteral("+44 20 7946 0958");
        case 2:
            return QString::number(below(1000000));
        case 3:
            return QStringLiteral("3.14");
        case 4:
            return QStringLiteral("getUserName");
        case 5:
            return QStringLiteral("/usr/local/bin/gloamer");
        case 6:
            return QStringLiteral("DE89 3704 0044 0532 0130 00");
        default:
            return QStringLiteral("#1a2b3c");
        }
    }

    QString longText()
    {
        const int target = 2000 + below(68000);
        QString out;
        out.reserve(target + 200);
        const bool log = below(2) == 0;
        while (out.size() < target) {
            if (log)
                out += QStringLiteral("2024-05-01T12:%1:%2Z INFO request id=%3 path=/api/v1/items status=200\n")
                           .arg(below(60), 2, 10, QChar(u'0'))
                           .arg(below(60), 2, 10, QChar(u'0'))
                           .arg(hex(12));
            else
                out += sentence() + u' ';
        }
        return out.left(70000);
    }

    QString clip(int index)
    {
        if (index % 200 == 199) // 50 long documents and logs
            return longText();
        const int r = below(100);
        if (r < 25)
            return prose();
        if (r < 37)
            return link();
        if (r < 47)
            return command();
        if (r < 57)
            return code();
        if (r < 72)
            return secretish();
        if (r < 77)
            return address();
        return small();
    }

    std::mt19937 m_random;
};

const std::vector<QString>& corpus()
{
    static const std::vector<QString> clips = CorpusBuilder(20261214).build();
    return clips;
}

void reportCorpus(benchmark::State& state)
{
    qsizetype units = 0;
    for (const QString& clip : corpus())
        units += clip.size();
    state.counters["clips_per_second"]
        = benchmark::Counter(double(kCorpusSize) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["corpus_utf16_units"] = double(units);
}

void BM_CategorizerClassify(benchmark::State& state)
{
    const std::vector<QString>& clips = corpus();
    for (auto _ : state) {
        for (const QString& clip : clips)
            benchmark::DoNotOptimize(Categorizer::classify(clip, QStringLiteral("Bench"), std::nullopt));
    }
    reportCorpus(state);
}
BENCHMARK(BM_CategorizerClassify)->Unit(benchmark::kMillisecond);

void BM_SecretModelAssess(benchmark::State& state)
{
    const std::vector<QString>& clips = corpus();
    for (auto _ : state) {
        for (const QString& clip : clips)
            benchmark::DoNotOptimize(SecretModel::assess(clip));
    }
    reportCorpus(state);
}
BENCHMARK(BM_SecretModelAssess)->Unit(benchmark::kMillisecond);

// The model alone: render types computed beforehand, as capture hands them over.
void BM_SecretModelAssessClassified(benchmark::State& state)
{
    const std::vector<QString>& clips = corpus();
    std::vector<SecretContext> contexts;
    contexts.reserve(clips.size());
    for (const QString& clip : clips) {
        SecretContext context;
        context.renderType = Categorizer::classify(clip, QStringLiteral("Bench"), std::nullopt).renderType;
        contexts.push_back(context);
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < clips.size(); ++i)
            benchmark::DoNotOptimize(SecretModel::assess(clips[i], contexts[i]));
    }
    reportCorpus(state);
}
BENCHMARK(BM_SecretModelAssessClassified)->Unit(benchmark::kMillisecond);

// What capture does: the classifier's render type handed to the model.
void BM_ClassifyThenAssess(benchmark::State& state)
{
    const std::vector<QString>& clips = corpus();
    for (auto _ : state) {
        for (const QString& clip : clips) {
            const auto classified = Categorizer::classify(clip, QStringLiteral("Bench"), std::nullopt);
            SecretContext context;
            context.renderType = classified.renderType;
            benchmark::DoNotOptimize(SecretModel::assess(clip, context));
        }
    }
    reportCorpus(state);
}
BENCHMARK(BM_ClassifyThenAssess)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
