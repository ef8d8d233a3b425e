// Every text a widget tree shows its user: labels, painted lines, buttons, field placeholders,
// choices, tooltips and the window title, read as the screen stands.
#pragma once

#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/WrappingText.h"
#include "ZelvaneCore/Text/PlatformWords.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace zelvane::fixtures {

inline QStringList shownTexts(const QWidget& root) {
    QStringList texts;
    const auto add = [&](const QString& text) {
        if (!text.isEmpty()) texts << text;
    };
    add(root.windowTitle());
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) widgets << child;
    for (const QWidget* widget : widgets) {
        if (widget != &root && !widget->isVisibleTo(&root)) continue;
        add(widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) add(label->text());
        else if (const auto* line = qobject_cast<const TextLine*>(widget)) add(line->text());
        else if (const auto* wrapping = qobject_cast<const WrappingText*>(widget)) add(wrapping->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) add(button->text());
        else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) add(field->placeholderText());
        else if (const auto* choice = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < choice->count(); ++i) add(choice->itemText(i));
        }
    }
    return texts;
}

// The shown texts that still name a macOS program, key, machine or feature, each with the word.
inline QStringList macWordsShown(const QWidget& root) {
    QStringList found;
    for (const QString& text : shownTexts(root)) {
        const std::string_view word = PlatformWords::firstMacWord(text.toStdString());
        if (!word.empty()) found << QString::fromUtf8(word.data(), qsizetype(word.size())) + " in \u201c" + text + "\u201d";
    }
    return found;
}

} // namespace zelvane::fixtures
