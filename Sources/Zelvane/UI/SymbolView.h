// One symbol standing beside text, in its own colour.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace zelvane {

class SymbolView : public QWidget {
    Q_OBJECT
public:
    // `points` is the size of the text the symbol stands beside.
    SymbolView(const QString& name, double points, const QColor& colour, QWidget* parent = nullptr);

    void setName(const QString& name);
    void setColour(const QColor& colour);
    void setBold(bool bold);
    const QString& name() const { return name_; }
    const QColor& colour() const { return colour_; }

    // Plays the bounce that marks a change: the symbol swells and settles in `bounceSeconds`.
    void bounce();
    // The symbol's scale `elapsed` seconds into a bounce: 1 at rest, at most 1.25.
    static double bounceScale(double elapsed);
    static constexpr double bounceSeconds = 0.4;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double points_;
    QColor colour_;
    bool bold_ = false;
    std::optional<double> bounceStart_;
};

} // namespace zelvane
