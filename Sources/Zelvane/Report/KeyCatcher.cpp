// The space bar previews the hovered folder or file; the preview only reads it.
#include "Zelvane/Report/KeyCatcher.h"

#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/State/AppState.h"

#include <QFile>
#include <QKeyEvent>
#include <QShortcut>
#include <QUrl>

namespace zelvane {

KeyCatcher::KeyCatcher(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // A click moves the focus to a button, the list or a chart; the space bar still previews
    // rather than pressing what was clicked last. A text field that takes the key keeps it: it
    // claims the key before any shortcut sees it.
    if (parent) {
        auto* space = new QShortcut(QKeySequence(Qt::Key_Space), parent);
        space->setContext(Qt::WidgetWithChildrenShortcut);
        space->setAutoRepeat(false);
        connect(space, &QShortcut::activated, this, [this] { handleSpace(state_); });
    }
}

bool KeyCatcher::handleSpace(const AppState& state) {
    const FileNode::Ptr& node = state.hovered();
    if (!node || !node->isReal()) return false;
    if (const auto path = node->path()) {
        QuickLook::shared().show(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(*path))));
    }
    return true;
}

void KeyCatcher::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && handleSpace(state_)) {
        event->accept();
        return;
    }
    event->ignore();
}

void KeyCatcher::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

} // namespace zelvane
