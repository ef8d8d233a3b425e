// Whether the window shows where the keyboard is: the stops Tab reaches, and how much of a
// control changes between the keyboard on it and the keyboard elsewhere.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zelvane::fixtures {

// The place outside `window`'s visible area where the keyboard is put aside while a control is
// looked at without it.
inline void addParking(QWidget& window) {
    auto* parking = new QPushButton(&window);
    parking->setObjectName("parking");
    parking->setGeometry(-100, -100, 10, 10);
    // Shown, should the window be on the screen already: a hidden button takes no keyboard.
    parking->show();
}

// How many pixels of `widget` change strongly (by 80 or more in a colour channel) between the
// keyboard on it and the keyboard elsewhere: what a user sees of the mark.
inline int markedPixels(QWidget* widget) {
    QCoreApplication::sendPostedEvents();
    const QImage focused = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QWidget* parking = widget->window()->findChild<QWidget*>("parking");
    parking->setFocus(Qt::TabFocusReason);
    QCoreApplication::sendPostedEvents();
    const QImage elsewhere = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    widget->setFocus(Qt::TabFocusReason);
    int changed = 0;
    for (int y = 0; y < std::min(focused.height(), elsewhere.height()); ++y) {
        for (int x = 0; x < std::min(focused.width(), elsewhere.width()); ++x) {
            const QColor a = focused.pixelColor(x, y), b = elsewhere.pixelColor(x, y);
            const int difference =
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            if (difference >= 80) ++changed;
        }
    }
    return changed;
}

inline QString describe(const QWidget* widget) {
    QString name = widget->metaObject()->className();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        name += " \u201c" + button->text() + "\u201d";
    else if (!widget->accessibleName().isEmpty())
        name += " \u201c" + widget->accessibleName() + "\u201d";
    return name;
}

// A line around at least half of the widget's edge is a mark one can find.
inline void checkMarked(QWidget* widget) {
    const int marked = markedPixels(widget);
    const int wanted = widget->width() + widget->height();
    QVERIFY2(marked >= wanted, qPrintable(describe(widget) + QString(": %1 pixels marked, %2 wanted").arg(marked).arg(wanted)));
}

// Every control Tab stops at, in its order, from the first Tab to where it comes around.
inline std::vector<QWidget*> tabStops(QWidget& window) {
    std::vector<QWidget*> stops;
    for (int tab = 0; tab < 40; ++tab) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || (!stops.empty() && focus == stops.front())) break;
        if (focus->objectName() == "parking") continue;
        if (std::find(stops.begin(), stops.end(), focus) == stops.end()) stops.push_back(focus);
    }
    return stops;
}

} // namespace zelvane::fixtures
