#include "Zelvane/UI/Confirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace zelvane::Confirmation {

bool ask(const Alert& alert, QWidget* parent) {
    QMessageBox box(parent);
    box.setIcon(alert.critical ? QMessageBox::Critical : QMessageBox::Question);
    // Names and paths are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.text);
    box.setInformativeText(alert.informative);
    QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
    QPushButton* action = box.addButton(alert.action, QMessageBox::AcceptRole);
    // Return means "Cancel" even while the action's button has the focus.
    action->setAutoDefault(false);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == action;
}

} // namespace zelvane::Confirmation
