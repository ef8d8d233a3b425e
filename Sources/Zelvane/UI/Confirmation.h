// The uninstaller's confirmations: a modal alert whose first button is "Cancel", the default,
// and whose second carries the action; only the second acts. Callers hold an `Asker` so tests
// answer in the user's place.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace zelvane::Confirmation {

struct Alert {
    QString text;
    QString informative;
    QString action;
    bool critical = false;
    bool operator==(const Alert&) const = default;
};

using Asker = std::function<bool(const Alert& alert)>;

// Shows the alert modally over `parent`; true only when the action was chosen.
bool ask(const Alert& alert, QWidget* parent = nullptr);

} // namespace zelvane::Confirmation
