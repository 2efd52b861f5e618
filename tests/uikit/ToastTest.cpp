// Toasts: one at a time per widget in order of arrival, widgets and the screen independent,
// a destroyed widget's waiting toasts dropped, placement at the parent's centre when shown,
// the clean exit with toasts on screen, and a screenshot.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <map>
#include <sys/wait.h>

#include "GuiTestSupport.h"
#include "support/ScreenshotChecks.h"
#include "support/TestSupport.h"
#include "uikit/KVToast.h"

namespace {

// Records when each toast window is shown and closed, by its text, and how many toasts were
// on screen at each show.
class ToastRecorder : public QObject {
public:
    struct Span {
        qint64 shownMs = -1;
        qint64 closedMs = -1;
        QPoint pos;
        int othersOnScreen = 0;
    };

    ToastRecorder() {
        clock_.start();
        qApp->installEventFilter(this);
    }
    ~ToastRecorder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label || label->objectName() != QLatin1String("toast")) return false;
        if (event->type() == QEvent::Show) {
            Span& s = spans[label->text()];
            s.shownMs = clock_.elapsed();
            s.pos = label->pos();
            s.othersOnScreen = int(onScreen().size()) - 1;
            order.append(label->text());
        } else if (event->type() == QEvent::Hide) {
            spans[label->text()].closedMs = clock_.elapsed();
        }
        return false;
    }

    static std::vector<QLabel*> onScreen() {
        std::vector<QLabel*> labels;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* label = qobject_cast<QLabel*>(w);
            if (label && label->objectName() == QLatin1String("toast") && label->isVisible())
                labels.push_back(label);
        }
        return labels;
    }

    bool closed(const QString& text) const {
        const auto it = spans.find(text);
        return it != spans.end() && it->second.closedMs >= 0;
    }

    std::map<QString, Span> spans;
    QStringList order;

private:
    QElapsedTimer clock_;
};

// A shown top-level window whose rect().center() lies at `centre` in global coordinates.
struct Host {
    QWidget widget;
    explicit Host(QPoint centre) {
        widget.setWindowFlags(Qt::FramelessWindowHint);
        widget.setGeometry(centre.x() - 100, centre.y() - 50, 201, 101);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
};

TEST(Toast, ToastsOfOneWidgetShowOneAfterAnotherForTheirDuration) {
    ToastRecorder rec;
    Host host(QPoint(300, 200));
    const int durations[] = {120, 60, 90};
    const QString texts[] = {QStringLiteral("FIRST"), QStringLiteral("SECOND"), QStringLiteral("THIRD")};
    for (int i = 0; i < 3; ++i) KVToast::instance()->showInWidget(&host.widget, texts[i], durations[i]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.closed(texts[2]); }, 5000));

    EXPECT_EQ(rec.order, QStringList({texts[0], texts[1], texts[2]}));
    for (int i = 0; i < 3; ++i) {
        const ToastRecorder::Span& s = rec.spans[texts[i]];
        EXPECT_EQ(s.othersOnScreen, 0) << texts[i].toStdString();
        // Coarse timers may fire up to 5 % early.
        EXPECT_GE(s.closedMs - s.shownMs, durations[i] * 95 / 100 - 1) << texts[i].toStdString();
        if (i > 0) {
            EXPECT_GE(s.shownMs, rec.spans[texts[i - 1]].closedMs);
        }
    }
}

TEST(Toast, WidgetsAndTheScreenShowAtOnceEachOnItsCentre) {
    ToastRecorder rec;
    Host left(QPoint(200, 150));
    Host right(QPoint(500, 400));
    // "ABCDEFGHIJ" is 100 x 20 pixels in the test font: its toast starts half the width left
    // of the centre and one text height above it.
    const QString text = QStringLiteral("ABCDEFGHIJ");
    KVToast::instance()->showInWidget(&left.widget, text + "L", 200);
    KVToast::instance()->showInWidget(&right.widget, text, 200);
    KVToast::instance()->showInScreen(QStringLiteral("SCREEN"), 200);
    EXPECT_EQ(ToastRecorder::onScreen().size(), 3u);
    EXPECT_EQ(rec.spans[text].pos, QPoint(450, 380));
    EXPECT_EQ(rec.spans[text + "L"].pos, QPoint(200 - 55, 150 - 20));
    // The screen's centre counts from (0, 0): ((800 - 1) / 2, (600 - 1) / 2).
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(rec.spans[QStringLiteral("SCREEN")].pos,
              QPoint((screen.width() - 1) / 2 - 30, (screen.height() - 1) / 2 - 20));
    ASSERT_TRUE(QTest::qWaitFor([] { return ToastRecorder::onScreen().empty(); }, 5000));
}

TEST(Toast, DestroyedWidgetsWaitingToastsNeverShow) {
    ToastRecorder rec;
    auto host = std::make_unique<Host>(QPoint(300, 300));
    KVToast::instance()->showInWidget(&host->widget, QStringLiteral("SHOWN"), 80);
    KVToast::instance()->showInWidget(&host->widget, QStringLiteral("WAITING ONE"), 80);
    KVToast::instance()->showInWidget(&host->widget, QStringLiteral("WAITING TWO"), 80);
    host.reset();
    EXPECT_EQ(ToastRecorder::onScreen().size(), 1u);  // the shown one stays for its time
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.closed(QStringLiteral("SHOWN")); }, 5000));
    // A next toast would have been shown at the very moment the first one went.
    EXPECT_TRUE(ToastRecorder::onScreen().empty());
    EXPECT_EQ(rec.order, QStringList({QStringLiteral("SHOWN")}));
}

TEST(Toast, MovedWidgetsNextToastIsAtItsNewCentre) {
    ToastRecorder rec;
    Host host(QPoint(300, 300));
    KVToast::instance()->showInWidget(&host.widget, QStringLiteral("BEFORE"), 80);
    KVToast::instance()->showInWidget(&host.widget, QStringLiteral("ABCDEFGHIJ"), 80);
    const QPoint before = rec.spans[QStringLiteral("BEFORE")].pos;
    host.widget.move(host.widget.pos() + QPoint(150, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.spans.count(QStringLiteral("ABCDEFGHIJ")) > 0; }, 5000));
    EXPECT_EQ(rec.spans[QStringLiteral("ABCDEFGHIJ")].pos, QPoint(450 - 50, 400 - 20));
    EXPECT_EQ(before, QPoint(300 - 30, 300 - 20));  // placed before the move, and never followed it
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.closed(QStringLiteral("ABCDEFGHIJ")); }, 5000));
}

TEST(Toast, DurationBelowOneIsShownForTheDefaultTime) {
    kvguitest::MessageLog log;
    ToastRecorder rec;
    Host host(QPoint(300, 300));
    KVToast::instance()->showInWidget(&host.widget, QStringLiteral("ZERO"), 0);
    KVToast::instance()->showInWidget(&host.widget, QStringLiteral("NEXT"), 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.closed(QStringLiteral("NEXT")); }, 5000));
    const auto& zero = rec.spans[QStringLiteral("ZERO")];
    EXPECT_GE(zero.closedMs - zero.shownMs, 1500 * 95 / 100 - 1);
    EXPECT_EQ(log.count(QStringLiteral("toast duration 0 is not positive; shown for 1500 ms")), 1);
}

TEST(Toast, ApplicationEndsCleanlyWithToastsOnScreen) {
    kvtest::PeerProcess probe({KV_TOAST_EXIT_PROBE});
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(kvtest::waitFor([&] { return !probe.running(); }, std::chrono::seconds(20)));
    const int status = probe.stop();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Toast, Screenshot) {
    Host host(QPoint(300, 300));
    KVToast::instance()->showInWidget(&host.widget, QStringLiteral("LINK COPIED"), 5000);
    const std::vector<QLabel*> shown = ToastRecorder::onScreen();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(kvguitest::checkScreenshot(shown[0]->grab().toImage(), QStringLiteral("toast")), "");
    EXPECT_EQ(kvtest::screenshotFaults(shown[0], "toast"), "");
    // Leave no toast behind for the next test.
    shown[0]->hide();
}

}  // namespace
