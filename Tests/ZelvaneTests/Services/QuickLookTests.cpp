#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ScopedLocale.h"
#include "Zelvane/Shell/AboutPanel.h"
#include "Zelvane/Platform/FilePreview.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/Shell/Updater.h"
#include "Zelvane/Services/PreviewPanel.h"
#include "ZelvaneCore/DiskModel/Format.h"

#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvane;
using Kind = FilePreview::Kind;

namespace {

QString write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(bytes);
    return path;
}

QString picture(const QString& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path, "PNG");
    return path;
}

QString labelText(PreviewPanel* panel, const char* name) { return panel->findChild<QLabel*>(name)->text(); }

} // namespace

class QuickLookTests : public QObject {
    Q_OBJECT
    zelvane::fixtures::QtTestEnvironment home;

private slots:
    void readsWhatEachKindOfFileShows() {
        const QString d = home.path();
        QDir().mkpath(d + "/folder");
        QByteArray longText(FilePreview::textBytes + 10, 'x');
        longText.replace(FilePreview::textBytes - 1, 2, "é");               // the limit falls inside "é"
        ::mkfifo(QFile::encodeName(d + "/pipe").constData(), 0600);
        // Opening the pipe, even without blocking, would release a writer waiting on it.
        const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(opens >= 0);
        QVERIFY(::inotify_add_watch(opens, QFile::encodeName(d + "/pipe").constData(), IN_OPEN) >= 0);

        const struct {
            QString path;
            Kind kind;
            std::optional<std::int64_t> size;
            qsizetype textLength;
        } cases[] = {
            {picture(d + "/red.png", {40, 30}), Kind::image, std::nullopt, 0},
            {picture(d + "/photo.txt", {4, 4}), Kind::image, std::nullopt, 0}, // told by content, not name
            {write(d + "/notes.md", "# Title\nline ü\n"), Kind::text, 16, 15},
            {write(d + "/empty", ""), Kind::text, 0, 0},
            {write(d + "/long.log", longText), Kind::text, FilePreview::textBytes + 10, FilePreview::textBytes - 1},
            {write(d + "/binary.bin", QByteArray("\x7f" "ELF\0\0\1", 7)), Kind::facts, 7, 0},
            {write(d + "/latin1.txt", "caf\xe9"), Kind::facts, 4, 0}, // ends in half a character
            {write(d + "/fake.png", "\x89PNG\r\n\x1a\nbroken"), Kind::facts, 14, 0},
            {d + "/folder", Kind::facts, std::nullopt, 0},
            {d + "/pipe", Kind::facts, std::nullopt, 0}, // never opened for reading: it would block
        };
        for (const auto& c : cases) {
            const FilePreview preview = FilePreview::load(QUrl::fromLocalFile(c.path));
            QVERIFY2(preview.kind == c.kind, qPrintable(c.path));
            QCOMPARE(preview.name, QFileInfo(c.path).fileName());
            if (c.size) QCOMPARE(preview.size, c.size);
            QCOMPARE(preview.text.size(), c.textLength);
            QVERIFY(preview.modified.has_value());
        }
        char event[sizeof(inotify_event) + 256];
        QCOMPARE(::read(opens, event, sizeof event), ssize_t(-1));
        ::close(opens);
        QCOMPARE(FilePreview::load(QUrl::fromLocalFile(d + "/folder")).isFolder, true);
        QCOMPARE(FilePreview::load(QUrl::fromLocalFile(d + "/red.png")).image.size(), QSize(40, 30));
        // Large pictures are read at a size the panel can show.
        const FilePreview large = FilePreview::load(QUrl::fromLocalFile(picture(d + "/large.png", {4000, 1000})));
        QCOMPARE(large.image.size(), QSize(2048, 512));
    }

    void eachShowReplacesTheItemInTheOnePanel() {
        QuickLook& quickLook = QuickLook::shared();
        QCOMPARE(quickLook.numberOfPreviewItems(), 0);
        QVERIFY(!quickLook.previewItem(0));

        const QUrl image = QUrl::fromLocalFile(picture(home.path("sky.png"), {64, 48}));
        const QUrl text = QUrl::fromLocalFile(write(home.path("readme.txt"), "Hello, panel.\n"));
        const QUrl gone = QUrl::fromLocalFile(home.path("gone.dat"));

        quickLook.show(image);
        PreviewPanel* panel = quickLook.panel();
        QVERIFY(panel != nullptr && panel->isVisible());
        QTRY_COMPARE(panel->currentPage(), panel->imagePage());
        QCOMPARE(static_cast<QLabel*>(panel->imagePage())->pixmap().size(), QSize(64, 48));
        QCOMPARE(panel->windowTitle(), QString("sky.png"));

        quickLook.show(text);
        QCOMPARE(quickLook.panel(), panel);
        QTRY_COMPARE(panel->currentPage(), panel->textPage());
        QCOMPARE(static_cast<QPlainTextEdit*>(panel->textPage())->toPlainText(), QString("Hello, panel.\n"));
        QVERIFY(static_cast<QLabel*>(panel->imagePage())->pixmap().isNull());
        QCOMPARE(quickLook.numberOfPreviewItems(), 1);
        QCOMPARE(quickLook.previewItem(3), text);

        // A file that is gone is still handed over and shown by name alone.
        QSignalSpy loaded(&quickLook, &QuickLook::loaded);
        quickLook.show(gone);
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(panel->currentPage(), panel->factsPage());
        QCOMPARE(labelText(panel, "name"), QString("gone.dat"));
        QVERIFY(!panel->findChild<QLabel*>("size")->isVisibleTo(panel));
        QCOMPARE(quickLook.url(), gone);

        // Closed and shown again: the same panel comes back.
        panel->close();
        quickLook.show(QUrl::fromLocalFile(write(home.path("data.bin"), QByteArray(2'500, '\0'))));
        QCOMPARE(quickLook.panel(), panel);
        QVERIFY(panel->isVisible());
        QTRY_COMPARE(labelText(panel, "size"), QString::fromStdString(Format::bytes(2'500)));
        QVERIFY(labelText(panel, "date").startsWith("Modified "));
        // The moment it was modified, as every date is written: the locale's medium date and
        // short time, without seconds even in the C locale.
        {
            const fixtures::ScopedLocale chosen(QLocale::c());
            const QString dated = write(home.path("dated.bin"), QByteArray(10, '\0'));
            const qint64 when = QDateTime(QDate(2026, 3, 9), QTime(13, 5, 42)).toSecsSinceEpoch();
            const struct timespec times[2] = {{when, 0}, {when, 0}};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(dated).constData(), times, 0) == 0);
            quickLook.show(QUrl::fromLocalFile(dated));
            QTRY_COMPARE(labelText(panel, "date"), QString("Modified 9 Mar 2026, 13:05"));
        }
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(), [](QWidget* w) { return w->objectName() == "preview"; }), 1);
    }

    // A picture of hundreds of megabytes takes seconds to decode: it is read on a worker
    // thread while the panel already names it, and a file shown meanwhile wins over it.
    void filesAreReadAwayFromTheWindowThread() {
        QuickLook& quickLook = QuickLook::shared();
        const QUrl sky = QUrl::fromLocalFile(picture(home.path("wide-sky.png"), {300, 200}));
        const QUrl notes = QUrl::fromLocalFile(write(home.path("notes.txt"), "later\n"));
        QThread* readOn = nullptr;
        QSemaphore hold;
        const auto loadBefore = quickLook.load;
        quickLook.load = [&](const QUrl& url) {
            if (url == sky) {
                readOn = QThread::currentThread();
                hold.tryAcquire(1, 5000); // the picture takes its time (read on this thread, it would hold the window)
            }
            return FilePreview::load(url);
        };
        QSignalSpy loaded(&quickLook, &QuickLook::loaded);
        quickLook.show(sky);
        PreviewPanel* panel = quickLook.panel();
        // The window goes on at once, the panel naming the file it reads.
        QCOMPARE(panel->currentPage(), panel->factsPage());
        QCOMPARE(labelText(panel, "name"), QString("wide-sky.png"));
        hold.release();
        QTRY_COMPARE(loaded.size(), 1);
        QVERIFY(readOn != nullptr && readOn != QCoreApplication::instance()->thread());
        QCOMPARE(panel->currentPage(), panel->imagePage());
        QCOMPARE(static_cast<QLabel*>(panel->imagePage())->pixmap().size(), QSize(300, 200));

        // A slow read that ends after the next file was shown is dropped.
        quickLook.show(sky);
        quickLook.show(notes);
        hold.release();
        QTRY_COMPARE(loaded.size(), 2);
        QTest::qWait(50);
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.last().first().toUrl(), notes);
        QCOMPARE(panel->currentPage(), panel->textPage());
        quickLook.load = loadBefore;
        panel->close();
    }

    // The key that opened the panel, Escape or the window's close key put it away, and the
    // keyboard goes back to where it was; a held space bar's repeats leave it open.
    void keysPutThePanelAwayAndGiveTheKeyboardBack_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Space") << QKeySequence(Qt::Key_Space);
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(QKeySequence::Close);
    }

    void keysPutThePanelAwayAndGiveTheKeyboardBack() {
        QFETCH(QKeySequence, keys);
        QWidget window;
        auto* first = new QPushButton("First", &window);
        auto* second = new QPushButton("Second", &window);
        second->move(0, 40);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        second->setFocus();

        const QUrl url = QUrl::fromLocalFile(write(home.path("keys.txt"), "some text\n"));
        QuickLook::shared().show(url);
        PreviewPanel* panel = QuickLook::shared().panel();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        QTRY_COMPARE(panel->currentPage(), panel->textPage());
        QWidget* inPanel = QApplication::focusWidget() ? QApplication::focusWidget() : panel;
        QCOMPARE(inPanel->window(), static_cast<QWidget*>(panel));

        QTest::simulateEvent(inPanel, true, Qt::Key_Space, Qt::NoModifier, " ", true); // a repeat
        QVERIFY(panel->isVisible());
        QTest::keySequence(inPanel, keys);
        QVERIFY(!panel->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(second));
        QVERIFY(first != QApplication::focusWidget());
    }

    // The panel opens over the window it was asked from, not at the corner of the screen; once
    // open it stays where it is.
    void thePanelOpensOverItsWindow() {
        QWidget window;
        auto* button = new QPushButton("Here", &window);
        window.setGeometry(50, 40, 700, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();

        QuickLook::shared().show(QUrl::fromLocalFile(write(home.path("placed.txt"), "placed\n")));
        PreviewPanel* panel = QuickLook::shared().panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        const QRect room = window.screen()->availableGeometry();
        QVERIFY(room.contains(panel->frameGeometry()));
        const QPoint off = panel->frameGeometry().center() - window.frameGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QString("%1, %2 from the window's centre").arg(off.x()).arg(off.y())));

        panel->move(panel->pos() + QPoint(5, 5));
        const QPoint moved = panel->pos();
        QuickLook::shared().show(QUrl::fromLocalFile(write(home.path("again.txt"), "again\n")));
        QCOMPARE(panel->pos(), moved);
        panel->close();
    }

    // The window's font is set in pixels, so it has no point size of its own to scale from.
    void theAboutPanelsTitleIsLargerAndItsFinePrintSmaller() {
        const QFont before = QApplication::font();
        QFont pixels = before;
        pixels.setPixelSize(13);
        QApplication::setFont(pixels);
        {
            AboutPanel panel;
            const auto size = [&](const char* name) { return QFontInfo(panel.findChild<QLabel*>(name)->font()).pointSizeF(); };
            const double body = QFontInfo(panel.font()).pointSizeF();
            QVERIFY2(size("name") > body * 1.2, qPrintable(QString("title %1, body %2").arg(size("name")).arg(body)));
            QVERIFY2(size("credits") < body * 0.9, qPrintable(QString("fine print %1, body %2").arg(size("credits")).arg(body)));
        }
        QApplication::setFont(before);
    }

    void aboutPanelShowsTheNameAndCreditsOnce() {
        QVERIFY(!Updater::shared().canCheck());
        QVERIFY(!Updater::shared().hasController());
        Updater::showAbout();
        Updater::showAbout();
        QList<AboutPanel*> panels;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* about = qobject_cast<AboutPanel*>(w)) panels << about;
        QCOMPARE(panels.size(), 1);
        QVERIFY(panels.first()->isVisible());
        QCOMPARE(panels.first()->findChild<QLabel*>("name")->text(), QString("Zelvane\u2122"));
        const QStringList credits = panels.first()->findChild<QLabel*>("credits")->text().split('\n');
        QCOMPARE(credits.size(), 2);
        QVERIFY(credits.at(1).contains("Zelvane\u2122"));
    }
};

QTEST_MAIN(QuickLookTests)
#include "QuickLookTests.moc"
