/*
 * Builds the About dialog as one centred column of icon, name, version and credits, leaving out
 * the icon or the version when the application has none. The static functions supply the wording,
 * and the constructor does all the building, so the application's icon and version must be set
 * before a panel is created. After that, present() only brings the finished dialog up.
 */
#include "Zelvane/Shell/AboutPanel.h"

#include "Zelvane/UI/Theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvane {

QString AboutPanel::applicationName() { return QStringLiteral("Zelvane\u2122"); }
QString AboutPanel::rightsNotice() { return QStringLiteral("\u00a9 2026 Ombrell. All rights reserved."); }
QString AboutPanel::trademarkNotice() { return QStringLiteral("Zelvane\u2122 is a trademark of Ombrell."); }

AboutPanel::AboutPanel(QWidget* parent) : QDialog(parent) {
    setObjectName("about");
    setWindowTitle(QStringLiteral("About Zelvane"));
    setPalette(Theme::palette());
    setAutoFillBackground(true);
    // Qt leaves this window out when it decides whether the last window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(8);

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto* picture = new QLabel(this);
        picture->setObjectName("icon");
        picture->setPixmap(icon.pixmap(96, 96));
        picture->setAlignment(Qt::AlignCenter);
        layout->addWidget(picture);
    }

    auto* name = new QLabel(applicationName(), this);
    name->setObjectName("name");
    // Scaled from the size the font resolves to: the window's font is set in pixels and has no
    // point size of its own.
    QFont nameFont = name->font();
    nameFont.setBold(true);
    // A resolved size of 10 points gives a 13 point name.
    nameFont.setPointSizeF(QFontInfo(name->font()).pointSizeF() * 1.3);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    if (const QString version = QApplication::applicationVersion(); !version.isEmpty()) {
        auto* versionLabel = new QLabel(QStringLiteral("Version %1").arg(version), this);
        versionLabel->setObjectName("version");
        versionLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(versionLabel);
    }

    auto* credits = new QLabel(rightsNotice() + '\n' + trademarkNotice(), this);
    credits->setObjectName("credits");
    credits->setAlignment(Qt::AlignCenter);
    QFont small = credits->font();
    small.setPointSizeF(QFontInfo(credits->font()).pointSizeF() * 0.85);
    credits->setFont(small);
    QPalette secondary = credits->palette();
    // QLabel draws its text in the WindowText role, so this recolours the credits alone.
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    credits->setPalette(secondary);
    layout->addSpacing(8);
    layout->addWidget(credits);
    // Ties the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// show() does nothing for a panel that is already visible, hence the two calls after it.
void AboutPanel::present() {
    show();
    raise();
    activateWindow();
}

} // namespace zelvane
