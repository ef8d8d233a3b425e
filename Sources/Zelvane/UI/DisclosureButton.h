// The header of a card or set that opens and closes it: a button without a look of its own
// whose whole rectangle, gaps included, takes the click, laid out by whatever it holds.
#pragma once

#include <QAbstractButton>

namespace zelvane {

class DisclosureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DisclosureButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zelvane
