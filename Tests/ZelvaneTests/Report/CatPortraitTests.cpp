/*
 * Compares a CatPortrait widget, grabbed into an image, with what CatPainter paints directly, and
 * checks that the picture of each act differs from the resting cat. The act poses come from a
 * CatBrain started at t = 1000 and asked again partway through. The widget paints the pose it was
 * given at one fixed moment, so the same pose gives the same pixels and whole images can be
 * compared.
 */
#include "Zelvane/Report/CatPortrait.h"

#include "Zelvane/Report/CatPainter.h"

#include <QtTest>
#include <QDir>
#include <QImage>
#include <QPainter>

using zelvane::CatBrain;
using zelvane::CatPainter;
using zelvane::CatPortrait;
using zelvane::CatPose;
using Act = CatBrain::Act;

namespace {

// One still pose per act the way the screenshot tour takes it: a fresh brain, the act
// started at t = 1000 and caught 45 % through.
CatPose caught(std::optional<Act> act) {
    CatBrain brain([] { return 0.5; });
    if (act) brain.pending = *act;
    // This call only starts the pending act; its pose is dropped. For purr the second call comes
    // at 1000 + 0.45 × 3.2 = 1001.44.
    brain.pose(1000, CatBrain::Mood::happy, QPointF(60, 30), false);
    const double length = act ? CatBrain::lengths().of(*act) : 1.0;
    return brain.pose(1000 + 0.45 * length, CatBrain::Mood::happy, QPointF(60, 30), false);
}

QImage grab(CatPortrait& portrait) {
    QImage image(portrait.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without the DrawWindowBackground flag the widget's backdrop is left out, so pixels the cat
    // does not cover stay transparent, as in the directly painted picture.
    portrait.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class CatPortraitTests : public QObject {
    Q_OBJECT
private slots:
    void paintsThePoseAtItsFixedMomentFillingItsFrame() {
        CatPose pose = CatPose::resting();
        pose.sleep = 1; // the marks drift with time: a portrait pins them
        CatPortrait portrait(pose, CatBrain::Mood::happy);
        portrait.resize(200, 182);
        QImage expected(200, 182, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        CatPainter(pose, 1000).draw(painter, QSizeF(200, 182));
        painter.end();
        QCOMPARE(grab(portrait), expected);
        QCOMPARE(portrait.accessibleName(), QString("Happy cat"));
    }

    void everyActLooksUnlikeTheRestingCat() {
        // Rest comes first because the other pictures are compared with cells.first(). The cells
        // keep this order, so an index into them also finds the caption.
        const std::vector<std::pair<QString, std::optional<Act>>> acts{
            {"rest", std::nullopt},        {"purr", Act::purr},           {"groom", Act::groom},
            {"yawn", Act::yawn},           {"lookAround", Act::lookAround}, {"slowBlink", Act::slowBlink},
            {"sleep", Act::sleep},         {"joy", Act::joy},
        };
        QList<QImage> cells;
        for (const auto& [name, act] : acts) {
            CatPortrait portrait(act ? caught(act) : CatPose::resting());
            portrait.resize(200, 182);
            cells.append(grab(portrait));
            if (act) QVERIFY2(cells.last() != cells.first(), qPrintable(name));
        }
        // With ZELVANE_SHOTS set, the strip is kept there to look at.
        if (const QString folder = qEnvironmentVariable("ZELVANE_SHOTS"); !folder.isEmpty()) {
            // Eight cells make a strip 1600 pixels wide: 182 rows for the cat and 18 below it for
            // the name.
            QImage strip(cells.size() * 200, 200, QImage::Format_ARGB32_Premultiplied);
            strip.fill(QColor::fromRgbF(0.055f, 0.063f, 0.09f));
            QPainter painter(&strip);
            painter.setPen(QColor(255, 255, 255, 148));
            for (int i = 0; i < cells.size(); ++i) {
                painter.drawImage(i * 200, 0, cells[i]);
                painter.drawText(QRect(i * 200, 182, 200, 18), Qt::AlignCenter, acts[size_t(i)].first);
            }
            painter.end();
            // Saving an image does not create missing folders, so the folder is made first.
            QDir().mkpath(folder);
            QVERIFY(strip.save(folder + "/cat-strip.png"));
        }
    }
};

QTEST_MAIN(CatPortraitTests)
#include "CatPortraitTests.moc"
