// The centre disc's glow, read along a ray from the disc's edge outwards.
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/CentreDisc.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cstdlib>

using namespace zelvane;

class CentreDiscTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }

    // The glow is blurred: past the disc it fades out without a step anywhere, also where its
    // circle ends, and the lit glow's blur reaches a little past that circle.
    void theGlowFadesOutWithoutAnEdge_data() {
        QTest::addColumn<bool>("lit");
        QTest::addColumn<double>("ratio");
        QTest::newRow("lit") << true << 1.0;
        QTest::newRow("lit, twice the pixels") << true << 2.0;
        QTest::newRow("not lit") << false << 1.0;
    }
    void theGlowFadesOutWithoutAnEdge() {
        QFETCH(bool, lit);
        QFETCH(double, ratio);
        const double d = 160;
        QImage image(QSize(400, 400) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CentreDisc::Look look;
        look.centre = QPointF(200, 200);
        look.diameter = d;
        look.lit = lit;
        CentreDisc::draw(painter, look);
        painter.end();

        const int y = int(200 * ratio);
        const auto alphaAt = [&](double points) { return qAlpha(image.pixel(int((200 + points) * ratio), y)); };
        int steepest = 0;
        int previous = alphaAt(d / 2 + 3);
        QVERIFY(previous > 20); // the glow shows just outside the disc
        for (int x = int((200 + d / 2 + 3) * ratio) + 1; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            steepest = std::max(steepest, std::abs(alpha - previous));
            previous = alpha;
        }
        QVERIFY2(steepest <= 12, qPrintable(QString::number(steepest)));
        QCOMPARE(previous, 0);
        if (lit) QVERIFY(alphaAt(1.25 * d / 2 + 3) >= 2);
    }
};

QTEST_MAIN(CentreDiscTests)
#include "CentreDiscTests.moc"
