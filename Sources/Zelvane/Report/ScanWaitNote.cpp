// The wait note: a spinner and two lines, centred, in the secondary colour.
#include "Zelvane/Report/ScanWaitNote.h"

#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/Spinner.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvane {

ScanWaitNote::ScanWaitNote(QWidget* parent) : QWidget(parent) {
    // Repeats the first visible line, so a change of wording has to be made in both places.
    setAccessibleName("Available when the scan finishes");
    auto* column = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which centres the group
    // vertically.
    column->addStretch(1);
    column->setSpacing(8);
    column->addWidget(new Spinner(this), 0, Qt::AlignHCenter);
    const auto add = [&](const QString& text, Typography::TextStyle style) {
        auto* label = Label::paragraph(text, Typography::font(style), Theme::secondary());
        // The label fills the width of the column, so its text is centred inside it, while the
        // spinner is centred by the layout.
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    };
    add("Available when the scan finishes", Typography::TextStyle::body);
    add("Use Explore to work with what has been scanned so far.", Typography::TextStyle::caption);
    column->addStretch(1);
}

} // namespace zelvane
