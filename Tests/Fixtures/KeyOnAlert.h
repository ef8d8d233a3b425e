// Answers the next modal alert from the keyboard, as a user would: once the alert is up, the
// key goes to whatever has the focus in it (optionally after moving the focus to one of its
// buttons), and the button the key chose is recorded. An alert the key leaves open is closed
// without a choice, so a test never hangs on it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace zelvane::fixtures {

class KeyOnAlert {
public:
    struct Answer {
        bool shown = false;
        QString chosen;        // the text of the button the key chose; empty when none
        bool leftOpen = false; // the key did nothing
    };

    explicit KeyOnAlert(Qt::Key key, QString focusOn = {}) : answer_(std::make_shared<Answer>()) {
        auto* poll = new QTimer(QApplication::instance());
        poll->setInterval(10);
        auto answer = answer_;
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, tries, key, focusOn] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                if (++*tries > 1000) poll->deleteLater(); // no alert came: stop looking
                return;
            }
            poll->stop();
            poll->deleteLater();
            answer->shown = true;
            if (!focusOn.isEmpty()) {
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == focusOn) button->setFocus(Qt::TabFocusReason);
            }
            QWidget* target = box->focusWidget() ? box->focusWidget() : box;
            QPointer<QMessageBox> alive(box);
            QTest::keyClick(target, key);
            if (!alive) return;
            if (QAbstractButton* clicked = box->clickedButton()) answer->chosen = clicked->text();
            if (box->isVisible() && !box->clickedButton()) {
                answer->leftOpen = true;
                box->reject();
            }
        });
        poll->start();
    }

    const Answer& answer() const { return *answer_; }

private:
    std::shared_ptr<Answer> answer_;
};

} // namespace zelvane::fixtures
