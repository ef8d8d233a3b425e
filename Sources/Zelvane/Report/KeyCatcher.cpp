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
    // It takes the keyboard when the report appears, but it is no stop of Tab's: it shows no
    // mark, and a Tab onto it would seem to lose the keyboard.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // A click moves the focus to a button, the list or a chart; over a file the space bar
    // still previews rather than pressing what was clicked last. Over nothing to preview the
    // shortcut stands aside, so the key presses the control that has the focus. A text field
    // that takes the key keeps it: it claims the key before any shortcut sees it.
    if (parent) {
        space_ = new QShortcut(QKeySequence(Qt::Key_Space), parent);
        space_->setContext(Qt::WidgetWithChildrenShortcut);
        space_->setAutoRepeat(true);
        space_->setEnabled(previewable(state_).has_value());
        connect(space_, &QShortcut::activated, this, [this] { handleSpace(state_); });
        connect(&state_.navigation(), &NavigationState::hoveredChanged, space_,
                [this] { space_->setEnabled(previewable(state_).has_value()); });
    }
}

std::optional<QUrl> KeyCatcher::previewable(const AppState& state) {
    const FileNode::Ptr& node = state.hovered();
    if (!node || !node->isReal()) return std::nullopt;
    const auto path = node->path();
    if (!path) return std::nullopt;
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(*path)));
}

bool KeyCatcher::handleSpace(const AppState& state) {
    const std::optional<QUrl> url = previewable(state);
    if (!url) return false;
    QuickLook::shared().show(*url);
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
