// A short bold word on a tinted capsule beside a name: "IDLE 1Y+" on a finding, "KEEP" on the
// copy of a duplicate set that stays.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace zelvane {

class CapsuleMark : public QWidget {
    Q_OBJECT
public:
    CapsuleMark(const QString& text, const QColor& fill, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor fill_;
};

} // namespace zelvane
