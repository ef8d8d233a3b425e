/*
 * Checks the command that draws a view into a PNG file, times a frame, sends clicks to a window
 * and derives a week-old scan from a new one. Calls that print run while a Printed holds standard
 * output and standard error in files of a temporary folder. Reading either text ends the capture,
 * so a test makes its calls first and reads afterwards. Square gives the pictures known pixels,
 * and Pad records what a click delivered.
 */
#include "Zelvane/Shell/RenderCommand.h"

#include "Zelvane/Report/CatPortrait.h"

#include <QtTest>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace zelvane;

namespace {

// What a call printed on standard output and standard error, read back from files the two
// descriptors point at meanwhile.
class Printed {
public:
    // Flushes first, so that text still buffered goes to the old target and not into the files.
    // The duplicates keep the old targets open until restore() puts them back.
    explicit Printed(const QString& folder) : out_(folder + "/out"), err_(folder + "/err") {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        redirect(out_, STDOUT_FILENO);
        redirect(err_, STDERR_FILENO);
    }
    // A failed check returns from the test early, and the descriptors are put back then too.
    ~Printed() { restore(); }

    // Runs its work once: the saved descriptors are -1 afterwards, so the calls from read() and
    // the destructor find nothing left to do.
    void restore() {
        if (savedOut_ < 0) return;
        // Flushed while the descriptors still point at the files; later, the buffered text would
        // land on the real output.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }
    QString out() { return read(out_); }
    QString err() { return read(err_); }

private:
    // After dup2 the descriptor refers to the file by itself, so the descriptor that open returned
    // can be closed.
    static void redirect(const QString& file, int descriptor) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, descriptor);
        ::close(fd);
    }
    // Restores before reading, which also flushes the last text into the file. A file that can't
    // be opened reads as an empty text.
    QString read(const QString& file) {
        restore();
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString out_;
    QString err_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// A plain view with something to draw: a red square on its left half.
class Square : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), Qt::red);
    }
};

// Where presses and releases arrived, in the widget's own points.
class Pad : public QWidget {
public:
    // In order of arrival, so a click shows as a press followed by a release.
    QList<QPair<QEvent::Type, QPointF>> events;

protected:
    void mousePressEvent(QMouseEvent* event) override { events.append({event->type(), event->position()}); }
    void mouseReleaseEvent(QMouseEvent* event) override { events.append({event->type(), event->position()}); }
};

} // namespace

class RenderCommandTests : public QObject {
    Q_OBJECT
private slots:
    // %1 stands for the full path, which is known only once the temporary folder exists. A missing
    // folder is reported on standard error, while a view without area fails without a word.
    void savePrintsWroteOnlyForAFileReallyWritten_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("written") << QSize(300, 200) << "shot-report.png" << true << "wrote %1\n" << "";
        QTest::newRow("folder missing") << QSize(300, 200) << "missing/shot-report.png" << false << ""
                                        << "Could not write %1\n";
        QTest::newRow("nothing to draw") << QSize(0, 200) << "shot-empty.png" << false << "" << "";
    }

    void savePrintsWroteOnlyForAFileReallyWritten() {
        QFETCH(QSize, size);
        QFETCH(QString, relative);
        QFETCH(bool, written);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir folder;
        const QString path = folder.filePath(relative);
        Square view;
        view.resize(size);
        // The capture files are named out and err and lie in the same folder as the picture, which
        // is why the listing below is filtered by "shot".
        Printed printed(folder.path());
        QCOMPARE(RenderCommand::save(view, path.toStdString()), written);
        // arg() is called only where there is a %1, since Qt warns about a text without a place
        // marker.
        QCOMPARE(printed.out(), out.contains("%1") ? out.arg(path) : out);
        QCOMPARE(printed.err(), err.contains("%1") ? err.arg(path) : err);
        QCOMPARE(QFileInfo::exists(path), written);
        // Nothing is left beside the picture, written or not.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter("shot").size(), written ? 1 : 0);
        if (!written) return;
        const QImage image(path, "PNG");
        QCOMPARE(image.size(), size); // one pixel a point
        // At a width of 300 the red half covers x 0 to 149, so this pixel must be red.
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::red));
    }

    void saveReplacesAnEarlierPictureWhole() {
        QTemporaryDir folder;
        const QString path = folder.filePath("shot.png");
        {
            // The block closes the file before the save, so all 100,000 bytes are on disk by then.
            // They are no PNG, so the picture can be read only if it took their place.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(100'000, 'x'));
        }
        Square view;
        view.resize(40, 30);
        Printed printed(folder.path());
        QVERIFY(RenderCommand::save(view, path.toStdString()));
        printed.restore();
        QCOMPARE(QImage(path, "PNG").size(), QSize(40, 30));
    }

    // A view of no size gives "?"; otherwise the text has one decimal and no unit, as in "1.3".
    void frameCostIsMillisecondsOrAQuestionMark() {
        Square view;
        view.resize(0, 0);
        QCOMPARE(RenderCommand::frameCost(view), QString("?"));
        view.resize(200, 100);
        QVERIFY2(QRegularExpression("^[0-9]+\\.[0-9]$").match(RenderCommand::frameCost(view)).hasMatch(),
                 qPrintable(RenderCommand::frameCost(view)));
    }

    // The point is given in the window's coordinates and arrives in the widget's own: (130, 210)
    // less the pad's corner (100, 200) is (30, 10). Counted from the bottom, y would miss the pad.
    void clickReachesTheWidgetUnderThePointCountingFromTheTop() {
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(400, 300);
        auto* pad = new Pad;
        pad->setParent(&window);
        pad->setGeometry(100, 200, 150, 80);
        auto* button = new QPushButton("Open", &window);
        button->setGeometry(10, 10, 80, 30);
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        RenderCommand::click(window, 130, 210);
        QCOMPARE(pad->events.size(), 2);
        QCOMPARE(pad->events[0].first, QEvent::MouseButtonPress);
        QCOMPARE(pad->events[0].second, QPointF(30, 10));
        QCOMPARE(pad->events[1].first, QEvent::MouseButtonRelease);
        QCOMPARE(clicks, 0);

        // The button covers x 10 to 89 and y 10 to 39, so this point hits it and the pad's count
        // stays at 2.
        RenderCommand::click(window, 50, 25);
        QCOMPARE(clicks, 1);
        QCOMPARE(pad->events.size(), 2);

        // A window never shown has no window to send to: nothing happens, and no window is made.
        QWidget hidden;
        // The button fills the whole window, so the point would hit it if the click were sent.
        hidden.resize(100, 60);
        auto* unseen = new QPushButton("Open", &hidden);
        unseen->setGeometry(0, 0, 100, 60);
        int unseenClicks = 0;
        connect(unseen, &QPushButton::clicked, this, [&unseenClicks] { ++unseenClicks; });
        RenderCommand::click(hidden, 10, 10);
        QCOMPARE(unseenClicks, 0);
        QVERIFY(!hidden.windowHandle());
        // A press without its release would have left the button down.
        QVERIFY(!unseen->isDown());
    }

    void theCatSheetShowsSixActsInARow() {
        QTemporaryDir folder;
        const QString path = folder.filePath("cat.png");
        Printed printed(folder.path());
        QVERIFY(RenderCommand::saveCatSheet(path.toStdString()));
        QCOMPARE(printed.out(), "wrote " + path + "\n");
        const QImage sheet(path, "PNG");
        // Six 200-point portraits 8 apart, inside a margin of 12, over a caption.
        QVERIFY2(sheet.width() >= 6 * 200 + 5 * 8 + 24, qPrintable(QString::number(sheet.width())));
        // The fixed parts add up to 208, which leaves the caption less than 52.
        QVERIFY2(sheet.height() >= 182 + 2 + 24 && sheet.height() < 260, qPrintable(QString::number(sheet.height())));
        // The corner is the window's backdrop, not a transparent hole.
        QCOMPARE(sheet.pixelColor(1, 1).alpha(), 255);
    }

    // Every third path in text order loses a third of its size, rounded down: 5 loses 1, 30 loses
    // 10 and 300 loses 100. Each loss is also taken from the path's ancestors, and an entry with
    // nothing left is dropped.
    void aWeekEarlierEveryThirdPathAndItsAncestorsAreAThirdSmaller() {
        ScanSnapshot latest;
        latest.date = 2'000'000'000;
        latest.sourcePath = "/r";
        latest.scannedBytes = 1000;
        // In text order: /q /q/a /q/b /q/c /r /r/a /r/a/x /r/b /rb; chosen are /q, /q/c, /r/a/x.
        latest.entries = {{"/q", 5},     {"/q/a", 1},     {"/q/b", 2},     {"/q/c", 30}, {"/r", 900},
                          {"/r/a", 600}, {"/r/a/x", 300}, {"/r/b", 200},   {"/rb", 50}};
        // The week is counted back from the time passed in, not from the latest scan's own date,
        // which is 500 seconds earlier.
        const ScanSnapshot older = RenderCommand::weekEarlier(latest, 2'000'000'500);
        QCOMPARE(older.date, 2'000'000'500.0 - 604'800);
        QCOMPARE(older.sourcePath, latest.sourcePath);
        const std::map<std::string, std::int64_t> expected{
            // /q loses 1 for itself, then 10 for /q/c, which leaves nothing: it goes.
            {"/q/a", 1}, {"/q/b", 2}, {"/q/c", 20},
            // /r/a/x loses 100, and so do its ancestors; /rb is no ancestor of anything.
            {"/r", 800}, {"/r/a", 500}, {"/r/a/x", 200}, {"/r/b", 200}, {"/rb", 50}};
        QCOMPARE(older.entries, expected);
        // Each loss counts once in the total, however many ancestors share it: 1000 - 111 = 889.
        QCOMPARE(older.scannedBytes, 1000 - 1 - 10 - 100);
    }
};

QTEST_MAIN(RenderCommandTests)

#include "RenderCommandTests.moc"
