// Renders the onboarding window offscreen into PNG files a reviewer can open:
//   page-<name>.png   one page over a light and a dark backdrop, and opaque (reduced transparency)
//   guide.png         the guide before and after the permission arrives
//   demo.png          the demo card at 0, 1.76, 2.6, 3.58 and 6.04 s, and its still frame
// Usage: QT_QPA_PLATFORM=offscreen gloamer_onboarding_demo [output folder]  (default: ./onboarding-renders)

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>

#include "core/DebugLog.h"
#include "design/AppFont.h"
#include "hotkeys/HotKeyManager.h"
#include "onboarding/AccessibilityGuidePanel.h"
#include "onboarding/OnboardingDemoView.h"
#include "onboarding/OnboardingGeometry.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingView.h"

using namespace gloamer;

namespace {

constexpr qreal scale = 2;
constexpr int margin = 30;

FontLibrary& fonts()
{
    static FontLibrary library(
        [] { return AppFont::registerFonts(AppFont::fontDirectory(AppFont::installedRoots()), DebugLog::shared()); });
    return library;
}

void backdrop(QPainter& p, const QRectF& rect, bool dark)
{
    p.save();
    p.setClipRect(rect);
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, dark ? QColor("#20304a") : QColor("#f7c59f"));
    g.setColorAt(0.5, dark ? QColor("#4b2a4f") : QColor("#a0d2eb"));
    g.setColorAt(1, dark ? QColor("#12452f") : QColor("#e5eaf5"));
    p.fillRect(rect, g);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 50), 3));
    for (int x = -400; x < rect.width(); x += 40)
        p.drawLine(QPointF(rect.left() + x, rect.bottom()), QPointF(rect.left() + x + 400, rect.top()));
    p.restore();
}

struct Page {
    const char* name;
    OnboardingPhase phase;
    bool held = false;
    bool trustExpanded = false;
    bool openSettingsFailed = false;
    bool serviceMissing = false;
};

// The magic-paste chord as a fresh installation has it, shown as everywhere else.
const QStringList chord = HotKeyManager::info(HotKeySlot::magicPaste).defaultChord.displayWords();

void renderPage(const Page& page, const QString& folder)
{
    OnboardingState state;
    OnboardingView* views[3] = {};
    for (int i = 0; i < 3; ++i) {
        views[i] = new OnboardingView(state, chord, {}, nullptr, &fonts());
        views[i]->setAttribute(Qt::WA_DontShowOnScreen);
    }
    const auto apply = [&](bool opaque) {
        state.reset(page.held, page.phase, {true, opaque});
        state.setTrustExpanded(page.trustExpanded);
        state.setOpenSettingsFailed(page.openSettingsFailed);
        state.setServiceMissing(page.serviceMissing);
    };
    apply(false);
    const int height = views[0]->heightForWidth(int(OnboardingGeometry::windowWidth));
    const QSize cell(int(OnboardingGeometry::windowWidth) + 2 * margin, height + 2 * margin);
    QImage sheet(QSize(cell.width() * 3, cell.height()) * scale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    QPainter p(&sheet);
    for (int i = 0; i < 3; ++i) {
        const bool opaque = i == 2;
        apply(opaque);
        backdrop(p, QRectF(i * cell.width(), 0, cell.width(), cell.height()), i != 0);
        OnboardingView& view = *views[i];
        view.resize(int(OnboardingGeometry::windowWidth), height);
        view.show();
        view.layout()->activate();
        QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        p.drawImage(QPointF(i * cell.width() + margin, margin), image);
    }
    p.end();
    sheet.save(folder + QStringLiteral("/page-") + QString::fromLatin1(page.name) + QStringLiteral(".png"));
    for (OnboardingView* view : views)
        delete view;
}

void renderGuide(const QString& folder)
{
    const QSize cell(AccessibilityGuidePanel::width + 2 * margin, AccessibilityGuidePanel::height + 2 * margin);
    QImage sheet(QSize(cell.width() * 2, cell.height()) * scale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    QPainter p(&sheet);
    for (int i = 0; i < 2; ++i) {
        GuideState state;
        state.setConfirmed(i == 1);
        AccessibilityGuidePanel panel(state, &fonts());
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.show();
        backdrop(p, QRectF(i * cell.width(), 0, cell.width(), cell.height()), true);
        QImage image(panel.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        p.drawImage(QPointF(i * cell.width() + margin, margin), image);
    }
    p.end();
    sheet.save(folder + QStringLiteral("/guide.png"));
}

void renderDemo(const QString& folder)
{
    const double times[] = {0, 1.76, 2.6, 3.58, 6.04};
    const int columns = 2;
    const int count = int(std::size(times)) + 1;
    const QSize cell(int(OnboardingDemo::cardWidth) + 2 * margin, int(OnboardingDemo::cardHeight) + 2 * margin + 16);
    const int rows = (count + columns - 1) / columns;
    QImage sheet(QSize(cell.width() * columns, cell.height() * rows) * scale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    sheet.fill(QColor("#3c3c47"));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < count; ++i) {
        const bool still = i == count - 1;
        const OnboardingDemoFrame frame = still ? OnboardingDemoFrame::still() : OnboardingDemo::frameAt(times[i]);
        const QPointF origin((i % columns) * cell.width() + margin, (i / columns) * cell.height() + margin);
        p.setPen(Qt::white);
        p.setFont(fonts().ui(12, FontWeight::medium));
        p.drawText(
            origin + QPointF(0, -8), still ? QStringLiteral("still frame") : QStringLiteral("%1 s").arg(times[i]));
        p.save();
        p.translate(origin);
        OnboardingDemoView::paintCard(p, frame, chord, &fonts());
        p.restore();
    }
    p.end();
    sheet.save(folder + QStringLiteral("/demo.png"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("onboarding-renders");
    QDir().mkpath(folder);
    const Page pages[] = {
        {"explain", OnboardingPhase::explain()},
        {"explain-held", OnboardingPhase::explain(), true},
        {"explain-details", OnboardingPhase::explain(), false, true},
        {"waiting-prompted", OnboardingPhase::waiting(true)},
        {"waiting-refused", OnboardingPhase::waiting(true), false, false, true},
        {"waiting-command", OnboardingPhase::waiting(false), false, false, true},
        {"waiting-no-service", OnboardingPhase::waiting(false), false, false, true, true},
        {"move", OnboardingPhase::move()},
        {"move-failed", OnboardingPhase::move(MoveFailure::copyFailed)},
        {"all-set", OnboardingPhase::allSet(), true},
    };
    for (const Page& page : pages)
        renderPage(page, folder);
    renderGuide(folder);
    renderDemo(folder);
    return 0;
}
